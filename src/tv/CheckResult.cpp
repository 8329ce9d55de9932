/*
 * Gives a check result its short label and tells whether its failure is lasting. NotChecked, and
 * any value the switch does not match, fall through to one label.
 */
#include "tv/CheckResult.h"

using namespace Qt::StringLiterals;

QString CheckResult::text() const {
    switch (kind) {
    case Kind::Ok:
        return u"OK"_s;
    case Kind::Timeout:
        return u"TIMEOUT"_s;
    case Kind::Http:
        return u"HTTP %1"_s.arg(status);
    case Kind::NotMedia:
        return u"NOT MEDIA"_s;
    case Kind::NoHost:
        return u"NO HOST"_s;
    case Kind::Refused:
        return u"REFUSED"_s;
    case Kind::Tls:
        return u"TLS"_s;
    case Kind::NoAnswer:
        return u"NO ANSWER"_s;
    case Kind::NotChecked:
        break;
    }
    return u"NOT CHECKED"_s;
}

// ofEntry is tested first, so an HTTP 404 of a segment stays worth asking again, while the same
// status of the row's own address is final.
bool CheckResult::isFinal() const {
    return !ofEntry && (kind == Kind::NoHost || kind == Kind::Refused ||
                        (kind == Kind::Http && (status == 404 || status == 410)));
}
