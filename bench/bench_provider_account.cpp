// A provider account of 200,000 live streams and 50,000 films, added as "Добавить" adds it:
// log in, read the categories, the streams and the films from a loopback panel (each answer to
// a file, read element by element) and store every row with its facts in one transaction.
// The target is at most 10 s from the button to the box. Also reported: how much the process
// grew while it ran (the loopback panel's own copy of each answer included: the answers are
// made before, and sent from memory, so about their size is the server's).
#include "support/FakeXtreamPanel.h"
#include "support/ProcessMemory.h"
#include "support/TempCatalog.h"
#include "tv/ProviderAccounts.h"
#include "tv/XtreamPanel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int liveStreams = 200'000;
constexpr int films = 50'000;

QByteArray liveAnswer() {
    QByteArray out = "[";
    for (int i = 0; i < liveStreams; ++i) {
        if (i > 0)
            out += ',';
        out += R"({"num":)" + QByteArray::number(i) + R"(,"name":"Канал номер )" + QByteArray::number(i) +
               R"( HD","stream_type":")" + (i % 50 == 0 ? "radio_streams" : "live") + R"(","stream_id":)" +
               QByteArray::number(100000 + i) + R"(,"stream_icon":"http://logo.example/)" + QByteArray::number(i) +
               R"(.png","epg_channel_id":"ch)" + QByteArray::number(i) + R"(.ru","added":"1700000000",)" +
               R"("category_id":")" + QByteArray::number(i % 120) + R"(","custom_sid":"","tv_archive":)" +
               (i % 3 == 0 ? "1" : "0") + R"(,"direct_source":"","tv_archive_duration":)" +
               (i % 3 == 0 ? "\"5\"" : "0") + "}";
    }
    return out + "]";
}

QByteArray filmAnswer() {
    QByteArray out = "[";
    for (int i = 0; i < films; ++i) {
        if (i > 0)
            out += ',';
        out += R"({"num":)" + QByteArray::number(i) + R"(,"name":"Фильм )" + QByteArray::number(i) +
               R"( (2019)","stream_type":"movie","stream_id":)" + QByteArray::number(500000 + i) +
               R"(,"stream_icon":"http://img.example/)" + QByteArray::number(i) +
               R"(.jpg","rating":"7.1","added":"1700000000","category_id":"5","container_extension":"mkv"})";
    }
    return out + "]";
}

void addLargeAccount(benchmark::State& state) {
    LoopbackHttpServer server;
    FakeXtreamPanel panel(server);
    for (int i = 0; i < 120; ++i)
        panel.categories.append(QJsonObject{{u"category_id"_s, QString::number(i)},
                                            {u"category_name"_s, u"Категория %1"_s.arg(i)}});
    panel.bigLive = liveAnswer();
    panel.bigFilms = filmAnswer();
    const XtreamAccount account{u"Большой"_s, server.url(u"/panel"_s), u"user"_s, u"p@ss/w rd"_s};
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
    state.counters["answers_MiB"] = (panel.bigLive.size() + panel.bigFilms.size()) / 1048576.0;
    state.counters["grew_MiB"] = grewMiB;
}
BENCHMARK(addLargeAccount)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
