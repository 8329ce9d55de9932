// One Get of a 1 MiB page from a loopback server: our fetcher, on a fresh and on a kept connection,
// against libcurl in this process (the same two ways) and the curl command, in the same run.
// Prints the medians and the ratio of our fetcher to libcurl, each on a fresh connection: the
// curl command's time also holds starting the program, which is not the fetch.
#include "BenchMedians.h"
#include "net/PageFetcher.h"
#include "support/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

// The process environment, handed to the curl command so that it runs with the same variables
// (PATH included) as the benchmark.
extern char** environ;

namespace {

// Set in main before any benchmark runs; every benchmark reads this address of the loopback page.
QString pageAddress;

QByteArray onePage() {
    QByteArray page = "<html><body>";
    const QByteArray row = "<p>Строка каталога: видео, радио и телеканалы.</p>\n";
    // Rows are added while there is still room for the 14 bytes of the closing tags. QByteArray
    // sizes count UTF-8 bytes, so each Cyrillic letter counts as two.
    while (page.size() + row.size() + 14 <= 1024 * 1024)
        page += row;
    page += "</body></html>";
    // Spaces pad the page to exactly 1024 * 1024 bytes, the size the libcurl benchmark checks the
    // body against.
    page += QByteArray(1024 * 1024 - page.size(), ' ');
    return page;
}

void fetcherFreshConnection(benchmark::State& state) {
    for (auto _ : state) {
        // The fetcher is rebuilt each iteration, so no state carries over from the last get.
        PageFetcher fetcher; // a new connection every time, as each curl run makes
        const QString text = fetcher.get(pageAddress);
        benchmark::DoNotOptimize(text.size());
    }
}

void fetcherKeptConnection(benchmark::State& state) {
    // One fetcher serves every iteration, so gets after the first can reuse what it keeps.
    PageFetcher fetcher;
    for (auto _ : state) {
        const QString text = fetcher.get(pageAddress);
        benchmark::DoNotOptimize(text.size());
    }
}

// The libcurl write callback: it appends each chunk to the std::string given by CURLOPT_WRITEDATA.
// Returning size * count tells libcurl that every byte was taken; any other value makes the
// transfer fail.
std::size_t keepBody(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// libcurl's easy interface; one handle keeps its connection between transfers.
void libcurlGet(benchmark::State& state, bool keep) {
    const std::string address = pageAddress.toStdString();
    CURL* handle = nullptr;
    for (auto _ : state) {
        // A new handle is made on the first iteration and, when keep is false, on every iteration.
        // When keep is true, the first handle is reused throughout.
        if (!handle || !keep) {
            if (handle)
                curl_easy_cleanup(handle);
            handle = curl_easy_init();
            curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
            curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, keepBody);
        }
        std::string body;
        // Set again each iteration because body is a new local; the previous iteration's pointer
        // would no longer be valid.
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
        // The size check catches a transfer that returned CURLE_OK but delivered a short or padded
        // body.
        if (curl_easy_perform(handle) != CURLE_OK || body.size() != 1024 * 1024) {
            state.SkipWithError("libcurl failed");
            break;
        }
        benchmark::DoNotOptimize(body.data());
    }
    curl_easy_cleanup(handle);
}

void libcurlFreshConnection(benchmark::State& state) {
    libcurlGet(state, false);
}

void libcurlKeptConnection(benchmark::State& state) {
    libcurlGet(state, true);
}

void curlCommand(benchmark::State& state) {
    const std::string address = pageAddress.toStdString();
    // With -s and -o /dev/null, curl prints nothing and discards the body, so the time is the
    // process start plus the fetch.
    std::string arguments[] = {"curl", "-s", "-o", "/dev/null", address};
    char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(),
                    arguments[3].data(), arguments[4].data(), nullptr};
    for (auto _ : state) {
        pid_t child = 0;
        // posix_spawnp looks curl up on PATH.
        if (posix_spawnp(&child, "curl", nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("curl could not be started");
            return;
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A nonzero exit or a death by signal stops this benchmark with an error.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // curl_global_init runs before any easy handle is made; curl_global_cleanup comes only after
    // the benchmarks end.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // The server lives for the whole of main, so it answers every benchmark.
    LoopbackHttpServer loopback;
    loopback.route("/page.html", onePage(), "text/html; charset=utf-8");
    pageAddress = loopback.url(QStringLiteral("/page.html"));

    // Real time is used because the work waits on sockets and a child process, not on this
    // thread's CPU. With 15 repetitions and only aggregates reported, MedianReporter receives a
    // median row for each name.
    for (const auto& [name, function] : {std::pair{"fetcher_fresh_connection", &fetcherFreshConnection},
                                         std::pair{"fetcher_kept_connection", &fetcherKeptConnection},
                                         std::pair{"libcurl_fresh_connection", &libcurlFreshConnection},
                                         std::pair{"libcurl_kept_connection", &libcurlKeptConnection},
                                         std::pair{"curl_command", &curlCommand}})
        benchmark::RegisterBenchmark(name, function)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(15)
            ->ReportAggregatesOnly(true);

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // operator[] yields 0 for a name without a median, so the printed line appears only when both
    // libcurl medians exist.
    const double fresh = reporter.medians["fetcher_fresh_connection"];
    const double kept = reporter.medians["fetcher_kept_connection"];
    const double libcurl = reporter.medians["libcurl_fresh_connection"];
    const double libcurlKept = reporter.medians["libcurl_kept_connection"];
    if (libcurl > 0 && libcurlKept > 0)
        std::printf("median 1 MiB Get: fetcher %.3f ms (kept connection %.3f ms), libcurl %.3f ms (kept "
                    "connection %.3f ms), the curl command %.3f ms with its start; fetcher/libcurl = %.2f "
                    "(kept connections %.2f)\n",
                    fresh, kept, libcurl, libcurlKept, reporter.medians["curl_command"], fresh / libcurl,
                    kept / libcurlKept);
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
