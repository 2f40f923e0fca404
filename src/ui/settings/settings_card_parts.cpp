/*
 * Builds the pieces of a settings card: fields with a button inside, status rows, notes, style
 * sheets and the two dialogs of a code check. The builders return widgets owned by the parent
 * passed in and, apart from the result dialog's OK button, leave the connecting of signals to the
 * caller. ProgressDialog stands for the time a check runs, and validationResultDialog then turns
 * the verdict into an icon and a sentence. Two helpers act beyond their own call: showSaveFailure
 * looks again on the next event loop turn, and scrollToTop leaves an animation running.
 */
#include "ui/settings/settings_card_parts.h"

#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/icons.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace ostreva::settingsparts {

// CustomizeWindowHint drops the default window buttons, so only a title is asked for. Escape still
// leads to reject(), which does nothing until finish() has set m_closing; whoever opens the dialog
// must therefore call finish() on every outcome, or it stays open.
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
    // The layout sits on the line edit itself, so the button follows the field's right end when
    // the field is resized. The stretch takes up the rest of the width.
    auto* row = new QHBoxLayout(edit);
    row->setContentsMargins(0, 4, 4, 4);
    row->addStretch(1);
    // `button` is an out parameter: whatever it pointed to before is overwritten, and the new
    // button belongs to the field.
    button = new QPushButton(edit);
    button->setObjectName(buttonName);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumWidth(72);
    row->addWidget(button);
    // Keeps typed text from running under the button: 72 px minimum width plus the 4 px right
    // margin make 76, which leaves a gap of 4. A wider button needs a larger margin here.
    edit->setTextMargins(0, 0, 80, 0);
    return edit;
}

QLabel* iconLabel(QWidget* parent, const QIcon& icon, int size) {
    auto* l = new QLabel(parent);
    l->setPixmap(icon.pixmap(size, size));
    // An icon may yield a smaller pixmap than asked for; the fixed size keeps the space the same,
    // so neighbouring texts stay aligned.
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
    row->addWidget(iconLabel(w, icons::check(kGreen), 18));
    auto* label = new QLabel(text, w);
    label->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(kGreen.name()));
    row->addWidget(label);
    // The stretch keeps the mark and the text at the left and pushes `extra` to the right end.
    row->addStretch(1);
    if (extra) {
        // From here on the row owns `extra` and deletes it along with itself.
        extra->setParent(w);
        row->addWidget(extra);
    }
    return w;
}

// Sets a style sheet only when it differs: setting one announces a style change.
void setSheet(QWidget* w, const QString& sheet) {
    // The comparison is on the text alone. It also lets a handler of style changes call this
    // without setting off itself again, as long as it builds the same sheet for the same theme.
    if (w->styleSheet() != sheet)
        w->setStyleSheet(sheet);
}

void showSaveFailure(QWidget* anchor, const QString& reason) {
    const QString text = QStringLiteral("Could not save settings: ") + reason;
    showSnackBar(anchor, text, SnackTone::Error);
    // The delayed step holds on to the window, not the anchor, since the anchor may be gone by
    // then. As the timer's context, the window also cancels the step if it is destroyed first.
    QWidget* window = anchor->window();
    // A delay of 0 runs once control is back in the event loop, after messages the caller shows in
    // the same turn. If one of them replaced the failure, the texts differ and the failure is
    // shown again; if not, nothing is repeated.
    QTimer::singleShot(0, window, [window, text] {
        if (shownSnackBarText(window) != text)
            showSnackBar(window, text, SnackTone::Error);
    });
}

QPushButton* deleteTextButton(QWidget* parent, const QString& objectName) {
    auto* b = new QPushButton(icons::bin(kRed), QStringLiteral("Delete Battery"), parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // The hover fill rgba(229,57,53) is kRed, 0xe5 0x39 0x35, written out in decimal with 10 %
    // opacity. A change to kRed has to be made here too.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 6px 8px; }"
                                    "QPushButton:hover, QPushButton:focus { background: rgba(229,57,53,0.10); border-radius: 6px; }")
                         .arg(kRed.name()));
    return b;
}

QLabel* smallItalicNote(QWidget* parent, const QString& objectName, const QString& text) {
    auto* note = new QLabel(text, parent);
    note->setObjectName(objectName);
    QFont f = note->font();
    f.setItalic(true);
    // Scales the size the label already has, so a 10 pt font gives a 9 pt note and a larger
    // default keeps the proportion.
    f.setPointSizeF(f.pointSizeF() * 0.9);
    note->setFont(f);
    return note;
}

// `saved` changes the fill only; border, text and focus colours stay the same, so the field does
// not otherwise change when its value is stored.
QString fieldSheet(const ThemeColors& c, bool saved) {
    const QString border = c.dark ? QStringLiteral("#3a3a3a") : QStringLiteral("#c4c4c4");
    const QString base = c.dark ? QStringLiteral("#2a2a2a") : QStringLiteral("#ffffff");
    const QString green = c.dark ? QStringLiteral("#1f2a20") : QStringLiteral("#f6fbf6"); // green at 5 %
    return QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: 6px 10px; color: %3; }"
                          "QLineEdit:focus { border: 2px solid %4; }"
                          "QLineEdit:disabled { color: %5; }")
        .arg(saved ? green : base, border, c.text.name(), c.primary.name(), c.subtleText.name());
}

// The arguments go in by number, not by place in the text: %5, the text colour, comes second in
// the sheet but last in the list.
QString fieldButtonSheet(const ThemeColors& c) {
    return QStringLiteral("QPushButton { background: %1; color: %5; border: none; border-radius: 6px; padding: 4px 10px; font-weight: 600; }"
                          "QPushButton:disabled { background: %2; color: %3; }"
                          "QPushButton:focus { border: 2px solid %4; }")
        .arg(c.primary.name(), c.dark ? QStringLiteral("#3a3a3a") : QStringLiteral("#e0e0e0"), c.subtleText.name(),
             c.dark ? QStringLiteral("#ffffff") : QStringLiteral("#0d47a1"), c.onPrimary.name());
}

void scrollToTop(QWidget* w, int durationMs) {
    QScrollArea* area = nullptr;
    // The search starts at the parent, so a `w` that is itself a scroll area moves the one around
    // it.
    for (QWidget* p = w->parentWidget(); p && !area; p = p->parentWidget())
        area = qobject_cast<QScrollArea*>(p);
    if (!area || !area->widget())
        return;
    QScrollBar* bar = area->verticalScrollBar();
    // The position is measured within the scrolled content, so it does not depend on how far the
    // area is scrolled now. With a range of 0 to 600, a widget at 250 gives 250, while one at 900
    // gives 600: near the end of the content, `w` stops below the top edge.
    const int target = qBound(bar->minimum(), w->mapTo(area->widget(), QPoint(0, 0)).y(), bar->maximum());
    auto* anim = new QPropertyAnimation(bar, "value", bar);
    anim->setDuration(durationMs);
    anim->setEasingCurve(QEasingCurve::InOutCubic);
    anim->setStartValue(bar->value());
    anim->setEndValue(target);
    // The animation deletes itself at the end; as a child of the bar it also goes away if the bar
    // is destroyed midway.
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Returns the dialog without showing it. Closing does not delete it, so it lives until the caller
// or its parent does so.
QDialog* validationResultDialog(QWidget* parent, CodeVerdict verdict) {
    QIcon icon;
    QString text;
    // There is no default branch: a new verdict needs its own case, or the dialog comes up with
    // neither icon nor text.
    switch (verdict) {
    case CodeVerdict::valid:
        icon = icons::checkCircle(kGreen);
        text = QStringLiteral("Code is correct.");
        break;
    case CodeVerdict::invalid:
        icon = icons::cancelCircle(kRed);
        text = QStringLiteral("Code is wrong, please consult supplier.");
        break;
    case CodeVerdict::noAnswer:
        icon = icons::warning(kOrange);
        text = QStringLiteral("No connection to server. Check internet or code.");
        break;
    }
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("validationResultDialog"));
    dialog->setWindowTitle(QStringLiteral("Code validation"));
    dialog->setMinimumWidth(360);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(32, 24, 32, 16);
    layout->addWidget(iconLabel(dialog, icon, 48), 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    auto* label = new QLabel(text, dialog);
    label->setObjectName(QStringLiteral("dialogText"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("dialogAccept"));
    // As the default button, OK also answers to the Enter key.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addSpacing(8);
    layout->addWidget(ok, 0, Qt::AlignRight);
    return dialog;
}

} // namespace ostreva::settingsparts
