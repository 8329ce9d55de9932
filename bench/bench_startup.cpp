// Start-up as the user sees it: from the process's start to the first catalog list painted, for the
// program over 10 and over 100,000 rows per list, side by side in the same run with a bare window
// (the main window's widgets and two web views, no catalog, no services). Every start is a process
// of its own (this executable started again with --child); the rounds take turns and the medians
// and their ratios to the bare window are printed, with the time until the lists hold all their rows
// (long lists show their first rows at the first paint, the rest right after) and the program's own
// memory (private pages of the main process, without the web engine's processes) at that moment;
// then, 1.5 s later, the proportional set size of all its processes (the web engine's included,
// each shared page counted once) and the main process's peak resident memory.
// The program's main() first asks for large heap pages, so its starts here do the same; the program
// over 10 rows is also measured without them (what they gain and cost it), and the bare window
// without them (the baseline) and with them (what the frameworks alone gain). A bare window that
// shows the program's blank start page is a third reference: the engine's renderer then holds a
// page it has laid out and run script in, as the program's does (the first play needs it warm).
// BENCH_HOLD_MS=n keeps a child's processes n ms after its report, to read their maps meanwhile.
//
//   bench_startup [rounds [other-build's-bench_startup]]     (default 7 rounds)
#include "BenchTitles.h"
#include "app/ui/MainWindow.h"
#include "app/ui/Program.h"
#include "base/BrowserView.h"
#include "base/LargeHeapPages.h"
#include "base/ui/FirstPaintWatch.h"
#include "catalog/Catalog.h"
#include "catalog/CatalogSchema.h"
#include "player/ui/WebEngineBrowserView.h"
#include "support/FakePorts.h"
#include "ui_MainWindow.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace Qt::StringLiterals;

namespace {

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Private pages of this process (what it alone costs), in MB.
double ownMemoryMb() {
    QFile file(u"/proc/self/smaps_rollup"_s);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    double kb = 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            kb += line.mid(14).trimmed().split(' ').value(0).toDouble();
    return kb / 1024;
}

// The proportional set size (each shared page counted once across the processes sharing it) of this
// process and every process it started, the web engine's included, in MB.
double processTreePssMb() {
    std::map<int, int> parents;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents[pid] = fields[1].toInt();
    }
    const auto descends = [&parents](int pid) {
        for (int at = pid; at > 1; at = parents.count(at) ? parents[at] : 0)
            if (at == int(getpid()))
                return true;
        return false;
    };
    double kb = 0;
    for (const auto& [pid, parent] : parents) {
        QFile rollup(u"/proc/%1/smaps_rollup"_s.arg(pid));
        if (!descends(pid) || !rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : rollup.readAll().split('\n'))
            if (line.startsWith("Pss:"))
                kb += line.mid(4).trimmed().split(' ').value(0).toDouble();
    }
    return kb / 1024;
}

// The most this process has held resident, in MB.
double peakResidentMb() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

void writeCatalog(const QString& path, int rowsPerList) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Transaction transaction(db);
    std::mt19937 rng(7);
    const auto& tables = CatalogSchema::lists;
    db.exec(CatalogSchema::createStatements());
    for (int list = 0; list < 6; ++list) {
        SQLite::Statement insert(db, std::string("INSERT INTO ") + tables.at(list).name + " (" +
                                         tables.at(list).title + ", " + tables.at(list).address +
                                         ") VALUES (?, ?)");
        for (int n = 0; n < (list < 3 ? rowsPerList : 10); ++n) {
            insert.bind(1, benchTitle(rng).toStdString());
            insert.bind(2, "http://example.ru/item/" + std::to_string(n));
            insert.exec();
            insert.reset();
        }
    }
    transaction.commit();
}

// Reports (on stdout) when the main window has first been painted and when its lists hold all
// their rows (the program may bring long lists' rows right after the first paint), then ends the
// program.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget& window, std::vector<QTableView*> grids, std::function<bool()> listsComplete)
        : m_window(window), m_grids(std::move(grids)), m_listsComplete(std::move(listsComplete)) {
        // Installed last, so it sees the first paint before the program's own filters.
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &m_window) {
            m_seen = true;
            // Stamped once the paint and its flush are done; then again once the lists hold
            // all their rows.
            QTimer::singleShot(0, this, [this] {
                m_paintedAt = nowMs();
                waitForRows();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void waitForRows() {
        if (!m_listsComplete()) {
            QTimer::singleShot(1, this, [this] { waitForRows(); });
            return;
        }
        const double completeAt = nowMs();
        int rows = 0;
        for (QTableView* grid : m_grids)
            rows += grid->model() ? grid->model()->rowCount() : 0;
        const double ownMb = ownMemoryMb();
        // The memory of all its processes once the web engine's have started and settled.
        QTimer::singleShot(settleMs, this, [this, ownMb, rows, completeAt] {
            std::printf("%.3f %.2f %d %.3f %.2f %.2f\n", m_paintedAt, ownMb, rows, completeAt,
                        processTreePssMb(), peakResidentMb());
            std::fflush(stdout);
            // BENCH_HOLD_MS keeps the processes alive after the report, for a look at their maps.
            QTimer::singleShot(qEnvironmentVariableIntValue("BENCH_HOLD_MS"), qApp, &QCoreApplication::quit);
        });
    }
    static constexpr int settleMs = 1500;

    QWidget& m_window;
    double m_paintedAt = 0;
    std::vector<QTableView*> m_grids;
    std::function<bool()> m_listsComplete;
    bool m_seen = false;
};

int child(int argc, char** argv, const QString& mode, const QString& dir) {
    if (mode == u"program" || mode.endsWith(u"-large-pages"))
        LargeHeapPages::enable(); // as main() does
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    FakeShell shell;
    const BrowserFactory makeBrowser = WebEngineBrowserView::factory(shell);

    std::unique_ptr<QWidget> bare;
    std::unique_ptr<Ui::MainWindow> bareUi;
    std::unique_ptr<FirstPaintWatch> blankPage;
    FakeDialogs dialogs;
    std::unique_ptr<Program> program;
    QWidget* window = nullptr;
    if (mode.startsWith(u"bare")) {
        bare = std::make_unique<QWidget>();
        bareUi = std::make_unique<Ui::MainWindow>();
        bareUi->setupUi(bare.get());
        const BrowserWidget player = makeBrowser(nullptr, "WebBrowser1");
        bareUi->sTabSheet1Layout->addWidget(player.widget);
        bareUi->sTabSheet6Layout->addWidget(makeBrowser(nullptr, "WebBrowser2").widget);
        window = bare.get();
        // The blank page the program shows at start, asked for as the program does, once painted.
        if (mode == u"bare-blank-page")
            blankPage = std::make_unique<FirstPaintWatch>(
                *window, [view = player.view] { view->navigate(u"about:blank"_s); }, [] {});
    } else {
        program = std::make_unique<Program>(Program::Setup{dialogs, shell, makeBrowser, Site{},
                                                           ProgramPlaces{dir, dir}, dir + u"/bdv.db"_s, dir});
        window = &program->mainWindow();
    }
    FirstPaint watch(*window,
                     {window->findChild<QTableView*>(u"sDBGrid3"_s),
                      window->findChild<QTableView*>(u"sDBGrid2"_s),
                      window->findChild<QTableView*>(u"sDBGrid1"_s)},
                     [&program] { return !program || program->catalog().listsComplete(); });
    window->show();
    const int code = QApplication::exec();
    if (!dialogs.shown.isEmpty())
        std::fprintf(stderr, "boxes shown: %s\n", qPrintable(dialogs.shown.join(u" | "_s)));
    return code;
}

// The catalog alone opening the catalog, reading every row at open or only the first ones
// (then the rest): milliseconds and page faults, for the profile of what start-up spends on the lists.
int readAlone(const QString& dir, bool firstRows) {
    FakeDialogs dialogs;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const double started = nowMs();
    {
        Catalog data(dir + u"/bdv.db"_s);
        if (!firstRows)
            data.setFirstRows(std::numeric_limits<int>::max() - 1);
        data.open(dialogs);
        const double opened = nowMs();
        data.completeLists();
        std::printf("%s: open %.1f ms, then the rest %.1f ms", firstRows ? "first rows" : "all rows at open",
                    opened - started, nowMs() - opened);
    }
    getrusage(RUSAGE_SELF, &after);
    std::printf(" (with closing), %ld page faults\n", after.ru_minflt - before.ru_minflt);
    return 0;
}

struct Sample {
    double ms = 0;
    double completeMs = 0; // the lists hold all their rows
    double memoryMb = 0;
    int rows = 0;
    double pssMb = 0;  // all its processes, settled (0: an older build's child)
    double peakMb = 0; // the main process's peak resident memory
};

bool runChild(const char* self, const char* mode, const std::string& dir, Sample& sample) {
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string arguments[] = {self, "--child", mode, dir};
    char* childArgv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(), arguments[3].data(),
                         nullptr};
    pid_t pid = 0;
    const double started = nowMs();
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, childArgv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return false;
    }
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    double at = 0;
    double completeAt = 0;
    // An older build reports no second time: its lists were whole at the first paint.
    const int read = std::sscanf(text.c_str(), "%lf %lf %d %lf %lf %lf", &at, &sample.memoryMb, &sample.rows,
                                 &completeAt, &sample.pssMb, &sample.peakMb);
    if (read < 3)
        return false;
    sample.ms = at - started;
    sample.completeMs = (read >= 4 ? completeAt : at) - started;
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.empty() ? 0 : values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 4 && qstrcmp(argv[1], "--read") == 0)
        return readAlone(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[3], "first") == 0);
    if (argc >= 4 && qstrcmp(argv[1], "--child") == 0)
        return child(1, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // scripts/bench hands the same options to every benchmark: ours are plain words, the others skipped.
    std::vector<const char*> words;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-')
            words.push_back(argv[i]);
    const int rounds = words.empty() ? 7 : std::max(1, std::atoi(words[0]));
    // Another build's bench_startup, to compare two builds in turns within one run.
    std::vector<const char*> builds{argv[0]};
    if (words.size() > 1)
        builds.push_back(words[1]);

    QTemporaryDir small, large;
    writeCatalog(small.filePath(u"bdv.db"_s), 10);
    writeCatalog(large.filePath(u"bdv.db"_s), 100'000);
    const std::pair<const char*, std::string> starts[] = {{"bare", small.path().toStdString()},
                                                          {"program", small.path().toStdString()},
                                                          {"program", large.path().toStdString()},
                                                          {"program-small-pages", small.path().toStdString()},
                                                          {"bare-blank-page", small.path().toStdString()},
                                                          {"bare-large-pages", small.path().toStdString()}};
    const char* names[] = {"bare window",
                           "program, 3 x 10 rows",
                           "program, 3 x 100,000 rows",
                           "program 3x10, small pages",
                           "bare window, blank page",
                           "bare window, large pages"};
    // Each start's heap setting, for the bare window to compare it with.
    const bool largePages[] = {false, true, true, false, false, true};
    // The starts of the program, and this build's own references (an older build has neither).
    constexpr int blankPageKind = 4;
    const auto isProgram = [](int kind) { return kind >= 1 && kind <= 3; };
    constexpr int kinds = int(std::size(starts));
    std::map<std::pair<std::size_t, int>, std::vector<double>> times, complete, memory, pss, peak;
    std::map<std::pair<std::size_t, int>, int> rows;
    Sample warmUp;
    for (const char* build : builds) // the system's caches filled
        runChild(build, "program", large.path().toStdString(), warmUp);
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < kinds; ++i) {
            for (std::size_t b = 0; b < builds.size(); ++b) {
                if (b > 0 && i >= blankPageKind)
                    continue; // an older build knows no such start
                Sample sample;
                if (!runChild(builds[b], starts[i].first, starts[i].second, sample)) {
                    std::fprintf(stderr, "start %s of %s failed\n", names[i], builds[b]);
                    return 1;
                }
                times[{b, i}].push_back(sample.ms);
                complete[{b, i}].push_back(sample.completeMs);
                memory[{b, i}].push_back(sample.memoryMb);
                pss[{b, i}].push_back(sample.pssMb);
                peak[{b, i}].push_back(sample.peakMb);
                rows[{b, i}] = sample.rows;
            }
        }
    }
    for (std::size_t b = 0; b < builds.size(); ++b) {
        std::printf("%s\n", builds[b]);
        const double bare = median(times[{b, 0}]);
        for (int i = 0; i < kinds; ++i) {
            const auto& t = times[{b, i}];
            if (t.empty())
                continue;
            std::printf("  %-26s first list painted %7.1f ms (median of %d, %.1f-%.1f)  %.2f x bare  all "
                        "rows in %7.1f ms  "
                        "own memory %5.1f MB  rows shown %d\n",
                        names[i], median(t), rounds, *std::min_element(t.begin(), t.end()),
                        *std::max_element(t.begin(), t.end()), median(t) / bare, median(complete[{b, i}]),
                        median(memory[{b, i}]), rows[{b, i}]);
        }
        // Against the bare window with the same heap setting, and the memory of all the processes.
        // An older build's run has no bare window with large pages: this build's stands in for it.
        const double bareLarge = median(times[{times[{b, kinds - 1}].empty() ? 0 : b, kinds - 1}]);
        const double barePss = median(pss[{b, 0}]);
        const double barePeak = median(peak[{b, 0}]);
        // A bare window showing the blank page the program shows: what the engine's renderer holds
        // for a page it has laid out and run script in, which the bare window's never had.
        const double blankPss = median(pss[{0, blankPageKind}]);
        for (int i = 1; i < kinds - 1 && barePss > 0; ++i) {
            if (times[{b, i}].empty() || !isProgram(i))
                continue;
            const double sameSetting = largePages[i] ? bareLarge : bare;
            const double ratioSame = sameSetting > 0 ? median(times[{b, i}]) / sameSetting : 0;
            std::printf(
                "  %-26s %.2f x bare with the same heap setting (%s)  all processes %6.1f MB (%.3f x bare's "
                "%.1f MB, proportional set size, settled)  main process peak %6.1f MB (%+.1f over bare)\n",
                names[i], ratioSame, largePages[i] ? "large pages" : "small pages", median(pss[{b, i}]),
                median(pss[{b, i}]) / barePss, barePss, median(peak[{b, i}]),
                median(peak[{b, i}]) - barePeak);
            if (blankPss > 0)
                std::printf("  %-26s all processes %.2f x the bare window showing a blank page (%.1f MB)\n",
                            names[i], median(pss[{b, i}]) / blankPss, blankPss);
        }
        std::printf("  300,000 rows cost %.1f MB of own memory over 3 x 10 rows\n",
                    median(memory[{b, 2}]) - median(memory[{b, 1}]));
    }
    return 0;
}
