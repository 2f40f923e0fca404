/*
 * Builds one card from a RuleCardView that is read once, in the constructor, and not kept, so
 * showing changed rule data takes a new card. Clicks on the switch and the two buttons go straight
 * out as the card's own signals. Colours are kept apart from the building: applyColours() runs at
 * the end of the constructor and again on a palette change, and touches colours and icons but no
 * text.
 */
#include "ui/alerts/rule_card.h"

#include "ui/widgets/icons.h"
#include "ui/widgets/settings_switch.h"
#include "ui/widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostreva {

namespace {

// The button shows no text, so the tool tip doubles as its accessible name. It is returned without
// an icon, which applyColours() sets because the icon's colour depends on the theme.
QToolButton* iconButton(QWidget* parent, const QString& toolTip, const QString& name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(toolTip);
    b->setAccessibleName(toolTip);
    b->setIconSize(QSize(22, 22));
    b->setFixedSize(38, 38);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

RuleCard::RuleCard(const RuleCardView& view, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("ruleCard"));
    m_frame = buildCardFrame(this, QString());
    m_frame.layout->setContentsMargins(10, 10, 8, 10);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_frame.layout->addLayout(row);

    m_switch = new SettingsSwitch(this);
    m_switch->setObjectName(QStringLiteral("ruleSwitch"));
    m_switch->setAccessibleName(QStringLiteral("Rule active"));
    // Set before the connect below, so that the stored state put in here is not reported as a
    // user's toggle.
    m_switch->setChecked(view.isActive);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    connect(m_switch, &SettingsSwitch::toggled, this, &RuleCard::activeToggled);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    m_title = new QLabel(view.title, this);
    // Plain text on this and the labels below makes markup in a rule's text appear as typed
    // instead of being rendered.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("ruleTitle"));
    QFont tf = m_title->font();
    tf.setBold(true);
    // Slightly larger than the normal font: 10 pt becomes 10.5 pt.
    tf.setPointSizeF(tf.pointSizeF() * 1.05);
    m_title->setFont(tf);
    m_title->setWordWrap(true);
    lines->addWidget(m_title);
    m_sensor = new QLabel(view.sensorLine, this);
    m_sensor->setTextFormat(Qt::PlainText);
    m_sensor->setObjectName(QStringLiteral("ruleSensorLine"));
    m_sensor->setWordWrap(true);
    lines->addWidget(m_sensor);
    m_message = new QLabel(view.message, this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setObjectName(QStringLiteral("ruleMessage"));
    m_message->setWordWrap(true);
    QFont mf = m_message->font();
    mf.setItalic(true);
    m_message->setFont(mf);
    lines->addWidget(m_message);
    // A hidden label takes no room in the layout, so a rule without a message leaves no blank
    // line.
    m_message->setVisible(!view.message.isEmpty());
    m_recurrence = new QLabel(view.recurrence, this);
    m_recurrence->setTextFormat(Qt::PlainText);
    m_recurrence->setObjectName(QStringLiteral("ruleRecurrence"));
    lines->addWidget(m_recurrence);
    // With stretch 1 the text lines take all spare width; the switch, mark and buttons keep
    // theirs.
    row->addLayout(lines, 1);

    if (view.sendEmail) {
        m_emailIcon = new QLabel(this);
        m_emailIcon->setObjectName(QStringLiteral("ruleEmailIcon"));
        m_emailIcon->setToolTip(QStringLiteral("E-mail"));
        m_emailIcon->setFixedSize(24, 24);
        row->addWidget(m_emailIcon, 0, Qt::AlignVCenter);
    }
    m_edit = iconButton(this, QStringLiteral("Edit"), QStringLiteral("ruleEdit"));
    m_delete = iconButton(this, QStringLiteral("Delete"), QStringLiteral("ruleDelete"));
    row->addWidget(m_edit, 0, Qt::AlignVCenter);
    row->addWidget(m_delete, 0, Qt::AlignVCenter);
    connect(m_edit, &QToolButton::clicked, this, &RuleCard::editClicked);
    connect(m_delete, &QToolButton::clicked, this, &RuleCard::deleteClicked);
    // Has to stay last, as it uses the labels and buttons created above.
    applyColours();
}

// Style sheets and icons hold fixed colours that do not follow the palette by themselves, so all
// of them are made again here.
void RuleCard::applyColours() {
    const ThemeColors c = themeColorsFor(this);
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(c.text.name()));
    m_sensor->setStyleSheet(QStringLiteral("color: %1;").arg(c.text.name()));
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg(c.subtleText.name()));
    m_recurrence->setStyleSheet(QStringLiteral("color: %1;").arg(c.text.name()));
    // Null when the rule sends no e-mail.
    if (m_emailIcon)
        m_emailIcon->setPixmap(icons::email(c.primary).pixmap(24, 24));
    m_edit->setIcon(icons::edit(c.primary));
    m_delete->setIcon(icons::bin(c.error));
}

// QFrame's own painting is left out; the frame comes from paintCardFrame() alone.
void RuleCard::paintEvent(QPaintEvent*) {
    paintCardFrame(this, m_frame);
}

void RuleCard::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange)
        applyColours();
    QFrame::changeEvent(e);
}

} // namespace ostreva
