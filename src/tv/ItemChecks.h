#pragma once

#include "base/MediaKind.h"
#include "tv/CheckResult.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// The last check of each catalog row: its result ("OK", "HTTP 404" …, see CheckResult) and when
// it was made. Kept in a table of its own beside the six lists (itemchecks), keyed by the kind
// and the row's address as stored, made when the first result is stored: the lists stay exactly
// as they are, and a catalog without the table (an old file) simply knows of no checks.
class ItemChecks {
public:
    struct Checked {
        QString address; // the row's address as stored (for TV its fragment)
        CheckResult result;
    };
    struct Last {
        QString result;
        QDateTime checkedAt; // to the second, UTC
    };

    explicit ItemChecks(QString catalogPath);

    // Keeps each row's result with the time `at`, in place of what an earlier check found.
    // Rows that could not be checked (NotChecked) keep their earlier result. Throws Failure when
    // the catalog cannot be written.
    void store(MediaKind kind, const QList<Checked>& checked, const QDateTime& at);
    // The last check of the row at address; nothing when it was never checked or the catalog
    // cannot be read.
    [[nodiscard]] std::optional<Last> lastCheck(MediaKind kind, const QString& address) const;

private:
    QString m_path;
};
