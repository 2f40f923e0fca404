#pragma once

#include <QString>

namespace ostreva::devicecode {

// Most characters a device code holds.
inline constexpr qsizetype maxChars = 64;

// Whether `code` can be a module's identification code: 1 to maxChars characters, each an
// ASCII letter or digit, "-", "_" or ".". Codes name modules in addresses, stored records,
// file names and on screen; nothing else (controls, line breaks, direction marks, "/", "&",
// "#", spaces) can be part of one.
bool isDeviceCode(const QString& code);

// `text` as it may stand in a message: control and formatting characters (a line break, NUL,
// a right-to-left override) written as "<U+XXXX>", cut to `maxShown` characters with "…".
QString shown(const QString& text, qsizetype maxShown = 40);

} // namespace ostreva::devicecode
