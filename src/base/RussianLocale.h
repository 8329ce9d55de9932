#pragma once

#include <QByteArray>
#include <QStringList>

class QCoreApplication;

// The program speaks Russian, and so do the parts of it that Qt and the web engine draw:
// file dialogs, context menus, key names, the engine's error pages and media controls.
namespace RussianLocale {

// What the views and the media reader ask sites for, so that they answer in Russian first.
inline const QByteArray acceptLanguage = QByteArrayLiteral("ru-RU,ru;q=0.9,en;q=0.8");

// Before the application object exists: the default locale and the web engine's language,
// which the engine reads once, when its first view is made.
void prepare();

// After the application object, before any window: Qt's Russian translations from Qt's own
// translations folder. A file that is not there is left out. Gives the files loaded.
QStringList loadQtTranslations(QCoreApplication& application);

} // namespace RussianLocale
