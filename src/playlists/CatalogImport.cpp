#include "playlists/CatalogImport.h"

#include "catalog/CatalogSchema.h"
#include "catalog/CatalogSteps.h"
#include "catalog/Database.h"
#include "catalog/ItemFacts.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <memory>

using namespace Qt::StringLiterals;
using CatalogSteps::engine;
using CatalogSteps::fromColumn;

namespace {

// The length a text column is declared with ("TEXT(255)"), or -1 for no limit. The program
// reads a longer text cut to it, in UTF-16 units.
int declaredLength(const std::string& type) {
    static const QRegularExpression length(u"\\(\\s*(\\d+)\\s*\\)"_s);
    const auto match = length.match(QString::fromStdString(type));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

struct Limits {
    int title = -1;
    int address = -1;
};

Limits limitsOf(SQLite::Database& db, const ListTable& table) {
    Limits limits;
    bool found[2] = {false, false};
    SQLite::Statement columns(db, "SELECT name, type FROM pragma_table_info(?)");
    columns.bind(1, table.name);
    while (columns.executeStep()) {
        const std::string name = columns.getColumn(0).getString();
        if (name == table.title) {
            limits.title = declaredLength(columns.getColumn(1).getString());
            found[0] = true;
        } else if (name == table.address) {
            limits.address = declaredLength(columns.getColumn(1).getString());
            found[1] = true;
        }
    }
    if (!found[0] || !found[1])
        throw Failure(u"в каталоге нет таблицы %1 со столбцами %2 и %3"_s.arg(
            QString::fromLatin1(table.name), QString::fromLatin1(table.title),
            QString::fromLatin1(table.address)));
    return limits;
}

// The longest start of `text` that fits `limit` UTF-16 units and ends between two characters
// as a reader sees them (never inside a surrogate pair or before a combining mark).
QString cutAtCharacter(const QString& text, int limit) {
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype cut = 0;
    for (qsizetype at = boundaries.toNextBoundary(); at >= 0 && at <= limit; at = boundaries.toNextBoundary())
        cut = at;
    return text.left(cut);
}

} // namespace

CatalogImport::CatalogImport(Database& database, MediaKind kind) : m_database(database), m_kind(kind) {}

ImportResult CatalogImport::run(const QList<PlaylistSource>& playlists, ImportMode mode,
                                const CatalogFile::Progress& progress) {
    ImportResult result;
    QList<Entry> entries = read(playlists, result);
    check(entries, result);
    if (entries.isEmpty() || (mode == ImportMode::AllOrNothing && !result.errors.isEmpty()))
        return result;
    store(entries, progress, result);
    return result;
}

void CatalogImport::addOne(const PlaylistEntry& entry, const QString& origin) {
    QList<Entry> entries{{entry, origin}};
    ImportResult result;
    check(entries, result);
    if (!result.errors.isEmpty())
        throw Failure(result.errors.first().text);
    store(entries, {}, result);
}

QList<CatalogImport::Entry> CatalogImport::read(const QList<PlaylistSource>& playlists,
                                                ImportResult& result) const {
    QList<Entry> entries;
    for (const PlaylistSource& source : playlists) {
        Playlist list = PlaylistReader::read(source.bytes, source.base);
        if (m_kind == MediaKind::Tv)
            for (const QString& guide : list.guideAddresses)
                if (!result.guideAddresses.contains(guide))
                    result.guideAddresses.append(guide);
        for (const PlaylistProblem& problem : list.errors)
            result.errors.append({source.name, problem.line, problem.text});
        for (const PlaylistProblem& problem : list.warnings)
            result.warnings.append({source.name, problem.line, problem.text});
        for (PlaylistEntry& entry : list.entries) {
            // A video row is a web page's address, which the program reads with its own request.
            if (m_kind == MediaKind::Video && !entry.headers.isEmpty()) {
                result.warnings.append(
                    {source.name, entry.line,
                     u"Referer и User-Agent берутся только для ТВ и радио, у видео они пропущены"_s});
                entry.headers = {};
            }
            entries.append({std::move(entry), source.name});
        }
    }
    return entries;
}

// The row keeps the stream's address alone: the headers its list names go beside it (ItemFacts),
// so that they never cost a row its place in a column of fixed length.
QString CatalogImport::storedAddress(const PlaylistEntry& entry) const {
    return m_kind == MediaKind::Tv ? CatalogFile::tvFragment(entry.address, {}) : entry.address;
}

void CatalogImport::check(QList<Entry>& entries, ImportResult& result) {
    if (entries.isEmpty())
        return;
    const ListTable& table = CatalogSchema::catalogList(m_kind);
    const Limits limits = engine([&] { return limitsOf(m_database.handle(), table); });
    const QString column = QString::fromLatin1(table.address);
    // What is stored is made again while writing rather than kept: a list of 100,000
    // channels would otherwise be held twice.
    const auto tooLong = [&](const Entry& item) {
        const qsizetype length = storedAddress(item.entry).size();
        if (limits.address < 0 || length <= limits.address)
            return false;
        result.errors.append(
            {item.origin, item.entry.line,
             (m_kind == MediaKind::Tv
                  ? u"адрес слишком длинный: длина разметки плеера с ним %1, а столбец %2 вмещает не более %3"_s
                  : u"адрес слишком длинный: его длина %1, а столбец %2 вмещает не более %3"_s)
                 .arg(length)
                 .arg(column)
                 .arg(limits.address)});
        return true;
    };
    entries.removeIf(tooLong);
    for (auto& [entry, origin] : entries) {
        if (limits.title >= 0 && entry.title.size() > limits.title) {
            entry.title = cutAtCharacter(entry.title, limits.title);
            result.warnings.append(
                {origin, entry.line,
                 u"название сокращено до длины %1: «%2»"_s.arg(entry.title.size()).arg(entry.title)});
        }
    }
}

QSet<std::pair<QString, QString>> CatalogImport::presentRows(qsizetype expected) {
    // Rows already in the list, by title and address (for TV rows, the address inside the
    // fragment; a fragment of another shape cannot equal one of ours).
    const ListTable& table = CatalogSchema::catalogList(m_kind);
    QSet<std::pair<QString, QString>> present;
    present.reserve(expected);
    SQLite::Statement existing(m_database.handle(), "SELECT " + std::string(table.title) + ", " +
                                                        table.address + " FROM " + table.name);
    while (existing.executeStep()) {
        QString address = fromColumn(existing.getColumn(1));
        // Rows of older imports carry their headers in the row itself.
        if (m_kind == MediaKind::Tv) {
            const HeadedAddress inside = CatalogFile::streamOfTvFragment(address);
            address = inside.address.isEmpty() ? QChar(1) + address : inside.address;
        } else {
            address = HeadedAddress::split(address).address;
        }
        present.insert({fromColumn(existing.getColumn(0)), address});
    }
    return present;
}

void CatalogImport::store(const QList<Entry>& entries, const CatalogFile::Progress& progress,
                          ImportResult& result) {
    const ListTable& table = CatalogSchema::catalogList(m_kind);
    SQLite::Database& db = m_database.handle();
    engine([&] {
        QSet<std::pair<QString, QString>> present = presentRows(entries.size() * 2);
        SQLite::Transaction transaction(db);
        SQLite::Statement insert(db, "INSERT INTO " + std::string(table.name) + " (" + table.title + ", " +
                                         table.address + ") VALUES (?, ?)");
        const qsizetype total = entries.size();
        // What the lists say of their channels beyond title and address goes beside the rows,
        // in the same transaction; the facts' tables are made only when there is something.
        std::unique_ptr<ItemFacts::Writer> facts;
        const auto factsWriter = [&]() -> ItemFacts::Writer& {
            if (!facts)
                facts = std::make_unique<ItemFacts::Writer>(db);
            return *facts;
        };
        for (const QString& guide : result.guideAddresses)
            factsWriter().guideSource(guide);
        for (qsizetype i = 0; i < total; ++i) {
            const PlaylistEntry& entry = entries[i].entry;
            if (progress && i % 4096 == 0)
                progress(i, total);
            if (!entry.channel.isEmpty())
                factsWriter().channel(m_kind, entry.address, entry.channel);
            if (!entry.headers.isEmpty())
                factsWriter().streamHeaders(m_kind, entry.address, entry.headers);
            std::pair<QString, QString> pair{entry.title, entry.address};
            if (present.contains(pair)) {
                ++result.duplicates;
                continue;
            }
            present.insert(std::move(pair));
            const QByteArray title = entry.title.toUtf8();
            const QByteArray address = storedAddress(entry).toUtf8();
            insert.bindNoCopy(1, title.constData()); // both live until exec() has run
            insert.bindNoCopy(2, address.constData());
            insert.exec();
            insert.reset();
            ++result.added;
        }
        transaction.commit();
        if (progress)
            progress(total, total);
        return 0;
    });
}
