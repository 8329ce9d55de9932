#pragma once

#include "base/StreamHeaders.h"

#include <QWebEngineUrlRequestInterceptor>

// The headers the player view's own requests are sent with, where the engine would send the
// wrong ones or none:
// - Embedded players that want to know where they are shown (some answer an error page to a
//   request without a Referer): a frame or object that the player page itself opens is asked
//   for over https with the program's own origin as its referrer. The player page is a local
//   file, and the engine sends no referrer from one; what the frames ask for themselves keeps
//   the engine's own.
// - A stream whose catalog row names the Referer and User-Agent it wants gets them, whole, on the
//   requests to its own host alone (the player page's referrer policy lets them go whole), as
//   the program's media reader and stream relay send them.
// The engine calls the interceptor on the thread the view lives on.
class PlayerRequestHeaders : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    static constexpr const char* origin = "https://org.kvelto.kvelto/";

    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    // The stream of the page shown now (none for other pages).
    void setStream(const RowStream& stream) { m_stream = stream; }

private:
    RowStream m_stream;
};
