#pragma once

#include "services/code_validation.h"
#include "ui/widgets/theme.h"

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QPainter>

class QIcon;
class QLineEdit;
class QPushButton;

namespace ostreva::settingsparts {

// Pieces the battery configuration card is built from.

inline const QColor kGreen(0x43, 0xa0, 0x47);
inline const QColor kRed(0xe5, 0x39, 0x35);
inline const QColor kOrange(0xfb, 0x8c, 0x00);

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

// The modal "checking" dialog: it cannot be closed by the user, only by the card.
class ProgressDialog : public QDialog {
public:
    explicit ProgressDialog(QWidget* parent);
    void finish() {
        m_closing = true;
        done(QDialog::Accepted);
    }
    void reject() override {
        if (m_closing)
            QDialog::reject();
    }

private:
    bool m_closing = false;
};

// A line edit with a small button inside its right end.
QLineEdit* fieldWithButton(QWidget* parent, const QString& objectName, QPushButton*& button, const QString& buttonName);
// A label showing an icon at a fixed size.
QLabel* iconLabel(QWidget* parent, const QIcon& icon, int size);
// A green check mark followed by a text, and optional extra widgets at the right.
QWidget* statusRow(QWidget* parent, const QString& objectName, const QString& text, QWidget* extra = nullptr);
// Sets a style sheet only when it differs: setting one announces a style change.
void setSheet(QWidget* w, const QString& sheet);
// The red flat "Delete Battery" button with a bin icon.
QPushButton* deleteTextButton(QWidget* parent, const QString& objectName);
// A small italic note (its colour is set with the card's other grey notes).
QLabel* smallItalicNote(QWidget* parent, const QString& objectName, const QString& text);
// "Could not save settings: <reason>" on a red background. A step that saved may announce its
// own outcome right after; the failure is shown again after it, so it is the message that stays.
void showSaveFailure(QWidget* anchor, const QString& reason);
// The style of a card's text field, with the faint green fill while its value is saved.
QString fieldSheet(const ThemeColors& colors, bool saved);
// The style of the small button inside a text field.
QString fieldButtonSheet(const ThemeColors& colors);
// Scrolls the nearest scroll area so that `w`'s top edge reaches the top of the visible area.
void scrollToTop(QWidget* w, int durationMs);
// The dialog that reports a code check: green "correct", red "wrong" only when the server said
// so, orange "no connection" for every failure to get the server's verdict.
QDialog* validationResultDialog(QWidget* parent, CodeVerdict verdict);

} // namespace ostreva::settingsparts
