#include "catalog/CatalogSearch.h"

#include "base/Failure.h"
#include "search/CaseFolding.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <exception>
#include <future>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A longer text may exceed the engine's LIKE pattern limit, which only the statement can report.
constexpr qsizetype longestTextInMemory = 1000;

// The folded search text when memory can answer for the statement: no wildcard, no NUL (the
// statement would cut the pattern there), no U+FFFD (the engine and our fold may read a malformed
// title's bytes as a different number of them).
std::optional<std::string> foldedPlainText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > longestTextInMemory || utf8.contains('%') || utf8.contains('_') ||
        utf8.contains('\0') || text.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    std::string folded(3 * std::size_t(utf8.size()), '\0');
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.constData());
    folded.resize(std::size_t(foldUtf8(bytes, int(utf8.size()), folded.data()) - folded.data()));
    return folded;
}

// work(0), work(1) and work(2) at once, each on a thread of its own, and their results in that order.
// The main thread only waits: its heap grows page by page, a fault each, where the threads' heaps
// have room left from reading the lists (the first search's list done on the main thread took
// five times as long as the others, nearly all of it in faults).
template <typename Work> auto forEachListAtOnce(const Work& work) {
    using Result = decltype(work(std::size_t(0)));
    std::array<std::future<Result>, 3> running;
    for (std::size_t i = 0; i < 3; ++i)
        running[i] = std::async(std::launch::async, work, i);
    return std::array<Result, 3>{running[0].get(), running[1].get(), running[2].get()};
}

} // namespace

CatalogSearch::CatalogSearch(Database& database, const std::array<Query*, 3>& lists)
    : m_database(database), m_lists(lists) {}

QStringList CatalogSearch::statement(const Query& query) {
    // The typed text travels as a parameter: a quote in it is just a character.
    return {u"SELECT*"_s, u"FROM "_s + query.table(),
            u"WHERE "_s + query.fields().title + u" LIKE '%' || ? || '%'"_s};
}

void CatalogSearch::forget() {
    m_bases = {};
    m_basesVersion.reset();
}

void CatalogSearch::run(const QString& text) {
    Query& videos = *m_lists[0];
    if (!m_database.isOpen()) {
        // Nothing to run on: the video list meets the connection's failure.
        forget();
        videos.setSql(statement(videos), {text});
        videos.open();
    }
    for (size_t i = 0; i < 3; ++i)
        m_statements[i] = statement(*m_lists[i]);

    const std::optional<std::string> needle = m_inMemory ? foldedPlainText(text) : std::nullopt;
    const std::optional<Database::FileVersion> version = needle ? m_database.fileVersion() : std::nullopt;
    if (!version || version != m_basesVersion)
        forget();
    if (version && !m_basesVersion && takeBasesFromLists(*version))
        m_basesVersion = version;
    if (m_basesVersion)
        answerFromMemory(text, *needle);
    else
        runStatements(text, needle, version);
}

bool CatalogSearch::takeBasesFromLists(const Database::FileVersion& version) {
    for (const Query* list : m_lists) {
        if (!list->holdsWholeTableAt(version))
            return false;
    }
    // The statement with the empty text reads the same rows in the same order (a scan of the
    // table), less those without a title, which no search keeps. The lists are only read while
    // their titles are folded; each closes when its rows are taken, as a search closes them
    // before it shows its result.
    auto folded = forEachListAtOnce([this](size_t i) { return m_lists[i]->takeFoldedTitles(); });
    if (!folded[0] || !folded[1] || !folded[2])
        return false;
    for (size_t i = 0; i < 3; ++i)
        m_bases[i] = Base{m_lists[i]->takeRows(), std::move(*folded[i])};
    return true;
}

void CatalogSearch::answerFromMemory(const QString& text, const std::string& needle) {
    auto matched =
        forEachListAtOnce([&](size_t i) { return m_bases[i]->all.matching(m_bases[i]->folded, needle); });
    for (size_t i = 0; i < 3; ++i) {
        m_lists[i]->setSql(m_statements[i], {text});
        m_lists[i]->apply(std::move(matched[i]));
    }
}

void CatalogSearch::runStatements(const QString& text, const std::optional<std::string>& needle,
                                  const std::optional<Database::FileVersion>& version) {
    std::array<sqlite3*, 3> connections{};
    try {
        connections = {m_database.worker(0).getHandle(), m_database.worker(1).getHandle(),
                       m_database.handle().getHandle()};
    } catch (const Failure&) {
        // The extra connections only run the statements at once; one that cannot be opened
        // refuses the search where a single connection would have: at the video list, which
        // closes, while the later lists stay as they are.
        forget();
        m_lists[0]->setSql(m_statements[0], {text});
        throw;
    }
    // The three statements run at once, each on its own connection, and all of them end before
    // any list changes. Then the results are shown in the order video, online TV, radio, and the
    // first refusal stops there, just as if the statements had run one after another. When memory
    // may answer the next texts, each list is read whole (the empty text) and filtered here.
    const auto fetch = [&](size_t i) {
        if (!version)
            return m_lists[i]->fetch(connections[i], m_statements[i], {text});
        Base base;
        base.all = m_lists[i]->fetch(connections[i], m_statements[i], {QString()}, &base.folded);
        Query::Snapshot shown = base.all.matching(base.folded, *needle);
        m_bases[i] = std::move(base);
        return shown;
    };
    std::future<Query::Snapshot> video = std::async(std::launch::async, fetch, 0);
    std::future<Query::Snapshot> tv = std::async(std::launch::async, fetch, 1);
    std::promise<Query::Snapshot> radioResult;
    try {
        radioResult.set_value(fetch(2));
    } catch (...) {
        radioResult.set_exception(std::current_exception());
    }
    std::future<Query::Snapshot> radio = radioResult.get_future();
    std::future<Query::Snapshot>* const results[] = {&video, &tv, &radio};
    for (auto* result : results)
        result->wait();
    if (version && m_bases[0] && m_bases[1] && m_bases[2])
        m_basesVersion = version;
    else
        m_bases = {};
    for (size_t i = 0; i < 3; ++i) {
        m_lists[i]->setSql(m_statements[i], {text});
        m_lists[i]->apply(results[i]->get());
    }
}
