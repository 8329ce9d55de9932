/*
 * Holds what the player plays and emits changed() only on a real difference, except startItem,
 * which always signals.
 */
#include "player/PlaybackState.h"

using namespace Qt::StringLiterals;

void PlaybackState::report(const QString& status) {
    // Any other text, empty included, counts as Stopped.
    const Status next = status == u"Playing"_s  ? Status::Playing
                        : status == u"Paused"_s ? Status::Paused
                                                : Status::Stopped;
    if (next == m_status)
        return;
    m_status = next;
    emit changed();
}

void PlaybackState::startItem(const QString& title, const QString& logo) {
    m_itemTitle = title;
    m_logo = logo;
    m_onAir.clear();
    // A new item stays stopped until the script reports its media playing.
    m_status = Status::Stopped;
    emit changed();
}

void PlaybackState::setOnAir(const QString& title) {
    if (title == m_onAir)
        return;
    m_onAir = title;
    emit changed();
}
