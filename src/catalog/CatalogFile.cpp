#include "catalog/CatalogFile.h"

#include "base/Failure.h"
#include "base/HtmlEscaped.h"
#include "base/PageSource.h"
#include "catalog/CatalogSchema.h"
#include "catalog/Database.h"
#include "catalog/ItemFacts.h"
#include "catalog/PlaylistWriter.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <array>

using namespace Qt::StringLiterals;

namespace {

const ListTable& tableOf(MediaKind kind) {
    return CatalogSchema::catalogList(kind);
}

const QRegularExpression& tvFragmentShape() {
    static const QRegularExpression shape(
        u"^<video controls autoplay src=\"([^\"]*)\"(?: data-referer=\"([^\"]*)\")?(?: data-user-agent=\"([^\"]*)\")?></video>$"_s);
    return shape;
}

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

QString fromColumn(const SQLite::Column& column) {
    return column.isNull() ? QString() : QString::fromUtf8(column.getText());
}

template <typename Step> auto engine(Step step) {
    try {
        return step();
    } catch (const SQLite::Exception& e) {
        throw Failure(QString::fromUtf8(e.what()));
    }
}

} // namespace

QString CatalogProblem::toString() const {
    return line > 0 ? u"%1:%2: %3"_s.arg(file).arg(line).arg(text) : u"%1: %2"_s.arg(file, text);
}

CatalogFile::CatalogFile(QString path) : m_path(std::move(path)) {}

CatalogFile::~CatalogFile() = default;

Database& CatalogFile::database() {
    if (!m_database) {
        auto database = std::make_unique<Database>(m_path);
        database->connect();
        m_database = std::move(database);
    }
    return *m_database;
}

void CatalogFile::create(const QString& path) {
    // Made empty and exclusively first, so that an existing catalog is never opened for writing.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw Failure(file.exists() ? u"файл уже есть, каталог не создан"_s
                                    : u"файл не создаётся: %1"_s.arg(file.errorString()));
    }
    file.close();
    try {
        Database database(path);
        database.connect();
        engine([&] {
            SQLite::Transaction transaction(database.handle());
            database.handle().exec(CatalogSchema::createStatements());
            transaction.commit();
            return 0;
        });
    } catch (const Failure&) {
        QFile::remove(path);
        throw;
    }
}

bool CatalogFile::isWebAddress(const QString& place) {
    return place.startsWith(u"http://"_s, Qt::CaseInsensitive) ||
           place.startsWith(u"https://"_s, Qt::CaseInsensitive);
}

ImportResult CatalogFile::importFiles(MediaKind kind, const QStringList& files, ImportMode mode,
                                      const Progress& progress, PageSource* web) {
    QList<PlaylistSource> playlists;
    QList<CatalogProblem> unreadable;
    for (const QString& name : files) {
        if (web && isWebAddress(name)) {
            try {
                FetchedFile list = web->fetchFile(name);
                playlists.append({name, std::move(list.bytes), QUrl(list.address)});
            } catch (const Failure& failure) {
                unreadable.append({name, 0, u"список не скачивается: %1"_s.arg(failure.message())});
            }
            continue;
        }
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            unreadable.append({name, 0, u"файл не читается: %1"_s.arg(file.errorString())});
        else
            playlists.append({name, file.readAll()});
    }
    if (!unreadable.isEmpty() && mode == ImportMode::AllOrNothing)
        return {0, 0, unreadable, {}, {}};
    ImportResult result = import(kind, playlists, mode, progress);
    result.errors = unreadable + result.errors;
    return result;
}

ImportResult CatalogFile::import(MediaKind kind, const QList<PlaylistSource>& playlists, ImportMode mode,
                                 const Progress& progress) {
    ImportResult result;
    QList<ImportEntry> entries = readPlaylists(kind, playlists, result);
    checkEntries(kind, entries, result);
    if (entries.isEmpty() || (mode == ImportMode::AllOrNothing && !result.errors.isEmpty()))
        return result;
    storeEntries(kind, entries, progress, result);
    return result;
}

QList<CatalogFile::ImportEntry>
CatalogFile::readPlaylists(MediaKind kind, const QList<PlaylistSource>& playlists, ImportResult& result) {
    QList<ImportEntry> entries;
    for (const PlaylistSource& source : playlists) {
        Playlist list = PlaylistReader::read(source.bytes, source.base);
        if (kind == MediaKind::Tv)
            for (const QString& guide : list.guideAddresses)
                if (!result.guideAddresses.contains(guide))
                    result.guideAddresses.append(guide);
        for (const PlaylistProblem& problem : list.errors)
            result.errors.append({source.name, problem.line, problem.text});
        for (const PlaylistProblem& problem : list.warnings)
            result.warnings.append({source.name, problem.line, problem.text});
        for (PlaylistEntry& entry : list.entries) {
            // A video row is a web page's address, which the program reads with its own request.
            if (kind == MediaKind::Video && !entry.headers.isEmpty()) {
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

QString CatalogFile::storedAddress(MediaKind kind, const PlaylistEntry& entry) {
    return kind == MediaKind::Tv ? tvFragment(entry.address, entry.headers) : rowKey(entry);
}

QString CatalogFile::rowKey(const PlaylistEntry& entry) {
    return HeadedAddress::join(entry.address, entry.headers);
}

void CatalogFile::checkEntries(MediaKind kind, QList<ImportEntry>& entries, ImportResult& result) {
    if (entries.isEmpty())
        return;
    const ListTable& table = tableOf(kind);
    const Limits limits = engine([&] { return limitsOf(database().handle(), table); });
    const QString column = QString::fromLatin1(table.address);
    // What is stored is made again while writing rather than kept: a list of 100,000
    // channels would otherwise be held twice.
    const auto tooLong = [&](const ImportEntry& item) {
        const qsizetype length = storedAddress(kind, item.entry).size();
        if (limits.address < 0 || length <= limits.address)
            return false;
        result.errors.append(
            {item.origin, item.entry.line,
             (kind == MediaKind::Tv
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

QSet<std::pair<QString, QString>> CatalogFile::presentRows(MediaKind kind, qsizetype expected) {
    // Rows already in the list, by title and address (for TV rows, the address inside the
    // fragment; a fragment of another shape cannot equal one of ours).
    const ListTable& table = tableOf(kind);
    QSet<std::pair<QString, QString>> present;
    present.reserve(expected);
    SQLite::Statement existing(database().handle(), "SELECT " + std::string(table.title) + ", " +
                                                        table.address + " FROM " + table.name);
    while (existing.executeStep()) {
        QString address = fromColumn(existing.getColumn(1));
        if (kind == MediaKind::Tv) {
            const HeadedAddress inside = streamOfTvFragment(address);
            address = inside.address.isEmpty() ? QChar(1) + address
                                               : HeadedAddress::join(inside.address, inside.headers);
        }
        present.insert({fromColumn(existing.getColumn(0)), address});
    }
    return present;
}

void CatalogFile::storeEntries(MediaKind kind, const QList<ImportEntry>& entries, const Progress& progress,
                               ImportResult& result) {
    const ListTable& table = tableOf(kind);
    SQLite::Database& db = database().handle();
    engine([&] {
        QSet<std::pair<QString, QString>> present = presentRows(kind, entries.size() * 2);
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
                factsWriter().channel(kind, kind == MediaKind::Tv ? entry.address : rowKey(entry),
                                      entry.channel);
            std::pair<QString, QString> pair{entry.title, rowKey(entry)};
            if (present.contains(pair)) {
                ++result.duplicates;
                continue;
            }
            present.insert(std::move(pair));
            const QByteArray title = entry.title.toUtf8();
            const QByteArray address = storedAddress(kind, entry).toUtf8();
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

bool CatalogFile::addStation(const QString& title, const QString& address, const QString& logo) {
    for (const CatalogRow& row : rows(MediaKind::Radio))
        if (HeadedAddress::split(row.address).address == address)
            return false;
    if (const QString why = PlaylistReader::whyNotPlayable(address); !why.isEmpty())
        throw Failure(why);
    // The same checks and the same writing as an import of a one-entry list.
    QList<ImportEntry> entries{{{title, address, {}, 0, {}}, m_path}};
    ImportResult result;
    checkEntries(MediaKind::Radio, entries, result);
    if (!result.errors.isEmpty())
        throw Failure(result.errors.first().text);
    storeEntries(MediaKind::Radio, entries, {}, result);
    ItemFacts(m_path).setLogo(MediaKind::Radio, address, logo);
    return true;
}

QList<CatalogRow> CatalogFile::rows(MediaKind kind) {
    const ListTable& table = tableOf(kind);
    SQLite::Database& db = database().handle();
    return engine([&] {
        QList<CatalogRow> rows;
        SQLite::Statement select(db, "SELECT " + std::string(table.title) + ", " + table.address + " FROM " +
                                         table.name);
        while (select.executeStep())
            rows.append({fromColumn(select.getColumn(0)), fromColumn(select.getColumn(1))});
        return rows;
    });
}

QByteArray CatalogFile::exportList(MediaKind kind, ListFormat format, QList<CatalogProblem>& warnings) {
    const QList<CatalogRow> all = rows(kind);
    PlaylistWriter playlist(format);
    for (qsizetype i = 0; i < all.size(); ++i) {
        const CatalogRow& row = all[i];
        const HeadedAddress address =
            kind == MediaKind::Tv ? streamOfTvFragment(row.address) : HeadedAddress::split(row.address);
        if (address.address.isEmpty()) {
            warnings.append(
                {m_path, static_cast<int>(i + 1),
                 kind == MediaKind::Tv
                     ? u"«%1»: плеер канала задан своей разметкой, а не адресом; запись пропущена"_s.arg(
                           row.title)
                     : u"«%1»: адреса нет, запись пропущена"_s.arg(row.title)});
            continue;
        }
        playlist.add(row.title, address.address, address.headers);
    }
    return playlist.text();
}

QString CatalogFile::schemaSql() {
    return QString::fromStdString(CatalogSchema::createStatements());
}

QString CatalogFile::tvFragment(const QString& address, const StreamHeaders& headers) {
    QString fragment = u"<video controls autoplay src=\""_s + address.toHtmlEscaped() + u'"';
    if (!headers.referer.isEmpty())
        fragment += u" data-referer=\""_s + headers.referer.toHtmlEscaped() + u'"';
    if (!headers.userAgent.isEmpty())
        fragment += u" data-user-agent=\""_s + headers.userAgent.toHtmlEscaped() + u'"';
    return fragment + u"></video>"_s;
}

HeadedAddress CatalogFile::streamOfTvFragment(const QString& fragment) {
    const auto match = tvFragmentShape().match(fragment.trimmed());
    if (!match.hasMatch())
        return {};
    return {htmlUnescaped(match.captured(1)),
            {htmlUnescaped(match.captured(2)), htmlUnescaped(match.captured(3))},
            {}};
}

int CatalogFile::removeRows(MediaKind kind, const QStringList& addresses) {
    const ListTable& table = tableOf(kind);
    SQLite::Database& db = database().handle();
    return engine([&] {
        SQLite::Transaction transaction(db);
        SQLite::Statement remove(db, "DELETE FROM " + std::string(table.name) + " WHERE " + table.address +
                                         " = ?");
        int removed = 0;
        for (const QString& address : addresses) {
            remove.bind(1, address.toStdString());
            removed += remove.exec();
            remove.reset();
        }
        transaction.commit();
        return removed;
    });
}
