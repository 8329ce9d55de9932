#pragma once

#include <QByteArray>

// Whether an answer is something the player reads (a playlist, a media stream or segment)
// rather than a web page, a document or data of another program, told by its first bytes
// and, where they say nothing, by its declared type.
namespace MediaAnswer {

// How many first bytes the check wants (fewer when the answer is shorter).
inline constexpr qsizetype headBytes = 512;

[[nodiscard]] bool isPlayable(const QByteArray& head, const QByteArray& contentType);

} // namespace MediaAnswer
