#include "base/RussianLocale.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace RussianLocale {

void prepare() {
    // Whatever the machine's own language (often none, "C"): the engine takes its pages'
    // language from the default locale, and so do Qt's dialogs their dates and sizes.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--lang="))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --lang=ru");
}

QStringList loadQtTranslations(QCoreApplication& application) {
    QStringList loaded;
    const QDir folder(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // qtbase: dialogs, menus, key names; qtwebengine: the view's own context menu.
    for (const QString& name : {u"qtbase_ru.qm"_s, u"qtwebengine_ru.qm"_s}) {
        auto* translator = new QTranslator(&application);
        if (translator->load(folder.filePath(name)) && QCoreApplication::installTranslator(translator)) {
            loaded << folder.filePath(name);
        } else {
            delete translator;
        }
    }
    return loaded;
}

} // namespace RussianLocale
