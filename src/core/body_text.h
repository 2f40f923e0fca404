#pragma once

#include <QByteArray>
#include <QString>

namespace ostreva {

// A reply body as text. The charset named in Content-Type wins. Without one, a JSON media type
// (application/json or any "+json") is read as UTF-8, which JSON always is, and as Latin-1 only
// when its bytes are not valid UTF-8; every other body is read as Latin-1. An unknown charset
// name is read as Latin-1.
QString bodyText(const QByteArray& bytes, const QString& contentType);

} // namespace ostreva
