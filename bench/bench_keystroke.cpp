// One keystroke in the search box as the user sees it: the three catalog queries re-run over
// 100,000 rows each, their snapshots refilled and the three lists repainted.
#include "BenchTitles.h"
#include "base/Dialogs.h"
#include "base/LargeHeapPages.h"
#include "catalog/Catalog.h"
#include "catalog/CatalogSchema.h"
#include "catalog/ui/GridBinding.h"
#include "support/FormWidgets.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Qt::StringLiterals;

namespace {

constexpr int rowsPerList = 100'000;
const QStringList keystrokes{u"н"_s, u"но"_s, u"нов"_s, u"ново"_s, u"новос"_s,
                             u"r"_s, u"ro"_s, u"roc"_s, u"rock"_s, u""_s};

struct NoDialogs : Dialogs {
    void message(const QString&) override {}
    bool question(const QString&) override { return false; }
    bool questionDefaultNo(const QString&) override { return false; }
    void error(const QString&) override {}
    void information(const QString&) override {}
    void information(const QString&, const QString&) override {}
    QStringList chooseFiles(const QString&, const QString&) override { return {}; }
    QString askText(const QString&, const QString&) override { return {}; }
};

// rowsPerList rows in each of the three lists, one title in a hundred NULL.
void fillCatalog(const QString& path, bool createTables = true) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Transaction transaction(db);
    std::mt19937 rng(7);
    const auto& tables = CatalogSchema::lists;
    if (createTables)
        db.exec(CatalogSchema::createStatements());
    for (int list = 0; list < 3; ++list) {
        SQLite::Statement insert(db, std::string("INSERT INTO ") + tables.at(list).name + " (" +
                                         tables.at(list).title + ", " + tables.at(list).address +
                                         ") VALUES (?, ?)");
        for (int n = 0; n < rowsPerList; ++n) {
            if (rng() % 100 == 0)
                insert.bind(1);
            else
                insert.bind(1, benchTitle(rng).toStdString());
            insert.bind(2, "http://example.ru/item/" + std::to_string(n));
            insert.exec();
            insert.reset();
        }
    }
    transaction.commit();
}

struct Fixture {
    QTemporaryDir dir;
    NoDialogs dialogs;
    std::unique_ptr<Catalog> data;
    std::unique_ptr<QWidget> window;

    Fixture() {
        const QString path = dir.filePath(u"bdv.db"_s);
        fillCatalog(path);
        data = std::make_unique<Catalog>(path);
        window = std::make_unique<QWidget>();
        window->resize(600, 400);
        int x = 0;
        for (Query* query : {&data->videos, &data->channels, &data->stations}) {
            auto* grid = new QTableView(window.get());
            grid->setGeometry(x, 0, 192, 385);
            x += 200;
            bindGrid(grid, *query);
        }
        data->open(dialogs);
        window->show();
        QCoreApplication::processEvents();
    }
};

Fixture* fixture = nullptr;

// range(0): the text's place in the typing sequence; range(1): 1 answers from memory, 0 runs the
// statements every time (as every search did before), so both are measured in one run.
void keystroke(benchmark::State& state) {
    const QString text = keystrokes[int(state.range(0))];
    state.SetLabel(text.isEmpty() ? std::string("(empty)") : text.toStdString());
    fixture->data->setSearchInMemory(state.range(1) != 0);
    fixture->data->search(text); // the lists read once after the switch
    for (auto _ : state) {
        fixture->data->search(text);
        fixture->window->repaint(); // paint the three refilled lists now, as the next frame would
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = fixture->data->videos.recordCount() + fixture->data->channels.recordCount() +
                             fixture->data->stations.recordCount();
}
// The same without painting: the statements (or the memory) and the snapshots alone.
void keystrokeQueriesOnly(benchmark::State& state) {
    const QString text = keystrokes[int(state.range(0))];
    fixture->data->setSearchInMemory(state.range(1) != 0);
    fixture->data->search(text);
    for (auto _ : state)
        fixture->data->search(text);
}
BENCHMARK(keystrokeQueriesOnly)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

BENCHMARK(keystroke)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Collects the median of every keystroke with the grids, to sum up the typing sequence.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name != "median" || run.run_name.function_name != "keystroke")
                continue;
            // args "i/m": the text's place and the mode
            const std::string& args = run.run_name.args;
            const int place = std::stoi(args);
            const int memory = std::stoi(args.substr(args.find('/') + 1));
            medians[memory][place] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<int, std::map<int, double>> medians;
};

double medianOf(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The keys a user types into the main window's search box, each timed from the key to the three
// lists painted: the first key after start, typing, and emptying the box (select all, Backspace).
struct WindowKey {
    QString label;
    std::function<void(QLineEdit*)> press;
};
const std::vector<WindowKey>& windowKeys() {
    // A key event carrying its character, as a keyboard of the character's layout sends it.
    static const auto typed = [](QChar c) {
        return WindowKey{QString(c), [c](QLineEdit* box) {
                             QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                             QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier,
                                               QString(c));
                             QApplication::sendEvent(box, &press);
                             QApplication::sendEvent(box, &release);
                         }};
    };
    static const WindowKey emptying{u"(emptied)"_s, [](QLineEdit* box) {
                                        box->selectAll();
                                        QTest::keyClick(box, Qt::Key_Backspace);
                                    }};
    static const std::vector<WindowKey> keys{typed(u'н'), typed(u'о'), typed(u'в'), typed(u'о'), emptying,
                                             typed(u'r'), typed(u'o'), typed(u'c'), typed(u'k'), emptying};
    return keys;
}

// Runs the typing sequence `rounds` times over a freshly started main window (the first key is the
// first after start); returns each key's milliseconds in order.
std::vector<double> typeIntoMainWindow(int rounds) {
    MainWindowFixture app(TempCatalog::schemaSql());
    fillCatalog(app.db.path(), false);
    app.start();
    const MainWindowWidgets ui(app.window);
    // The window as the user first sees it: painted, the lists' rest read after that.
    app.window->repaint();
    QElapsedTimer settle;
    settle.start();
    while (!app.catalog->listsComplete() && settle.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        for (const WindowKey& key : windowKeys()) {
            QElapsedTimer timer;
            timer.start();
            key.press(ui.FindEdit);
            for (QTableView* grid : {ui.sDBGrid1, ui.sDBGrid2, ui.sDBGrid3})
                grid->viewport()->repaint();
            QCoreApplication::processEvents();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    return times;
}

// The first key after start in a process of its own: this executable started again with
// --first-key, which starts the main window, types the first key and prints its milliseconds.
// In this process the benchmarks above have searched hundreds of times before any window starts.
double firstKeyInNewProcess() {
    int out[2];
    if (pipe(out) != 0)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string arguments[] = {"/proc/self/exe", "--first-key"};
    char* childArgv[] = {arguments[0].data(), arguments[1].data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, childArgv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return 0;
    }
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    double ms = 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::sscanf(text.c_str(), "%lf", &ms) == 1 ? ms
                                                                                                       : 0;
}

// The same typing through the main window: the median and the worst key, and the first key after
// each start and the emptied box on their own.
void reportWindowTyping() {
    constexpr int starts = 3; // the report names three
    constexpr int rounds = 5;
    std::vector<double> newProcesses;
    for (int start = 0; start < starts; ++start)
        newProcesses.push_back(firstKeyInNewProcess());
    std::vector<double> all;
    std::vector<double> firsts;
    std::vector<double> emptied;
    for (int start = 0; start < starts; ++start) {
        const std::vector<double> times = typeIntoMainWindow(rounds);
        firsts.push_back(times.front());
        for (std::size_t i = 0; i < times.size(); ++i) {
            all.push_back(times[i]);
            if (windowKeys()[i % windowKeys().size()].label.startsWith(u'('))
                emptied.push_back(times[i]);
        }
    }
    std::printf("main window, %d rows per list: key to grid median %.2f ms, worst %.2f ms; first key after "
                "start %.2f ms in a new process (median of %d: %.2f, %.2f, %.2f), %.2f, %.2f and %.2f after "
                "starts in this process once the benchmarks ran; emptied box median %.2f ms (worst %.2f)\n",
                rowsPerList, medianOf(all), *std::max_element(all.begin(), all.end()), medianOf(newProcesses),
                starts, newProcesses[0], newProcesses[1], newProcesses[2], firsts[0], firsts[1], firsts[2],
                medianOf(emptied), *std::max_element(emptied.begin(), emptied.end()));
}

} // namespace

int main(int argc, char** argv) {
    // The heap as the program's main() sets it up (KVELTO_SMALL_PAGES=1: as the system's).
    if (qEnvironmentVariableIsEmpty("KVELTO_SMALL_PAGES"))
        LargeHeapPages::enable();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--first-key") == 0) {
        std::printf("%.3f\n", typeIntoMainWindow(1).front());
        return 0;
    }
    Fixture f;
    fixture = &f;
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [memory, byPlace] : reporter.medians) {
        std::vector<double> typing;
        double emptied = 0;
        for (const auto& [place, median] : byPlace) {
            if (keystrokes[place].isEmpty())
                emptied = median;
            else
                typing.push_back(median);
        }
        std::printf("%s: keystroke median %.2f ms over the typing sequence, emptied box %.2f ms\n",
                    memory ? "from memory" : "statements", medianOf(typing), emptied);
    }
    if (!qEnvironmentVariableIsSet("KVELTO_BENCH_NO_WINDOW"))
        reportWindowTyping();
    // Whether all that typing leaves the heap grown: resident memory now and at its peak.
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:") || line.startsWith("VmHWM:"))
                std::printf("%s  ", line.simplified().constData());
        std::printf("after the typing\n");
    }
    benchmark::Shutdown();
    fixture = nullptr;
    return 0;
}
