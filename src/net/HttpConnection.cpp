/*
 * Gives a blocking HTTP/1.1 connection built on Boost.Asio and Beast: each asynchronous step runs
 * on a private io_context through run(), which waits until it completes. When m_keepWaiting is
 * set, run() waits in slices and checks m_keepWaiting between them. The expected order of calls is
 * connect, then openTunnel through a proxy if one is used, then startTls for https, and then
 * exchange once per request. Each step arms its own timer, but the earlier overall deadline wins,
 * and a timeout on that deadline is reported as the whole download taking too long. Any failure
 * clears m_reusable, and isStale checks a kept-alive connection before reuse.
 */
#include "net/HttpConnection.h"

#include "base/Failure.h"
#include "net/NetworkFailure.h"
#include "net/ResolveWithin.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/read.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <memory>
#include <poll.h>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;
using tcp = boost::asio::ip::tcp;

// The answer reader reads through these two callbacks, so it shares this connection's stream, its
// timers and its cancellation.
HttpConnection::HttpConnection(std::chrono::milliseconds connectTimeout,
                               std::chrono::milliseconds silenceTimeout)
    : m_connectTimeout(connectTimeout), m_silenceTimeout(silenceTimeout),
      m_reader(
          [this](asio::mutable_buffer space, std::size_t& received) { return readSome(space, received); },
          [this](beast::flat_buffer& buffer, HttpAnswerReader::Parser& parser) {
              return readBodyPart(buffer, parser);
          }) {}

HttpConnection::~HttpConnection() = default;

// Needs to come before connect and before any arm call, because both compare against m_deadline.
// The limit is used only in the too-long message.
void HttpConnection::setDeadline(std::chrono::steady_clock::time_point deadline,
                                 std::chrono::milliseconds limit) {
    m_deadline = deadline;
    m_totalLimit = limit;
}

// Picks the earlier of the two ends. With the deadline 2 s away and a limit of 10 s, the timer is
// set to the deadline and marked as armed. With the deadline 30 s away, the timer is set to 10 s,
// and a timeout is reported as an ordinary network error.
void HttpConnection::arm(std::chrono::steady_clock::duration limit) {
    const auto now = std::chrono::steady_clock::now();
    m_deadlineArmed = m_deadline - now <= limit;
    if (m_deadlineArmed)
        tcp().expires_at(m_deadline);
    else
        tcp().expires_after(limit);
}

template <class Operation> error_code HttpConnection::run(Operation&& start, std::size_t* bytes) {
    // would_block stays in result if the handler never ran. restart() is needed because the
    // previous run left the context stopped.
    error_code result = asio::error::would_block;
    m_context.restart();
    start([&result, bytes](error_code ec, auto... rest) {
        result = ec;
        // Only completions that pass exactly one size_t after the error code, such as read_some,
        // report a byte count.
        if constexpr (sizeof...(rest) == 1 && (std::is_same_v<decltype(rest), std::size_t> && ...)) {
            if (bytes)
                *bytes = (rest, ...);
        }
    });
    if (!m_keepWaiting) {
        m_context.run();
    } else {
        // Waiting in slices lets the caller keep its window alive and offer a way out.
        for (;;) {
            m_context.run_for(networkWaitSlice);
            // A stopped context means no work is left, so the operation has finished.
            if (m_context.stopped())
                break;
            if (!m_keepWaiting()) {
                // Closing the socket aborts the pending operation. The extra run() lets its
                // handler finish before the throw, because that handler writes to result by
                // reference.
                error_code ignored;
                tcp().socket().close(ignored);
                m_context.run(); // the operation ends, aborted
                m_reusable = false;
                throw downloadCancelled();
            }
        }
    }
    // Only a timeout on the overall deadline becomes downloadTooLong; every other error is
    // returned for the caller to classify.
    if (result == beast::error::timeout && m_deadlineArmed) {
        m_reusable = false;
        throw downloadTooLong(m_totalLimit);
    }
    return result;
}

// Exactly one of the two streams is set once connect, and startTls if used, have run.
template <class Function> decltype(auto) HttpConnection::withStream(Function&& function) {
    if (m_tls)
        return function(*m_tls);
    return function(*m_plain);
}

beast::tcp_stream& HttpConnection::tcp() {
    return m_tls ? m_tls->next_layer() : *m_plain;
}

void HttpConnection::connect(const QByteArray& host, int port) {
    const auto started = std::chrono::steady_clock::now();
    tcp::resolver::results_type endpoints;
    // If the deadline comes before the connect timeout, the look-up gets only the time left, and
    // running out is reported as too long. For example, a 10 s connect timeout with the deadline 4
    // s away gives the look-up 4 s.
    const bool lookupHitsDeadline = m_deadline - started <= m_connectTimeout;
    try {
        endpoints = resolveWithin(
            host.toStdString(), port,
            lookupHitsDeadline ? std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - started)
                               : m_connectTimeout,
            lookupHitsDeadline ? downloadTooLong(m_totalLimit)
                               : networkFailure(beast::error::timeout, NetworkStage::connecting),
            m_keepWaiting);
    } catch (const Failure&) {
        m_reusable = false;
        throw;
    }
    m_plain = std::make_unique<beast::tcp_stream>(m_context);
    // The look-up and the connection share one time limit.
    const auto spent = std::chrono::steady_clock::now() - started;
    // For example, a 10 s timeout after a 3 s look-up leaves 7 s. The floor of 1 ms keeps the
    // timer set even when the look-up used up the whole budget.
    arm(std::max<std::chrono::steady_clock::duration>(std::chrono::milliseconds(1),
                                                      m_connectTimeout - spent));
    const error_code ec = run([&](auto handler) { m_plain->async_connect(endpoints, handler); });
    if (ec) {
        m_reusable = false;
        throw networkFailure(ec, NetworkStage::connecting);
    }
    error_code ignored;
    // Disables Nagle's algorithm so small request heads go out at once; a failure to set it is
    // ignored.
    m_plain->socket().set_option(asio::ip::tcp::no_delay(true), ignored);
}

void HttpConnection::openTunnel(const QByteArray& authority, const QByteArray& userAgent) {
    write("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\nUser-Agent: " + userAgent +
          "\r\n\r\n");
    const HttpAnswer answer = m_reader.readFinalHead(true);
    // Accepts only a 2xx answer with no bytes read past its head. The TLS stream is built from the
    // socket alone, so any such bytes would never reach it.
    if (!answer.status || *answer.status / 100 != 2 || m_reader.leftover() != 0) {
        m_reusable = false;
        throw Failure(QString::fromLatin1(answer.statusLine));
    }
}

void HttpConnection::startTls(asio::ssl::context& context, const QByteArray& host) {
    // The plain stream moves into the TLS layer, so from here on withStream and tcp() use m_tls.
    m_tls = std::make_unique<asio::ssl::stream<beast::tcp_stream>>(std::move(*m_plain), context);
    m_plain.reset();
    SSL* ssl = m_tls->native_handle();
    error_code notAnAddress;
    asio::ip::make_address(host.toStdString(), notAnAddress);
    // OpenSSL checks the name itself, so a mismatch shows in the verify result.
    if (notAnAddress) {
        SSL_set_tlsext_host_name(ssl, host.constData());
        SSL_set1_host(ssl, host.constData());
    } else {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.constData());
    }
    m_tls->set_verify_mode(asio::ssl::verify_peer);
    arm(m_silenceTimeout);
    const error_code ec =
        run([&](auto handler) { m_tls->async_handshake(asio::ssl::stream_base::client, handler); });
    if (!ec)
        return;
    m_reusable = false;
    // The failure is classified in this order: certificate failure, then a closed stream, then a
    // generic network failure, so a rejected certificate is reported as that and not as a dropped
    // connection.
    if (const long verify = SSL_get_verify_result(ssl); verify != X509_V_OK)
        throw certificateFailure(host, verify);
    if (isEndOfStream(ec))
        throw closedGracefully();
    throw networkFailure(ec, NetworkStage::connected);
}

void HttpConnection::write(const QByteArray& bytes) {
    arm(m_silenceTimeout);
    const error_code ec = withStream([&](auto& stream) {
        return run([&](auto handler) {
            asio::async_write(stream, asio::buffer(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                              handler);
        });
    });
    if (ec) {
        m_reusable = false;
        throw networkFailure(ec, NetworkStage::connected);
    }
}

// Each read re-arms the silence timer, so the limit applies to every wait for data and not to the
// whole answer.
error_code HttpConnection::readSome(asio::mutable_buffer space, std::size_t& received) {
    arm(m_silenceTimeout);
    return withStream([&](auto& stream) {
        return run([&](auto handler) { stream.async_read_some(space, handler); }, &received);
    });
}

error_code HttpConnection::readBodyPart(beast::flat_buffer& buffer, HttpAnswerReader::Parser& parser) {
    arm(m_silenceTimeout);
    return withStream([&](auto& stream) {
        return run([&](auto handler) { http::async_read_some(stream, buffer, parser, handler); });
    });
}

// Sends the head alone, with no request body, and then reads the final head and the body into the
// answer.
HttpAnswer HttpConnection::exchange(const QByteArray& requestHead) {
    write(requestHead);
    HttpAnswer answer = m_reader.readFinalHead(false);
    m_reader.readBody(answer);
    return answer;
}

bool HttpConnection::isStale() const {
    // Assumes connect has run, since it dereferences whichever stream is set.
    auto& socket = m_tls ? m_tls->next_layer().socket() : m_plain->socket();
    if (!socket.is_open())
        return true;
    pollfd poller{socket.native_handle(), POLLIN, 0};
    // An idle kept-alive connection should have nothing to read. Readable data, a hang-up or a
    // poll error (a result of -1) all give a nonzero result and mark the connection as not
    // reusable.
    return ::poll(&poller, 1, 0) != 0;
}
