/*
 * Gathers what the format readers find into the Playlist the collector was made with: problems go
 * straight into its error and warning lists, guide addresses are kept once each, and every entry
 * goes through entry(). There the '|' tail is split off the address, a relative address is
 * resolved against the base, and the result is checked by PlaylistReader::whyNotPlayable before it
 * is kept.
 */
#include "playlists/PlaylistCollector.h"

using namespace Qt::StringLiterals;

void PlaylistCollector::guide(const QString& address) {
    // An empty address, or one already listed, adds nothing, so a header that names the same guide
    // twice lists it once.
    if (!address.isEmpty() && !m_list.guideAddresses.contains(address))
        m_list.guideAddresses.append(address);
}

void PlaylistCollector::entry(const QString& title, const QString& text, int line, StreamHeaders headers,
                              const ChannelAttributes& channel) {
    HeadedAddress headed = HeadedAddress::split(text);
    for (const QString& key : headed.ignoredKeys)
        warning(
            line,
            u"«%1» после «|» не поддерживается и пропущено; берутся только Referer и User-Agent"_s.arg(key));
    QString address = headed.address;
    // Resolution needs a valid base. An address holding a backslash is left as written and meets
    // whyNotPlayable unchanged.
    if (m_base.isValid() && QUrl(address).isRelative() && !address.contains(u'\\'))
        address = m_base.resolved(QUrl(address)).toString();
    if (const QString why = PlaylistReader::whyNotPlayable(address); !why.isEmpty()) {
        error(line, why);
        return;
    }
    // Each header from the '|' tail replaces only its own counterpart from the directives; the
    // other one is kept.
    if (!headed.headers.referer.isEmpty())
        headers.referer = headed.headers.referer;
    if (!headed.headers.userAgent.isEmpty())
        headers.userAgent = headed.headers.userAgent;
    // A list that names no title may still name the channel for its guide.
    const QString shown = !title.isEmpty()               ? title
                          : !channel.guideName.isEmpty() ? channel.guideName
                                                         : address;
    m_list.entries.append({shown, address, headers, line, channel});
}
