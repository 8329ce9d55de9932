/*
 * Resolves a host name within a time limit. Address literals return a single endpoint at once. A
 * name is looked up on a detached thread, which leaves its result in a shared Lookup and signals a
 * condition variable. The caller waits on it in slices, asking keepWaiting between slices, until
 * the result arrives, the deadline passes or the wait is cancelled.
 */
#include "net/ResolveWithin.h"

#include "net/NetworkFailure.h"

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace asio = boost::asio;
using boost::system::error_code;
using tcp = boost::asio::ip::tcp;

// The system resolver cannot be interrupted, so the lookup runs on a thread of its own
// that is left to finish by itself when the limit passes.
tcp::resolver::results_type resolveWithin(const std::string& host, int port, std::chrono::milliseconds limit,
                                          const Failure& timedOut, const std::function<bool()>& keepWaiting) {
    error_code literal;
    const auto address = asio::ip::make_address(host, literal);
    // A literal needs no thread: it becomes the only endpoint, with the given port.
    if (!literal)
        return tcp::resolver::results_type::create(tcp::endpoint(address, static_cast<unsigned short>(port)),
                                                   host, std::to_string(port));
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        error_code ec;
        tcp::resolver::results_type results;
    };
    // Shared, so that a thread left running after a timeout or a cancellation still has a live
    // Lookup to write into.
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host, port] {
        asio::io_context context;
        tcp::resolver resolver(context);
        error_code ec;
        auto results = resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service, ec);
        const std::lock_guard lock(lookup->mutex);
        lookup->ec = ec;
        lookup->results = std::move(results);
        lookup->finished = true;
        lookup->done.notify_one();
    }).detach();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(lookup->mutex);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            throw timedOut;
        // With a callback the wait is cut into slices of at most networkWaitSlice: a 100 ms limit
        // gives up to four waits of 25 ms.
        const auto wait =
            keepWaiting ? std::min<std::chrono::steady_clock::duration>(deadline - now, networkWaitSlice)
                        : deadline - now;
        if (lookup->done.wait_for(lock, wait, [&] { return lookup->finished; }))
            break;
        if (keepWaiting) {
            // The lock is released while the callback runs, so the lookup thread can still post
            // its result meanwhile.
            lock.unlock();
            const bool goOn = keepWaiting();
            lock.lock();
            if (!goOn)
                throw downloadCancelled();
        }
    }
    // A resolver error is reported as a failure of the connecting stage.
    if (lookup->ec)
        throw networkFailure(lookup->ec, NetworkStage::connecting);
    return lookup->results;
}
