// A provider account of 200,000 live streams and 50,000 films, added as "Добавить" adds it:
// log in, read the categories, the streams and the films from a loopback panel (each answer to
// a file, read element by element) and store every row with its facts in one transaction.
// The target is at most 10 s from the button to the box. Also reported: how much the process
// grew while it ran, the answers of 65 MiB, and with 200 MiB of answers (each stream padded to
// about 1 KiB), where the target is at most 100 MiB. The panel runs in a child process, so that
// its copies of the answers are not counted.
#include "support/FakeXtreamPanel.h"
#include "support/ProcessMemory.h"
#include "support/TempCatalog.h"
#include "tv/ProviderAccounts.h"
#include "tv/XtreamPanel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int liveStreams = 200'000;
constexpr int films = 50'000;

QByteArray liveAnswer(bool padded) {
    const QByteArray padding = padded ? R"(,"direct_source":")" + QByteArray(760, 'x') + '"' : QByteArray();
    QByteArray out = "[";
    for (int i = 0; i < liveStreams; ++i) {
        if (i > 0)
            out += ',';
        out += R"({"num":)" + QByteArray::number(i) + R"(,"name":"Канал номер )" + QByteArray::number(i) +
               R"( HD","stream_type":")" + (i % 50 == 0 ? "radio_streams" : "live") + R"(","stream_id":)" +
               QByteArray::number(100000 + i) + R"(,"stream_icon":"http://logo.example/)" +
               QByteArray::number(i) + R"(.png","epg_channel_id":"ch)" + QByteArray::number(i) +
               R"(.ru","added":"1700000000",)" + R"("category_id":")" + QByteArray::number(i % 120) +
               R"(","custom_sid":"","tv_archive":)" + (i % 3 == 0 ? "1" : "0") +
               R"(,"direct_source":"","tv_archive_duration":)" + (i % 3 == 0 ? "\"5\"" : "0") + padding + "}";
    }
    return out + "]";
}

QByteArray filmAnswer() {
    QByteArray out = "[";
    for (int i = 0; i < films; ++i) {
        if (i > 0)
            out += ',';
        out += R"({"num":)" + QByteArray::number(i) + R"(,"name":"Фильм )" + QByteArray::number(i) +
               R"j( (2019)","stream_type":"movie","stream_id":)j" + QByteArray::number(500000 + i) +
               R"(,"stream_icon":"http://img.example/)" + QByteArray::number(i) +
               R"(.jpg","rating":"7.1","added":"1700000000","category_id":"5","container_extension":"mkv"})";
    }
    return out + "]";
}

// A panel in a process of its own, made before this one has threads.
struct PanelProcess {
    pid_t pid = -1;
    quint16 port = 0;
    double answersMiB = 0;
};
PanelProcess panels[2]; // plain, padded

PanelProcess startPanel(bool padded) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        LoopbackHttpServer server;
        FakeXtreamPanel panel(server);
        for (int i = 0; i < 120; ++i)
            panel.categories.append(QJsonObject{{u"category_id"_s, QString::number(i)},
                                                {u"category_name"_s, u"Категория %1"_s.arg(i)}});
        panel.bigLive = liveAnswer(padded);
        panel.bigFilms = filmAnswer();
        const double answersMiB = (panel.bigLive.size() + panel.bigFilms.size()) / 1048576.0;
        const quint16 port = server.port();
        (void)!::write(pipeEnds[1], &port, sizeof port);
        (void)!::write(pipeEnds[1], &answersMiB, sizeof answersMiB);
        ::close(pipeEnds[1]);
        for (;;)
            ::pause();
    }
    ::close(pipeEnds[1]);
    PanelProcess started{pid, 0, 0};
    (void)!::read(pipeEnds[0], &started.port, sizeof started.port);
    (void)!::read(pipeEnds[0], &started.answersMiB, sizeof started.answersMiB);
    ::close(pipeEnds[0]);
    return started;
}

void addAccount(benchmark::State& state) {
    const PanelProcess& panel = panels[state.range(0)];
    if (panel.port == 0) {
        state.SkipWithError("the panel did not start");
        return;
    }
    const XtreamAccount account{u"Большой"_s, u"http://127.0.0.1:%1/panel"_s.arg(panel.port), u"user"_s,
                                u"p@ss/w rd"_s};
    double grewMiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto catalog = std::make_unique<TempCatalog>(TempCatalog::schemaSql());
        ProcessMemory::resetPeak();
        const ProcessMemory before = ProcessMemory::now();
        state.ResumeTiming();
        XtreamPanel connection(account, {QNetworkProxy(QNetworkProxy::NoProxy),
                                         QString::fromLatin1(XtreamPanel::defaultUserAgent), QString()});
        const ProviderAccounts::Counts counts = ProviderAccounts(catalog->path()).store(connection, true);
        if (counts.channels + counts.stations != liveStreams || counts.films != films)
            state.SkipWithError("not every row was stored");
        state.PauseTiming();
        grewMiB = std::max(grewMiB, (ProcessMemory::now().peak - before.resident) / 1024.0);
        catalog.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (liveStreams + films));
    state.counters["answers_MiB"] = panel.answersMiB;
    state.counters["grew_MiB"] = grewMiB;
}
BENCHMARK(addAccount)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("padded")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    panels[0] = startPanel(false);
    panels[1] = startPanel(true);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const PanelProcess& panel : panels)
        if (panel.pid > 0)
            ::kill(panel.pid, SIGTERM);
    return 0;
}
