#include "player/ui/HlsLibraryLoader.h"

#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineScript>

using namespace Qt::StringLiterals;

HlsLibraryLoader::HlsLibraryLoader(QWebEnginePage& page, QObject* parent) : QObject(parent), m_page(page) {}

void HlsLibraryLoader::load() {
    if (m_script.isEmpty()) {
        QFile library(u":/hlsjs/hls.min.js"_s);
        if (!library.open(QIODevice::ReadOnly))
            return;
        // The library's module wrappers are hidden, and its class leaves the global it puts
        // itself in for a name of ours.
        m_script = u"globalThis.__kveltoHls = (function () {\nvar exports, module, define;\n"_s +
                   QString::fromUtf8(library.readAll()) +
                   u"\nconst library = globalThis.Hls;\ndelete globalThis.Hls;\nreturn library;\n})();\n"_s;
    }
    m_page.runJavaScript(m_script, QWebEngineScript::ApplicationWorld);
}
