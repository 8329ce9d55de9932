#pragma once

#include <QString>

// What asking an address found.
struct CheckResult {
    enum class Kind {
        Ok,         // media came, or a playlist whose first entry gave media
        Timeout,    // no answer in time
        Http,       // an HTTP error status (in `status`)
        NotMedia,   // an answer, but a web page, JSON or text rather than a playlist or media
        NoHost,     // the name does not resolve
        Refused,    // nothing listens at the port
        Tls,        // the TLS handshake or the certificate failed
        NoAnswer,   // the connection ended without a usable answer (reset, closed, redirects without end)
        NotChecked, // not an http or https address (rtmp, udp …), or the check was cancelled first
    };
    Kind kind = Kind::NotChecked;
    int status = 0;
    // The failure was of a playlist's entry (a variant, a segment), not of the row's own address:
    // a live playlist may name a segment that is already gone, so it is never final.
    bool ofEntry = false;

    // "OK", "TIMEOUT", "HTTP 404", "NOT MEDIA", "NO HOST", "REFUSED", "TLS", "NO ANSWER",
    // "NOT CHECKED".
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool works() const { return kind == Kind::Ok; }
    [[nodiscard]] bool failed() const { return kind != Kind::Ok && kind != Kind::NotChecked; }
    // A failure that asking again later will not mend: the name does not exist, nothing listens,
    // or the server says the address is gone (404, 410). Busy or slow servers, refused
    // certificates and errors of the server's own are not final: they come and go.
    [[nodiscard]] bool isFinal() const;
    bool operator==(const CheckResult&) const = default;
};
