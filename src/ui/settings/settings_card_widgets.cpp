/*
 * Builds the small widgets of a settings card and scrolls a widget into view. Each builder creates
 * its widget under the given parent, which owns it, sets an object name where one is passed in,
 * and leaves signals and later restyling to the caller. Nothing is kept between calls; only
 * scrollToTop has an effect that goes on after it returns.
 */
#include "ui/settings/settings_card_widgets.h"

#include "ui/settings/settings_card_style.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/text_size.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace ostreva::settingsparts {

// A line edit with a small button inside its right end.
QLineEdit* fieldWithButton(QWidget* parent, const QString& objectName, QPushButton*& button,
                           const QString& buttonName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setMinimumHeight(40);
    // A layout on the line edit itself holds the button at the right end through every resize.
    auto* row = new QHBoxLayout(edit);
    row->setContentsMargins(0, 4, 4, 4);
    row->addStretch(1);
    button = new QPushButton(edit);
    button->setObjectName(buttonName);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumWidth(72);
    row->addWidget(button);
    // Reserves 80 px for the button: at least 72 for its width, 4 for the layout's right margin
    // and 4 as a gap. These numbers have to change together.
    edit->setTextMargins(0, 0, 80, 0);
    return edit;
}

QLabel* iconLabel(QWidget* parent, const QIcon& icon, int size) {
    auto* l = new QLabel(parent);
    l->setPixmap(icon.pixmap(size, size));
    // Holds the space at size by size even if the icon supplies a smaller pixmap.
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
    row->addStretch(1);
    // Without `extra` the row simply ends in the stretch. With it, the row becomes the owner.
    if (extra) {
        extra->setParent(w);
        row->addWidget(extra);
    }
    return w;
}

QPushButton* deleteTextButton(QWidget* parent, const QString& objectName) {
    auto* b = new QPushButton(icons::bin(kRed), QStringLiteral("Delete Battery"), parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // The hover and focus fill repeats kRed in decimal, 229,57,53, so it does not follow a change
    // of the constant.
    b->setStyleSheet(
        QStringLiteral(
            "QPushButton { color: %1; border: none; padding: 6px 8px; }"
            "QPushButton:hover, QPushButton:focus { background: rgba(229,57,53,0.10); border-radius: 6px; }")
            .arg(kRed.name()));
    return b;
}

QLabel* smallItalicNote(QWidget* parent, const QString& objectName, const QString& text) {
    auto* note = new QLabel(text, parent);
    note->setObjectName(objectName);
    // Starts from the label's own font, so the family stays and only slant and size change.
    QFont f = note->font();
    f.setItalic(true);
    f = scaledFont(f, 0.9);
    note->setFont(f);
    return note;
}

void scrollToTop(QWidget* w, int durationMs) {
    QScrollArea* area = nullptr;
    // Climbs from the parent and stops at the first scroll area, so with nested areas only the
    // innermost one moves. Without one, the call does nothing.
    for (QWidget* p = w->parentWidget(); p && !area; p = p->parentWidget())
        area = qobject_cast<QScrollArea*>(p);
    if (!area || !area->widget())
        return;
    QScrollBar* bar = area->verticalScrollBar();
    // Bounded to what the bar can reach: with a maximum of 600, a widget at 900 leads to 600 and
    // does not arrive at the top. The position comes from the current geometry, so layout changes
    // should be in effect before the call.
    const int target = qBound(bar->minimum(), w->mapTo(area->widget(), QPoint(0, 0)).y(), bar->maximum());
    // Owned by the bar, so it cannot outlive its target; it normally deletes itself when it stops.
    auto* anim = new QPropertyAnimation(bar, "value", bar);
    anim->setDuration(durationMs);
    anim->setEasingCurve(QEasingCurve::InOutCubic);
    anim->setStartValue(bar->value());
    anim->setEndValue(target);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace ostreva::settingsparts
