#pragma once

#include <QByteArray>
#include <QString>

namespace ostreva {

// A reply body as text. The charset named in Content-Type wins. Without one, a JSON media type
// (application/json or any "+json") is read as UTF-8, which JSON always is, and as Latin-1 only
// when its bytes are not valid UTF-8; every other body is read as Latin-1. An unknown charset
// name is read as Latin-1.
QString bodyText(const QByteArray& bytes, const QString& contentType);

// How much of a reply body a log line shows.
inline constexpr qsizetype kLoggedBodyChars = 256;

// `text` as it may be shown or logged: unchanged when it has at most `maxChars` characters,
// otherwise its first `maxChars` - 1 characters and "…" (never splitting a surrogate pair), so
// the result never has more than `maxChars` characters. Outside text (replies, stored values)
// goes through this before a label or a log line takes it.
QString cutText(const QString& text, qsizetype maxChars);

} // namespace ostreva
