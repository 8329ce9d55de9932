// Search while typing: every keystroke runs the three catalog statements over 100,000 rows each and
// fetches every matching row. Compares our Unicode LIKE with SQLite's own ASCII-only LIKE.
#include "catalog/CatalogSchema.h"
#include "search/UnicodeText.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Each of the three tables gets this many rows, so every keystroke scans 300,000 titles.
constexpr int kRowsPerTable = 100'000;

// The three catalog lists of the schema.
const std::array<ListTable, 3> kTables{CatalogSchema::lists[0], CatalogSchema::lists[1],
                                       CatalogSchema::lists[2]};

// The typing sequence: a Russian word letter by letter, a Latin one, then the emptied box.
const std::vector<std::string> kKeystrokes{"н", "но", "нов", "ново", "новос", "r", "ro", "roc", "rock", ""};

// Capitalised and lower-case forms, Ё/ё and an all-capitals word are mixed in, so a
// case-insensitive match outside ASCII changes which rows are found; SQLite's built-in LIKE folds
// ASCII letters only, so "нов" does not match "Новости" there.
const std::vector<std::string> kRussianWords{
    "Новости",  "новый",  "Новогодний", "Москва",     "Россия",      "Первый",     "канал",
    "музыка",   "радио",  "фильм",      "Любовь",     "война",       "мир",        "дом",
    "История",  "жизнь",  "город",      "Ночь",       "день",        "время",      "Ёлки",
    "ёжик",     "Зимний", "летний",     "сказка",     "Приключения", "детектив",   "Комедия",
    "рок",      "Хиты",   "Европа",     "Шансон",     "Ретро",       "классика",   "Спорт",
    "культура", "Звезда", "юмор",       "Ностальгия", "дорожное",    "Серебряный", "дождь",
    "Эхо",      "Маяк",   "Вести",      "Культура",   "Мультфильмы", "кино",       "Отечественное",
    "Поезд",    "Брат",   "Солнце",     "Тишина",     "Весна",       "ОСЕНЬ",      "Новосибирск"};
// "Rock", "ROCK" and "Rocket" all contain "rock" once ASCII case is folded, so the Latin
// keystrokes match under both LIKEs.
const std::vector<std::string> kLatinWords{
    "Rock", "Radio",   "FM",     "News",   "Love", "City",   "Star",   "Dance",   "Jazz",  "Classic",
    "Hits", "Retro",   "Record", "Europa", "Plus", "Energy", "Relax",  "Chill",   "Gold",  "Metal",
    "Pop",  "Lounge",  "Deep",   "Night",  "Film", "Story",  "Home",   "Road",    "Music", "Rocket",
    "ROCK", "Maximum", "Nova",   "Sport",  "Kids", "Live",   "Online", "Channel", "Disco", "Trance"};

// Three connections to the same file, one per engine, because each needs its own "like" function;
// filled once by buildCatalog before any benchmark runs.
struct BenchCatalog {
    std::filesystem::path file;
    sqlite3* unicode = nullptr; // our LIKE installed
    sqlite3* builtin = nullptr; // SQLite's own LIKE
    sqlite3* floor = nullptr;   // a LIKE that never matches: the cost of the scan alone
};
BenchCatalog g_catalog;

// Throws with SQLite's message, or "?" when SQLite gave none, and frees that message first.
void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

// About 30% of titles are Latin, each made of 1 to 4 words from one list, and 40% get a year; e.g.
// a draw of 12 picks Latin, 2 words give "Rock FM", and a second draw of 25 adds " (1987)".
std::string makeTitle(std::mt19937& rng) {
    std::uniform_int_distribution<int> words(1, 4);
    std::uniform_int_distribution<int> percent(0, 99);
    const bool latin = percent(rng) < 30;
    const auto& list = latin ? kLatinWords : kRussianWords;
    std::uniform_int_distribution<std::size_t> pick(0, list.size() - 1);
    std::string title;
    for (int k = words(rng); k > 0; --k) {
        if (!title.empty())
            title += ' ';
        title += list[pick(rng)];
    }
    if (percent(rng) < 40)
        title += " (" + std::to_string(std::uniform_int_distribution<int>(1950, 2023)(rng)) + ")";
    return title;
}

// The address shape depends on the table name; any table other than bdtv and radiolist gets the
// film form.
std::string makeAddress(const ListTable& table, int n) {
    const std::string id = std::to_string(n);
    if (std::string(table.name) == "bdtv")
        return "<iframe src=\"http://tv.example.ru/embed/" + id +
               "\" width=\"640\" height=\"360\" frameborder=\"0\" allowfullscreen></iframe>";
    if (std::string(table.name) == "radiolist")
        return "http://stream.example.ru:8000/live" + id + ".mp3";
    return "http://kino.example.ru/film/" + id + ".html";
}

void openCatalog();

// The file name carries the process id, and any file left under that name is removed first; the
// whole fill runs in one transaction.
void buildCatalog() {
    g_catalog.file = std::filesystem::temp_directory_path() /
                     ("kvelto-bench-search-" + std::to_string(::getpid()) + ".db");
    std::filesystem::remove(g_catalog.file);
    sqlite3* db = nullptr;
    if (sqlite3_open(g_catalog.file.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot create the benchmark catalog");
    // A fixed seed gives every run the same rows, so the match counts stay comparable between runs
    // and engines.
    std::mt19937 rng(20240607);
    std::uniform_int_distribution<int> percent(0, 99);
    exec(db, "BEGIN");
    exec(db, CatalogSchema::createStatements().c_str());
    for (const ListTable& t : kTables) {
        sqlite3_stmt* insert = nullptr;
        const std::string sql =
            "INSERT INTO " + std::string(t.name) + "(" + t.title + ", " + t.address + ") VALUES (?, ?)";
        sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr);
        for (int n = 1; n <= kRowsPerTable; ++n) {
            const std::string title = makeTitle(rng);
            const std::string address = makeAddress(t, n);
            // About one title in a hundred is NULL; LIKE over NULL is not true, so those rows
            // never match, not even the empty keystroke.
            if (percent(rng) == 0)
                sqlite3_bind_null(insert, 1);
            else
                sqlite3_bind_text(insert, 1, title.c_str(), int(title.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, address.c_str(), int(address.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(insert) != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errmsg(db));
            // Reset lets the same prepared insert be stepped again; both parameters are bound
            // afresh for every row.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
    exec(db, "COMMIT");
    sqlite3_close(db);
    // Readers are opened only after the writer has committed and closed.
    openCatalog();
}

void openCatalog() {
    // NOMUTEX: each connection is used from the benchmark's single thread only.
    for (sqlite3** db : {&g_catalog.unicode, &g_catalog.builtin, &g_catalog.floor}) {
        if (sqlite3_open_v2(g_catalog.file.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the benchmark catalog");
        // The same connection settings as the program's own catalog connection.
        exec(*db, "PRAGMA cache_size = -65536");
    }
    // Only this connection gets the Unicode LIKE; "builtin" keeps SQLite's default, and "floor"
    // gets its own below.
    installUnicodeText(g_catalog.unicode);
    // The floor: a LIKE that matches nothing at no cost, leaving only the engine's own scan.
    sqlite3_create_function_v2(
        g_catalog.floor, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
        [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 0); }, nullptr, nullptr,
        nullptr);
}

// A fetched row, kept between keystrokes so that the strings keep their capacity.
struct Row {
    std::string key;
    std::string title;
    std::string address;
};

// A NULL column gives a null pointer and clears the string, so a NULL title is read as empty; the
// text is copied with its byte length.
void assign(std::string& to, sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text)
        to.assign(text, std::size_t(sqlite3_column_bytes(statement, column)));
    else
        to.clear();
}

// rows only grows; size counts the rows valid for the latest keystroke. E.g. 5,000 matches then
// 200 leave size 200 and 5,000 allocated rows whose strings keep their capacity.
struct Snapshot {
    std::vector<Row> rows;
    std::size_t size = 0;
};
std::array<Snapshot, 3> g_snapshots;

// One keystroke: the three search statements, each prepared, bound, run and read to the end.
std::size_t runKeystroke(sqlite3* db, const std::string& text) {
    std::size_t total = 0;
    for (std::size_t k = 0; k < kTables.size(); ++k) {
        // The statement is prepared anew on every keystroke, so its preparation is timed too; the
        // empty keystroke makes the pattern '%%', which matches every non-NULL title.
        const std::string sql = std::string("SELECT*\r\nFROM ") + kTables[k].name + "\r\nWHERE " +
                                kTables[k].title + " LIKE '%' || ? || '%'\r\n";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        // SQLITE_STATIC is enough because text outlives the statement, which is finalized before
        // this function returns.
        sqlite3_bind_text(statement, 1, text.data(), int(text.size()), SQLITE_STATIC);
        Snapshot& snapshot = g_snapshots[k];
        snapshot.size = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // A slot is added only when the row count passes every earlier keystroke's.
            if (snapshot.size == snapshot.rows.size())
                snapshot.rows.emplace_back();
            Row& row = snapshot.rows[snapshot.size++];
            assign(row.key, statement, 0);
            assign(row.title, statement, 1);
            assign(row.address, statement, 2);
        }
        sqlite3_finalize(statement);
        total += snapshot.size;
    }
    return total;
}

// rows keeps the last iteration's count; the catalog is never changed, so every iteration returns
// the same count.
void keystroke(benchmark::State& state, sqlite3* db, std::string text) {
    std::size_t rows = 0;
    for (auto _ : state)
        rows = runKeystroke(db, text);
    state.counters["rows"] = double(rows);
}

// The whole typing sequence per iteration; the counter is the median over every keystroke timed.
void typing(benchmark::State& state, sqlite3* db) {
    // Timings of all iterations are pooled: 15 iterations of 10 keystrokes give 150 samples.
    std::vector<double> samples;
    for (auto _ : state) {
        for (const std::string& text : kKeystrokes) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(runKeystroke(db, text));
            samples.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    // For an even count the median is the mean of the two middle values; with 150 samples that is
    // indices 74 and 75.
    state.counters["median_ms_per_key"] = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    state.counters["worst_ms_per_key"] = samples.back();
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The catalog must exist before registration, since the connections are captured as benchmark
    // arguments.
    buildCatalog();
    const std::pair<const char*, sqlite3*> engines[] = {
        {"unicode", g_catalog.unicode}, {"builtin", g_catalog.builtin}, {"floor", g_catalog.floor}};
    for (const auto& [engine, db] : engines) {
        for (std::size_t k = 0; k < kKeystrokes.size(); ++k) {
            // E.g. "keystroke/unicode/2:'нов'"; the keystroke is put into the name as it stands.
            const std::string name =
                std::string("keystroke/") + engine + "/" + std::to_string(k) + ":'" + kKeystrokes[k] + "'";
            // 5 iterations in each of 3 repetitions; only the mean, median and deviation across
            // the repetitions are reported.
            benchmark::RegisterBenchmark(name.c_str(), keystroke, db, kKeystrokes[k])
                ->Unit(benchmark::kMillisecond)
                ->Iterations(5)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
        }
        benchmark::RegisterBenchmark((std::string("typing/") + engine).c_str(), typing, db)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(15);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // All three connections are closed before the file is removed.
    sqlite3_close(g_catalog.unicode);
    sqlite3_close(g_catalog.builtin);
    sqlite3_close(g_catalog.floor);
    std::filesystem::remove(g_catalog.file);
    return 0;
}
