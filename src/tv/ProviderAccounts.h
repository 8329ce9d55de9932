#pragma once

#include "tv/XtreamAccount.h"

#include <QList>
#include <QString>
#include <functional>

class XtreamPanel;

// The provider accounts of a catalog and the rows they brought: the accounts (name, server,
// user, the panel's zone; never the password) and, beside the lists, which rows are whose and
// which stream of the panel each is (providerrows). An account's live streams go to the TV list
// grouped by category, its radio to the radio list, its films to the video list, each with its
// logo, guide id and archive as channel facts and the panel's User-Agent as its request
// header; its guide becomes a guide source.
class ProviderAccounts {
public:
    struct Stored {
        QString name;
        QString server;
        QString user;
        QString zone;
    };
    struct Counts {
        qint64 channels = 0;
        qint64 stations = 0;
        qint64 films = 0;
        // "Добавлено: каналов N, радиостанций M, фильмов K."
        [[nodiscard]] QString line() const;
    };
    // Rows stored so far of how many the panel has ("Загружено: N из M").
    using Progress = std::function<void(qint64 done, qint64 total)>;

    explicit ProviderAccounts(QString catalogPath);

    // The accounts, by name. Throws Failure when the catalog cannot be read.
    [[nodiscard]] QList<Stored> list() const;
    [[nodiscard]] std::optional<Stored> find(const QString& name) const;

    // Logs in and stores the account with its rows in one transaction. For an account stored
    // already (a refresh) its rows are replaced: the user's own rows stay, and favorites of its
    // streams that the panel still has follow them to their new rows (by stream id); the rest of
    // its favorites go with their rows. An account the panel calls expired or refuses is not
    // stored: Failure with the login's line. `fresh`: ask the panel, whatever the cache holds.
    Counts store(XtreamPanel& panel, bool fresh, const Progress& progress = {});
    // Removes the account, its rows, their favorites and its guide. False when there was none.
    bool remove(const QString& name);

    // Which form of archive address the panel of a TV stream's account answers to: none (the
    // stream is no account's), not known yet, the /timeshift/ path, or streaming/timeshift.php.
    enum class TimeshiftForm { None, Unknown, Path, Legacy };
    [[nodiscard]] TimeshiftForm timeshiftFormOf(const QString& stream) const;
    // Keeps the form for the stream's account; the older one turns its channels' archives to it.
    void setTimeshiftForm(const QString& stream, TimeshiftForm form);

private:
    QString m_path;
};
