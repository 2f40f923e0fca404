#pragma once

#include <QString>
#include <QTextDocument>

namespace ostreva {

// A tool tip that shows `text` as typed. Qt guesses whether a tool tip is rich text, so text from
// a server, a module, a file or the user is handed over escaped, as a paragraph of its own.
inline QString plainToolTip(const QString& text) {
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace ostreva
