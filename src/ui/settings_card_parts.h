#pragma once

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
    using QLabel::QLabel;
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
// A transient message on a red background.
void showErrorSnackBar(QWidget* anchor, const QString& text);

} // namespace ostreva::settingsparts
