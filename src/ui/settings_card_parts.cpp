/*
 * Small building blocks for a settings card: a modal progress dialog, a line edit with a button in
 * it, icon and status rows, and two styling helpers. The factory functions parent what they create
 * to the widget passed in, so Qt's object tree frees it and the caller deletes nothing.
 */
#include "ui/settings_card_parts.h"

#include "ui/busy_spinner.h"
#include "ui/dialogs.h"
#include "ui/settings_icons.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostreva::settingsparts {

// CustomizeWindowHint with only the title hint leaves the window without a close button. That goes
// together with reject(), which ignores the Escape key until finish() has been called.
ProgressDialog::ProgressDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
        setObjectName(QStringLiteral("validationProgressDialog"));
        setWindowTitle(QStringLiteral("Validating"));
        setMinimumWidth(300);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(32, 24, 32, 24);
        auto* spinner = new BusySpinner(40, false, this);
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
        layout->addSpacing(20);
        auto* text = new QLabel(QStringLiteral("Connecting to server\nChecking code…"), this);
        text->setObjectName(QStringLiteral("dialogText"));
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
    }

// A line edit with a small button inside its right end.
QLineEdit* fieldWithButton(QWidget* parent, const QString& objectName, QPushButton*& button,
                           const QString& buttonName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setMinimumHeight(40);
    // The layout sits on the line edit itself, so the button stays at the right end when the field
    // is resized. The stretch takes up the free width to its left.
    auto* row = new QHBoxLayout(edit);
    row->setContentsMargins(0, 4, 4, 4);
    row->addStretch(1);
    // The caller's pointer is overwritten with the new button, which the line edit owns.
    button = new QPushButton(edit);
    button->setObjectName(buttonName);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumWidth(72);
    row->addWidget(button);
    // Keeps typed text from running under the button: 72 for its minimum width, 4 for the right
    // margin and 4 as a gap. Change it together with those values.
    edit->setTextMargins(0, 0, 80, 0);
    return edit;
}

QLabel* iconLabel(QWidget* parent, const QIcon& icon, int size) {
    auto* l = new QLabel(parent);
    l->setPixmap(icon.pixmap(size, size));
    // The fixed size stops a layout from stretching or squeezing the label around its pixmap.
    l->setFixedSize(size, size);
    return l;
}

// A green check mark followed by a text, and optional extra widgets at the right.
QWidget* statusRow(QWidget* parent, const QString& objectName, const QString& text, QWidget* extra) {
    auto* w = new QWidget(parent);
    w->setObjectName(objectName);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(iconLabel(w, settingsicons::check(kGreen), 18));
    auto* label = new QLabel(text, w);
    label->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(kGreen.name()));
    row->addWidget(label);
    row->addStretch(1);
    if (extra) {
        // The row takes ownership of the extra widget, which is destroyed with it from here on.
        extra->setParent(w);
        row->addWidget(extra);
    }
    return w;
}

// Sets a style sheet only when it differs: setting one announces a style change.
void setSheet(QWidget* w, const QString& sheet) {
    // A set without this test, made while handling a style change, would cause the next one and
    // loop.
    if (w->styleSheet() != sheet)
        w->setStyleSheet(sheet);
}

void showErrorSnackBar(QWidget* anchor, const QString& text) {
    showSnackBar(anchor, text, 4000);
    // The message label is looked up after the call, as a direct child of the window. Children are
    // listed in stacking order, so the last match is the topmost one when several are present. If
    // none is found, the message keeps its normal look.
    const auto snacks = anchor->window()->findChildren<QLabel*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
    if (!snacks.isEmpty())
        snacks.last()->setStyleSheet(QStringLiteral("QLabel#snackBar { background: #d32f2f; color: white; padding: 12px 16px;"
                                                    " border-radius: 6px; font-size: 14px; }"));
}

} // namespace ostreva::settingsparts
