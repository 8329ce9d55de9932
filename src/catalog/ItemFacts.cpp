#include "catalog/ItemFacts.h"

#include "base/Failure.h"
#include "catalog/Database.h"

#include <QUrl>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

using namespace Qt::StringLiterals;

namespace {

std::string kindName(MediaKind kind) {
    return kind == MediaKind::Video ? "video" : kind == MediaKind::Tv ? "tv" : "radio";
}

bool isWebAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return text.size() <= 2048 && url.isValid() &&
           (url.scheme() == u"http"_s || url.scheme() == u"https"_s) && !url.host().isEmpty();
}

} // namespace

ItemFacts::ItemFacts(QString catalogPath) : m_path(std::move(catalogPath)) {}

void ItemFacts::setLogo(MediaKind kind, const QString& address, const QString& logo) {
    if (!isWebAddress(logo))
        return;
    Database database(m_path);
    database.connect();
    try {
        SQLite::Database& db = database.handle();
        db.exec("CREATE TABLE IF NOT EXISTS itemfacts (kind TEXT NOT NULL, address TEXT NOT NULL, "
                "logo TEXT(2048), PRIMARY KEY (kind, address))");
        SQLite::Statement store(db, "INSERT INTO itemfacts (kind, address, logo) VALUES (?, ?, ?) "
                                    "ON CONFLICT (kind, address) DO UPDATE SET logo = excluded.logo");
        store.bind(1, kindName(kind));
        store.bind(2, address.toStdString());
        store.bind(3, logo.toStdString());
        store.exec();
    } catch (const SQLite::Exception& e) {
        throw Failure(QString::fromUtf8(e.what()));
    }
}

QString ItemFacts::logoOf(MediaKind kind, const QString& address) const {
    try {
        Database database(m_path);
        const std::unique_ptr<SQLite::Database> db = database.reader();
        if (!db->tableExists("itemfacts"))
            return {};
        SQLite::Statement find(*db, "SELECT logo FROM itemfacts WHERE kind = ? AND address = ?");
        find.bind(1, kindName(kind));
        find.bind(2, address.toStdString());
        if (!find.executeStep() || find.getColumn(0).isNull())
            return {};
        const QString logo = QString::fromUtf8(find.getColumn(0).getText());
        return isWebAddress(logo) ? logo : QString();
    } catch (const SQLite::Exception&) {
        return {};
    } catch (const Failure&) {
        return {};
    }
}
