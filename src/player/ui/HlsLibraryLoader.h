#pragma once

#include <QObject>
#include <QString>

class QWebEnginePage;

// Puts hls.js into the player view's isolated world when a page of ours first meets an HLS
// stream, rather than into every page: its 620 KB were parsed at the start of each document,
// about:blank and radio pages included. Offered on the player view's web channel, which only
// our script's world has; what it evaluates is the program's own copy of the library, never
// anything the page names.
class HlsLibraryLoader : public QObject {
    Q_OBJECT
public:
    explicit HlsLibraryLoader(QWebEnginePage& page, QObject* parent = nullptr);

    // Evaluates hls.js in the isolated world of the page shown now. Our script finds the class
    // as its world's __kveltoHls once that has run (the evaluation and the channel's answer
    // travel apart).
    Q_INVOKABLE void load();

private:
    QWebEnginePage& m_page;
    QString m_script; // read when first asked for
};
