#pragma once

#include <QLabel>
#include <QPainter>

class QIcon;
class QLineEdit;
class QPushButton;

namespace ostreva::settingsparts {

// The small widgets the battery configuration card is built from.

// A label that ends in an ellipsis when its text does not fit; text() keeps the whole text.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr) : QLabel(parent) { setTextFormat(Qt::PlainText); }
    QSize minimumSizeHint() const override { return QSize(40, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
};

// A line edit with a small button inside its right end.
QLineEdit* fieldWithButton(QWidget* parent, const QString& objectName, QPushButton*& button,
                           const QString& buttonName);
// A label showing an icon at a fixed size.
QLabel* iconLabel(QWidget* parent, const QIcon& icon, int size);
// A green check mark followed by a text, and optional extra widgets at the right.
QWidget* statusRow(QWidget* parent, const QString& objectName, const QString& text, QWidget* extra = nullptr);
// The red flat "Delete Battery" button with a bin icon.
QPushButton* deleteTextButton(QWidget* parent, const QString& objectName);
// A small italic note (its colour is set with the card's other grey notes).
QLabel* smallItalicNote(QWidget* parent, const QString& objectName, const QString& text);
// Scrolls the nearest scroll area so that `w`'s top edge reaches the top of the visible area.
void scrollToTop(QWidget* w, int durationMs);

} // namespace ostreva::settingsparts
