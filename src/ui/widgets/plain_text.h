#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>

namespace ostreva {

// A tool tip that shows `text` as typed. Qt guesses whether a tool tip is rich text, so text from
// a server, a module, a file or the user is handed over escaped, as a paragraph of its own.
inline QString plainToolTip(const QString& text) {
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

// A wrapping plain-text note, hidden until it has something to say.
inline QLabel* hiddenPlainNote(QWidget* parent, const QString& objectName) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->hide();
    return label;
}

} // namespace ostreva
