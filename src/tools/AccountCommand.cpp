/*
 * Runs the "account" subcommand: run() checks the action and its argument count, then dispatches
 * to add, refresh, remove or list over the catalog file. Passwords are kept apart, in a store
 * beside the config file. Any Failure thrown on the way is printed to err through withoutPasswords
 * and turned into the failed exit status.
 */
#include "tools/AccountCommand.h"

#include "base/Failure.h"
#include "tools/ToolOutput.h"
#include "tv/ProviderAccounts.h"
#include "tv/ProviderPasswords.h"
#include "tv/XtreamPanel.h"

#include <QIODevice>

using namespace Qt::StringLiterals;
using namespace ToolOutput;

namespace {

// The message goes through withoutPasswords before it is printed.
int refused(QIODevice& err, const QString& why) {
    say(err, withoutPasswords(why));
    return failed;
}

int add(const QString& catalogPath, const QStringList& words, const QString& configPath, QIODevice& in,
        QIODevice& out) {
    // words holds the name, the server text as pasted, and the user, in that order. An empty
    // parsed server is refused.
    const XtreamAccount::Pasted pasted = XtreamAccount::fromPasted(words[1]);
    if (pasted.server.isEmpty())
        throw Failure(u"«%1» — не адрес сервера"_s.arg(words[1]));
    // A duplicate name is refused before the password line is read.
    if (ProviderAccounts(catalogPath).find(words[0]))
        throw Failure(u"аккаунт «%1» уже есть; обновить: account refresh"_s.arg(words[0]));
    // Reads one line from standard input, at most 4096 bytes, trimmed so the newline and
    // surrounding spaces are dropped.
    const QString password = QString::fromUtf8(in.readLine(4096)).trimmed();
    XtreamPanel panel({words[0], pasted.server, words[2], password}, XtreamPanel::setupFrom(configPath));
    // The catalog is written first, and the password is stored only once that succeeds. If store()
    // throws, no password is saved.
    const ProviderAccounts::Counts counts = ProviderAccounts(catalogPath).store(panel, false);
    ProviderPasswords::besideConfig(configPath).store(words[0], password);
    say(out, counts.line());
    return done;
}

int refresh(const QString& catalogPath, const QString& name, const QString& configPath, QIODevice& out) {
    // Refresh reuses the server and user stored in the catalog. Only the password comes from the
    // store beside the config.
    const std::optional<ProviderAccounts::Stored> stored = ProviderAccounts(catalogPath).find(name);
    if (!stored)
        throw Failure(u"аккаунта «%1» нет"_s.arg(name));
    const QString password = ProviderPasswords::besideConfig(configPath).find(name);
    if (password.isEmpty())
        throw Failure(u"пароль аккаунта «%1» не найден"_s.arg(name));
    XtreamPanel panel({name, stored->server, stored->user, password}, XtreamPanel::setupFrom(configPath));
    say(out, ProviderAccounts(catalogPath).store(panel, true).line());
    return done;
}

} // namespace

QString AccountCommand::usage() {
    return u"  kvelto-catalog [--db ФАЙЛ] account add НАЗВАНИЕ СЕРВЕР ПОЛЬЗОВАТЕЛЬ  (пароль со стандартного "
           u"ввода)\n"
           u"  kvelto-catalog [--db ФАЙЛ] account list|refresh НАЗВАНИЕ|remove НАЗВАНИЕ\n"_s;
}

int AccountCommand::run(const QString& catalogPath, const QStringList& words, const QString& configPath,
                        QIODevice& in, QIODevice& out, QIODevice& err) {
    const QString action = words.value(0);
    const QStringList rest = words.mid(1);
    // Argument counts: add takes 3, list 0, refresh and remove 1 each, and -1 marks an unknown
    // action. For example, "refresh a b" has 2 arguments against the 1 wanted and gets the usage
    // message.
    const qsizetype wanted = action == u"add"_s                                ? 3
                             : action == u"list"_s                             ? 0
                             : action == u"refresh"_s || action == u"remove"_s ? 1
                                                                               : -1;
    if (wanted < 0 || rest.size() != wanted)
        return usageError(err,
                          u"account: add НАЗВАНИЕ СЕРВЕР ПОЛЬЗОВАТЕЛЬ, list, refresh НАЗВАНИЕ или remove "
                          u"НАЗВАНИЕ"_s);
    // Only Failure is caught here. Any other exception leaves run().
    try {
        if (action == u"add"_s)
            return add(catalogPath, rest, configPath, in, out);
        if (action == u"refresh"_s)
            return refresh(catalogPath, rest[0], configPath, out);
        if (action == u"remove"_s) {
            // An unknown name is refused without touching the passwords. The password is removed
            // only after the catalog entry.
            if (!ProviderAccounts(catalogPath).remove(rest[0]))
                return refused(err, u"аккаунта «%1» нет"_s.arg(rest[0]));
            ProviderPasswords::besideConfig(configPath).remove(rest[0]);
            return done;
        }
        // List prints one tab-separated line per account: name, server and user, never a password.
        for (const ProviderAccounts::Stored& account : ProviderAccounts(catalogPath).list())
            say(out, account.name + u'\t' + account.server + u'\t' + account.user);
        return done;
    } catch (const Failure& failure) {
        return refused(err, failure.message());
    }
}
