/*
 * Works on a catalog file through a Database of its own, opened at first use. It creates a new
 * file with the schema's six tables, reads a list's title and address pairs, and deletes rows by
 * address within one transaction; every engine call goes through CatalogSteps::engine. A TV
 * address is stored as a <video> fragment written by tvFragment(). streamOfTvFragment() reads it
 * back, and its pattern accepts only the exact shape tvFragment() writes.
 */
#include "catalog/CatalogFile.h"

#include "base/Failure.h"
#include "base/FileReason.h"
#include "base/HtmlEscaped.h"
#include "catalog/CatalogSchema.h"
#include "catalog/CatalogSteps.h"
#include "catalog/Database.h"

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
    // The pattern is built once; the attributes must come in tvFragment()'s order and spacing, and
    // the optional ones may be absent.
    static const QRegularExpression shape(
        u"^<video controls autoplay src=\"([^\"]*)\"(?: data-referer=\"([^\"]*)\")?(?: data-user-agent=\"([^\"]*)\")?></video>$"_s);
    return shape;
}

} // namespace

CatalogFile::CatalogFile(QString path) : m_path(std::move(path)) {}

CatalogFile::~CatalogFile() = default;

Database& CatalogFile::database() {
    // m_database is set only after connect() succeeds, so a failed connection is tried again on
    // the next call.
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
    // NewOnly fails if the file exists, so an existing catalog is never truncated.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw Failure(file.exists() ? u"файл уже есть, каталог не создан"_s
                                    : u"файл не создаётся: %1"_s.arg(fileReason(file, FileUse::write)));
    }
    // The file is closed before the engine opens it by path.
    file.close();
    try {
        Database database(path);
        database.connect();
        engine([&] {
            // All six tables are made in one transaction.
            SQLite::Transaction transaction(database.handle());
            database.handle().exec(CatalogSchema::createStatements());
            transaction.commit();
            return 0;
        });
    } catch (const Failure&) {
        // The file made above is deleted before the failure is passed on.
        QFile::remove(path);
        throw;
    }
}

QList<CatalogRow> CatalogFile::rows(MediaKind kind) {
    const ListTable& table = tableOf(kind);
    SQLite::Database& db = database().handle();
    return engine([&] {
        QList<CatalogRow> rows;
        // Table and column names come only from CatalogSchema; there is no ORDER BY, so rows come
        // in the engine's order.
        SQLite::Statement select(db, "SELECT " + std::string(table.title) + ", " + table.address + " FROM " +
                                         table.name);
        while (select.executeStep())
            rows.append({fromColumn(select.getColumn(0)), fromColumn(select.getColumn(1))});
        return rows;
    });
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
    // Attributes that are absent capture as empty, which gives empty headers.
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
        // One prepared statement serves every address; reset() after each exec() lets the next
        // bind take effect.
        SQLite::Statement remove(db, "DELETE FROM " + std::string(table.name) + " WHERE " + table.address +
                                         " = ?");
        int removed = 0;
        for (const QString& address : addresses) {
            remove.bind(1, address.toStdString());
            // exec() returns the rows this deletion removed, so a repeated address adds 0.
            removed += remove.exec();
            remove.reset();
        }
        // Every deletion is committed together; an exception before this line leaves the
        // transaction uncommitted, and SQLiteCpp rolls it back.
        transaction.commit();
        return removed;
    });
}
