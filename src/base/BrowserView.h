#pragma once

#include <QString>
#include <functional>

// An embedded HTML view. navigate() hands over a target (a file path, an http
// address or "about:blank") and returns at once; loading happens inside the view.
// It throws Failure only when the view itself refuses the request.
class BrowserView {
public:
    virtual ~BrowserView() = default;
    virtual void navigate(const QString& target) = 0;
    // The catalog row whose page the next navigate() shows: its text (a station's address, a
    // TV fragment, a video page's address) is what the user chose to play, so a player view
    // may read media from the hosts it names even inside the user's own network. Nothing that
    // came from the network is passed here. Views that read nothing for their pages ignore it.
    // A station's row (a radio station's address) may be opened by the view at once, while its
    // page loads.
    enum class RowKind { Item, Station };
    virtual void setShownRow(const QString& rowText, RowKind kind) {
        (void)rowText;
        (void)kind;
    }
    // Shows a page the program made itself (no file is written for it): markup without script,
    // whose pictures are data: addresses. Views that cannot show one ignore it.
    virtual void showGenerated(const QString& html) { (void)html; }
    // A page the program made may link to the program itself: programLinkBase + WHAT. The user's
    // click on such a link (or Enter on it) hands WHAT to `onLink`, from the event loop; the link
    // goes nowhere. Links of that form on any other page do nothing. (An http address, since the
    // engine hands a scheme of its own to no one; the name can never resolve, .invalid being
    // reserved for that.) Views that show no generated pages ignore it.
    static constexpr QStringView programLinkBase = u"http://kvelto.invalid/";
    using ProgramLink = std::function<void(const QString& what)>;
    virtual void setOnProgramLink(const ProgramLink& onLink) { (void)onLink; }
};
