#include "catalog/CatalogFile.h"

#include "base/Failure.h"
#include "base/HtmlEscaped.h"
#include "base/PageSource.h"
#include "catalog/CatalogImport.h"
#include "catalog/CatalogSchema.h"
#include "catalog/CatalogSteps.h"
#include "catalog/Database.h"
#include "catalog/ItemFacts.h"
#include "catalog/PlaylistWriter.h"

#include <QFile>
#include <QRegularExpression>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

using namespace Qt::StringLiterals;
using CatalogSteps::engine;
using CatalogSteps::fromColumn;

namespace {

const ListTable& tableOf(MediaKind kind) {
    return CatalogSchema::catalogList(kind);
}

const QRegularExpression& tvFragmentShape() {
    static const QRegularExpression shape(
        u"^<video controls autoplay src=\"([^\"]*)\"(?: data-referer=\"([^\"]*)\")?(?: data-user-agent=\"([^\"]*)\")?></video>$"_s);
    return shape;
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
    return CatalogImport(database(), kind).run(playlists, mode, progress);
}

bool CatalogFile::addStation(const QString& title, const QString& address, const QString& logo) {
    for (const CatalogRow& row : rows(MediaKind::Radio))
        if (HeadedAddress::split(row.address).address == address)
            return false;
    if (const QString why = PlaylistReader::whyNotPlayable(address); !why.isEmpty())
        throw Failure(why);
    // The same checks and the same writing as an import of a one-entry list.
    CatalogImport(database(), MediaKind::Radio).addOne({title, address, {}, 0, {}}, m_path);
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
    const QHash<QString, StreamHeaders> kept = ItemFacts(m_path).allHeaders(kind);
    for (qsizetype i = 0; i < all.size(); ++i) {
        const CatalogRow& row = all[i];
        // The headers a list named go back into the list, from beside the row where they are kept.
        const QString played = ItemFacts::withHeaders(
            kind, row.address, [&](const QString& stream) { return kept.value(stream); });
        const HeadedAddress address =
            kind == MediaKind::Tv ? streamOfTvFragment(played) : HeadedAddress::split(played);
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
