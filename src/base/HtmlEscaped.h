#pragma once

#include <QString>

// Text for an HTML attribute value or an element's content: the markup's own characters
// (& < > " ') become references, everything else stays as it is.
[[nodiscard]] QString htmlEscaped(const QString& text);
// The same text back: those five references become their characters again.
[[nodiscard]] QString htmlUnescaped(QString text);
