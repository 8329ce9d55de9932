// Reading a programme guide of the size public ones have (about 75 MB of XMLTV, 1,500 channels,
// 145,000 programmes over two days) into guide.db, as the program's twice-daily update does:
//  - the time of GuideUpdate::run for the plain file and for the same guide gzipped (median of
//    a few runs, each on a fresh guide.db); goal 3 s;
//  - the memory the update adds at its peak (VmHWM after the run over VmRSS before); goal 100 MB;
//  - whether the window keeps answering meanwhile: the update on a worker thread while the main
//    thread's event loop ticks every 5 ms and asks, as a row's tooltip does, what is on air on
//    one of the catalog's channels; goal: no gap between ticks over 100 ms.
// Each figure is printed with its goal and "ok" or "OVER".
#include "base/Failure.h"
#include "base/LargeHeapPages.h"
#include "base/MediaKind.h"
#include "catalog/ItemFacts.h"
#include "playlists/CatalogLists.h"
#include "tv/GuideUpdate.h"
#include "tv/ProgrammeGuide.h"
#include "tv/XmltvReader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int guideChannels = 1500;
constexpr int programmesPerChannel = 97;
constexpr int matchedChannels = 100;   // catalog channels the guide has, by tvg-id
constexpr int unmatchedChannels = 300; // catalog channels it does not have
constexpr int runs = 5;

constexpr double timeGoalMs = 3000;
constexpr double memoryGoalMb = 100;
constexpr double gapGoalMs = 100;

const char* verdict(bool ok) {
    return ok ? "ok" : "OVER";
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A line of /proc/self/status ("VmRSS", "VmHWM") in MB.
double statusMb(const char* field) {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// Sets the peak resident size (VmHWM) back to the present one.
bool resetPeak() {
    QFile refs(u"/proc/self/clear_refs"_s);
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

QByteArray channelId(int channel) {
    return "ch" + QByteArray::number(channel).rightJustified(4, '0') + ".ru";
}

// What public guides carry: Russian titles, some with a series' episode, descriptions of a few
// sentences, categories on some programmes, times in Moscow's +0300.
class GuideWriter {
public:
    explicit GuideWriter(qint64 now) : m_now(now) {}

    QByteArray guide() {
        QByteArray xml;
        xml.reserve(80 * 1024 * 1024);
        xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
               "<tv generator-info-name=\"guide-maker\" generator-info-url=\"http://127.0.0.1/\">\n";
        for (int c = 0; c < guideChannels; ++c)
            xml += "<channel id=\"" + channelId(c) + "\">\n  <display-name lang=\"ru\">Канал " +
                   QByteArray::number(c) + "</display-name>\n  <icon src=\"http://127.0.0.1/logo/" +
                   QByteArray::number(c) + ".png\" />\n</channel>\n";
        // Two days around now: from a day before, programmes of 15 to 45 minutes.
        const qint64 from = m_now - m_now % 3600 - 86400;
        for (int c = 0; c < guideChannels; ++c) {
            qint64 start = from + (c % 6) * 300;
            for (int p = 0; p < programmesPerChannel; ++p) {
                const qint64 stop = start + (15 + next() % 7 * 5) * 60;
                programme(xml, c, p, start, stop);
                if (stop >= m_now - ProgrammeGuide::keptAfterEnd)
                    ++m_kept;
                start = stop;
            }
        }
        xml += "</tv>\n";
        return xml;
    }
    // How many of the programmes an update keeps.
    [[nodiscard]] int kept() const { return m_kept; }

private:
    void programme(QByteArray& xml, int channel, int index, qint64 start, qint64 stop) {
        static const char* const titles[] = {"Новости",
                                             "Доброе утро",
                                             "Х/ф «Служебный роман»",
                                             "Время покажет",
                                             "Поле чудес",
                                             "Т/с «Улицы разбитых фонарей»",
                                             "Мультфильмы",
                                             "Спорт &amp; здоровье",
                                             "Погода",
                                             "Д/ф «Тайны океана»",
                                             "Концерт",
                                             "Вечерний выпуск"};
        static const char* const sentences[] = {
            "Ведущие рассказывают о главных событиях дня в стране и мире. ",
            "В студии собираются эксперты, чтобы обсудить самые острые темы недели. ",
            "Герои фильма оказываются в непростой ситуации и ищут из неё выход. ",
            "Зрители узнают, как живут люди в самых отдалённых уголках планеты. ",
            "Прогноз погоды на ближайшие дни для Москвы и регионов России. ",
            "Оперативная группа берётся за запутанное дело, в котором нет ни одного свидетеля. ",
            "Лучшие исполнители страны собираются на одной сцене. ",
            "Весёлые истории для детей и их родителей. ",
        };
        static const char* const categories[] = {"Новости", "Кино", "Сериал", "Детям", "Познавательное"};
        const unsigned pick = next();
        xml += "<programme start=\"" + stamp(start) + "\" stop=\"" + stamp(stop) + "\" channel=\"" +
               channelId(channel) + "\">\n  <title lang=\"ru\">" + titles[pick % 12];
        if (pick % 3 == 0)
            xml += ", серия " + QByteArray::number(index % 40 + 1);
        xml += "</title>\n  <desc lang=\"ru\">";
        for (unsigned s = 0, count = 2 + pick / 12 % 2; s < count; ++s)
            xml += sentences[(pick / 36 + s * 3) % 8];
        xml += "</desc>\n";
        if (pick % 4 != 0)
            xml += "  <category lang=\"ru\">" + QByteArray(categories[pick / 7 % 5]) + "</category>\n";
        if (pick % 5 == 0)
            xml += "  <rating system=\"RU\"><value>16+</value></rating>\n";
        xml += "</programme>\n";
    }

    // "20261213050000 +0300"; the few distinct times are made once.
    const QByteArray& stamp(qint64 seconds) {
        auto found = m_stamps.find(seconds);
        if (found == m_stamps.end())
            found = m_stamps.insert(seconds, QDateTime::fromSecsSinceEpoch(seconds, QTimeZone(3 * 3600))
                                                     .toString(u"yyyyMMddHHmmss"_s)
                                                     .toLatin1() +
                                                 " +0300");
        return *found;
    }

    unsigned next() {
        m_seed = m_seed * 1103515245U + 12345U;
        return m_seed >> 8;
    }

    qint64 m_now;
    unsigned m_seed = 7;
    int m_kept = 0;
    QHash<qint64, QByteArray> m_stamps;
};

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray gzipped(const QByteArray& bytes) {
    z_stream zip{};
    if (deflateInit2(&zip, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(static_cast<qsizetype>(deflateBound(&zip, static_cast<uLong>(bytes.size()))),
                   Qt::Uninitialized);
    zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    zip.avail_in = static_cast<uInt>(bytes.size());
    zip.next_out = reinterpret_cast<Bytef*>(out.data());
    zip.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&zip, Z_FINISH);
    out.resize(static_cast<qsizetype>(zip.total_out));
    deflateEnd(&zip);
    return result == Z_STREAM_END ? out : QByteArray();
}

// A TV list naming the guide in its header: channels the guide has, and some it has not.
QByteArray channelList(const QString& guide) {
    QByteArray list = "#EXTM3U url-tvg=\"" + guide.toUtf8() + "\"\n";
    for (int i = 0; i < matchedChannels + unmatchedChannels; ++i) {
        const bool matched = i < matchedChannels;
        const int number = matched ? i * (guideChannels / matchedChannels) : i;
        list +=
            "#EXTINF:-1 tvg-id=\"" + (matched ? channelId(number) : "absent" + QByteArray::number(number)) +
            "\" tvg-logo=\"http://127.0.0.1/logo/" + QByteArray::number(i) + ".png\" group-title=\"Общие\"," +
            (matched ? "Канал " : "Другой канал ") + QByteArray::number(number) +
            " HD\nhttp://127.0.0.1:8080/live/" + QByteArray::number(i) + ".m3u8\n";
    }
    return list;
}

void removeGuide(const QString& guidePath) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(guidePath + QString::fromLatin1(suffix));
}

struct UpdateRun {
    double ms = 0;
    double addedMb = 0;
    QString failure;
    int programmes = 0;
};

// One update on a worker thread of its own, as the program runs it.
UpdateRun runUpdate(const QString& catalogPath, const QString& guideFile, qint64 now) {
    UpdateRun run;
    QList<GuideUpdate::Outcome> outcomes;
    const std::unique_ptr<QThread> worker(
        QThread::create([&] { outcomes = GuideUpdate(catalogPath, nullptr).run({guideFile}, now); }));
    const double before = statusMb("VmRSS");
    if (!resetPeak())
        run.failure = u"/proc/self/clear_refs cannot be written"_s;
    QElapsedTimer clock;
    clock.start();
    worker->start();
    worker->wait();
    run.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    run.addedMb = statusMb("VmHWM") - before;
    if (outcomes.size() != 1)
        run.failure = u"no outcome"_s;
    else if (run.failure.isEmpty())
        run.failure = outcomes[0].failure;
    if (!outcomes.isEmpty())
        run.programmes = outcomes[0].programmes;
    return run;
}

struct Responsiveness {
    double longestGapMs = 0;
    double longestOnAirMs = 0;
    int ticks = 0;
    int answered = 0;
    double updateMs = 0;
};

// The update on a worker thread while the main thread's event loop ticks every 5 ms and asks
// its own guide what is on air on one of the channels the guide has.
Responsiveness whileUpdating(const QString& catalogPath, const QString& guideFile, qint64 now,
                             const QList<CatalogChannel>& channels) {
    Responsiveness seen;
    const std::unique_ptr<QThread> worker(
        QThread::create([&] { GuideUpdate(catalogPath, nullptr).run({guideFile}, now); }));
    const ProgrammeGuide tooltips(ProgrammeGuide::besideCatalog(catalogPath));
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QElapsedTimer clock;
    qint64 last = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 at = clock.nsecsElapsed();
        seen.longestGapMs = std::max(seen.longestGapMs, static_cast<double>(at - last) / 1e6);
        if (tooltips.onAir(channels[seen.ticks % channels.size()], now))
            ++seen.answered;
        seen.longestOnAirMs =
            std::max(seen.longestOnAirMs, static_cast<double>(clock.nsecsElapsed() - at) / 1e6);
        last = at;
        ++seen.ticks;
    });
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    clock.start();
    tick.start();
    worker->start();
    loop.exec();
    // The time from the last tick to the update's end counts as a gap too.
    seen.updateMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    seen.longestGapMs = std::max(seen.longestGapMs, seen.updateMs - static_cast<double>(last) / 1e6);
    worker->wait();
    return seen;
}

// The files every figure is taken on.
struct Setup {
    qint64 now = 0;
    QString plainGuide;
    QString packedGuide;
    int kept = 0; // programmes an update keeps
    QString catalog;
    QString guideDb;
    QList<CatalogChannel> matched; // the catalog's channels that the guide has
};

// The guide, plain and gzipped, written once.
bool writeGuides(const QTemporaryDir& dir, Setup& setup) {
    QElapsedTimer clock;
    clock.start();
    GuideWriter writer(setup.now);
    setup.plainGuide = dir.filePath(u"guide.xml"_s);
    setup.packedGuide = dir.filePath(u"guide.xml.gz"_s);
    const QByteArray xml = writer.guide();
    const QByteArray packed = gzipped(xml);
    setup.kept = writer.kept();
    if (packed.isEmpty() || !writeFile(setup.plainGuide, xml) || !writeFile(setup.packedGuide, packed)) {
        std::fprintf(stderr, "cannot write the guide\n");
        return false;
    }
    std::printf("guide: %d channels, %d programmes, %.1f MB plain, %.1f MB gzipped (made in %.1f s)\n",
                guideChannels, guideChannels * programmesPerChannel, static_cast<double>(xml.size()) / 1e6,
                static_cast<double>(packed.size()) / 1e6, static_cast<double>(clock.elapsed()) / 1000);
    return true;
}

// The catalog: a TV list with channels the guide has and channels it has not.
bool makeCatalog(const QTemporaryDir& dir, Setup& setup) {
    setup.catalog = dir.filePath(u"bdv.db"_s);
    setup.guideDb = ProgrammeGuide::besideCatalog(setup.catalog);
    try {
        CatalogLists::create(setup.catalog);
        const ImportResult imported =
            CatalogLists(setup.catalog)
                .import(MediaKind::Tv, {{u"channels.m3u"_s, channelList(setup.plainGuide)}});
        if (imported.added != matchedChannels + unmatchedChannels) {
            std::fprintf(stderr, "the catalog took %d channels\n", imported.added);
            return false;
        }
        for (const CatalogChannel& channel : ItemFacts(setup.catalog).tvChannels())
            if (channel.attributes.guideId.startsWith(u"ch"_s))
                setup.matched.append(channel);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "catalog: %s\n", failure.what());
        return false;
    }
    std::printf("catalog: %d TV channels, %lld of them in the guide by tvg-id\n",
                matchedChannels + unmatchedChannels, static_cast<long long>(setup.matched.size()));
    return !setup.matched.isEmpty();
}

// The update's time and memory, each run on a fresh guide.db.
bool reportUpdates(const Setup& setup) {
    for (const auto& [name, file] :
         {std::pair{"plain", setup.plainGuide}, std::pair{".gz", setup.packedGuide}}) {
        std::vector<double> times;
        double addedMb = 0;
        for (int r = 0; r < runs; ++r) {
            removeGuide(setup.guideDb);
            const UpdateRun run = runUpdate(setup.catalog, file, setup.now);
            if (!run.failure.isEmpty() || run.programmes != setup.kept) {
                std::fprintf(stderr, "%s update: %s, %d programmes of %d\n", name, qPrintable(run.failure),
                             run.programmes, setup.kept);
                return false;
            }
            times.push_back(run.ms);
            addedMb = std::max(addedMb, run.addedMb);
        }
        const double median = medianOf(times);
        std::printf("update, %-5s guide: %7.0f ms (median of %d on a fresh guide.db, %.0f-%.0f)   goal <= "
                    "%.0f ms   %s\n",
                    name, median, runs, *std::min_element(times.begin(), times.end()),
                    *std::max_element(times.begin(), times.end()), timeGoalMs, verdict(median <= timeGoalMs));
        std::printf(
            "update, %-5s guide: %7.1f MB added at the peak (most of %d runs)   goal <= %.0f MB   %s\n", name,
            addedMb, runs, memoryGoalMb, verdict(addedMb <= memoryGoalMb));
    }
    return true;
}

// The first update of a catalog (no guide.db yet: the tooltip's guide and the update open it at
// about the same time), then updates replacing what the last one gave.
void reportWindow(const Setup& setup) {
    for (const auto& [kind, fresh] : {std::pair{"first update", true}, std::pair{"refresh", false}}) {
        Responsiveness worst;
        int over = 0;
        int ticks = 0;
        int answered = 0;
        for (int r = 0; r < runs; ++r) {
            if (fresh)
                removeGuide(setup.guideDb);
            const Responsiveness seen =
                whileUpdating(setup.catalog, setup.plainGuide, setup.now, setup.matched);
            over += seen.longestGapMs > gapGoalMs ? 1 : 0;
            ticks += seen.ticks;
            answered += seen.answered;
            if (seen.longestGapMs >= worst.longestGapMs)
                worst = seen;
        }
        std::printf(
            "window during a %-12s: longest gap between 5 ms ticks %7.1f ms (%d of %d runs over)   goal "
            "<= %.0f ms   %s\n"
            "    (%d ticks in all, %d found a programme on air; in the worst run %d ticks over %.0f ms, "
            "longest onAir %.1f ms)\n",
            kind, worst.longestGapMs, over, runs, gapGoalMs, verdict(over == 0), ticks, answered, worst.ticks,
            worst.updateMs, worst.longestOnAirMs);
    }
}

} // namespace

int main(int argc, char** argv) {
    // The heap as the program's main() sets it up (KVELTO_SMALL_PAGES=1: as the system's).
    if (qEnvironmentVariableIsEmpty("KVELTO_SMALL_PAGES"))
        LargeHeapPages::enable();
    const QCoreApplication app(argc, argv);
    const QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    Setup setup;
    setup.now = QDateTime::currentSecsSinceEpoch();
    if (!writeGuides(dir, setup) || !makeCatalog(dir, setup) || !reportUpdates(setup))
        return 1;
    reportWindow(setup);
    return 0;
}
