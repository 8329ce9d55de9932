#pragma once

#include <QWebEngineUrlRequestInterceptor>

// Embedded players that want to know where they are shown (some answer an error page to a
// request without a Referer): a frame or object that the player page itself opens is asked for
// over https with the program's own origin as its referrer. The player page is a local file, and the engine
// sends no referrer from one; what the frames ask for themselves keeps the engine's own.
class EmbedReferrer : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    static constexpr const char* origin = "https://org.kvelto.kvelto/";

    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};
