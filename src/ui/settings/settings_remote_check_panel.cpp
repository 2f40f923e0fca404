/*
 * Lets the user name the home battery, starts the network check and shows the addresses and the
 * verdict it yields. The constructor builds the widgets for every case once, and refresh() then
 * decides which are visible and fills them from the page and its SettingsNetworkChecks. The panel
 * keeps no copy of that state: a pick goes to the page, a click goes to the checks object, and
 * both come back through refresh(). It has to run before the panel is first shown, since the
 * constructor leaves the one-battery and several-battery parts both enabled.
 */
#include "ui/settings/settings_remote_check_panel.h"

#include "ui/settings/settings_network_checks.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/text_size.h"
#include "ui/widgets/theme.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostreva {

namespace {

// The label falls back to the unique code when a battery has no battery id. It is for display
// only; selection works with config.id().
QString displayName(const BatteryConfig& c) {
    return c.batteryId().isEmpty() ? c.uniqueCode() : c.batteryId();
}

QLabel* centred(const QString& text, QWidget* parent, const QString& name, double scale = 1.0,
                bool bold = false) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    // Left to itself QLabel guesses the format, and text resembling markup would be rendered as
    // rich text.
    l->setTextFormat(Qt::PlainText); // addresses and texts from the echo service and the server
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont f = l->font();
    f = scaledFont(f, scale);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

} // namespace

// Every widget gets a parent here, so Qt deletes them with the panel and the raw member pointers
// need no cleanup.
SettingsRemoteCheckPanel::SettingsRemoteCheckPanel(SettingsPage& page, QWidget* parent)
    : SettingsPanelBody(page, parent) {
    setObjectName(QStringLiteral("remoteCheckBody"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    // Several batteries: pick the home one.
    m_chooser = new QWidget(this);
    auto* cv = new QVBoxLayout(m_chooser);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(8);
    auto* pick = new QLabel(QStringLiteral("Select home battery:"), m_chooser);
    cv->addWidget(pick);
    m_homeList = new QComboBox(m_chooser);
    m_homeList->setObjectName(QStringLiteral("homeBatteryList"));
    m_homeList->setPlaceholderText(QStringLiteral("Choose battery"));
    m_homeList->setMinimumHeight(36);
    pick->setBuddy(m_homeList);
    cv->addWidget(m_homeList);
    // The activated signal comes only from a choice by the user. A signal for any index change
    // would also fire while refresh() clears and refills the list, and would write those passing
    // values back as the home battery.
    connect(m_homeList, &QComboBox::activated, this,
            [this](int index) { m_page._setHomeBatteryId(m_homeList->itemData(index).toString()); });
    m_chooserDivider = new QFrame(m_chooser);
    m_chooserDivider->setFrameShape(QFrame::HLine);
    cv->addWidget(m_chooserDivider);
    m_note = new QLabel(
        QStringLiteral(
            "To get an accurate result, please make sure your phone or PC is connected to the SAME "
            "Wi-Fi network as the selected battery’s module. This test verifies whether remote "
            "firmware upgrades will work over the internet; if you are not on the same LAN, the "
            "result may not be reliable."),
        m_chooser);
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignJustify);
    cv->addWidget(m_note);
    col->addWidget(m_chooser);

    // One battery: it is the home battery.
    m_homeLine = new QLabel(this);
    m_homeLine->setObjectName(QStringLiteral("homeBatteryLine"));
    // Rich text is needed for the bold caption, which is why refresh() escapes the battery name it
    // appends.
    m_homeLine->setTextFormat(Qt::RichText);
    col->addWidget(m_homeLine);
    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::HLine);
    col->addWidget(m_divider);

    m_publicCaption = centred(QStringLiteral("Your Public IP"), this, QStringLiteral("publicIpCaption"));
    m_publicValue = centred(QString(), this, QStringLiteral("publicIpValue"), 1.5, true);
    m_moduleCaption = centred(QStringLiteral("Module’s IP"), this, QStringLiteral("moduleIpCaption"));
    m_moduleValue = centred(QString(), this, QStringLiteral("moduleIpValue"), 1.5, true);
    m_result = centred(QString(), this, QStringLiteral("natResult"));
    for (QLabel* l : {m_publicCaption, m_publicValue, m_moduleCaption, m_moduleValue, m_result})
        col->addWidget(l);

    m_check = new QPushButton(QStringLiteral("Check my IP"), this);
    m_check->setObjectName(QStringLiteral("checkMyIpButton"));
    m_check->setMinimumHeight(40);
    m_check->setCursor(Qt::PointingHandCursor);
    // This layout manages only the spinner; the button still paints its own text. The stretch
    // after the spinner holds it at the left edge.
    auto* inButton = new QHBoxLayout(m_check);
    inButton->setContentsMargins(12, 0, 12, 0);
    m_spinner = new BusySpinner(18, false, m_check);
    m_spinner->setObjectName(QStringLiteral("checkSpinner"));
    m_spinner->hide();
    inButton->addWidget(m_spinner);
    inButton->addStretch(1);
    col->addWidget(m_check);
    // The handler fills no labels itself; refresh() reads the outcome from the same checks object.
    connect(m_check, &QPushButton::clicked, this,
            [this] { SettingsNetworkChecks::of(m_page)._checkNatStatus(); });
}

// Picks one of three layouts. Two or more batteries show the chooser, one battery with a home
// battery set shows the name line, and no battery, or one without a home battery set, shows
// neither.
void SettingsRemoteCheckPanel::refresh() {
    const SettingsNetworkChecks& checks = SettingsNetworkChecks::of(m_page);
    const auto& configs = m_page.configs();
    const ThemeColors c = themeColorsFor(this);

    const bool several = configs.size() > 1;
    m_chooser->setVisible(several);
    if (several) {
        // Emptying the list first keeps repeated refreshes from adding duplicates. The index is
        // taken just after an item is added, so a match on the third battery gives 3 - 1 = 2;
        // without a match it stays -1.
        m_homeList->clear();
        int current = -1;
        for (const BatteryConfig& config : configs) {
            m_homeList->addItem(displayName(config), config.id());
            if (config.id() == m_page.homeBatteryId())
                current = m_homeList->count() - 1;
        }
        // Until a home battery is picked the list shows its hint, not a battery the check would
        // not use: the button stays disabled until then.
        m_homeList->setCurrentIndex(current);
        m_note->setStyleSheet(QStringLiteral("color: %1;").arg(c.subtleText.name()));
    }
    for (QFrame* line : {m_chooserDivider, m_divider})
        line->setStyleSheet(QStringLiteral("color: %1;").arg(c.divider.name()));
    // The test for an empty list protects configs.front() below, since a home battery id can be
    // set while no configuration is present.
    const bool single = !several && !m_page.homeBatteryId().isEmpty() && !configs.empty();
    m_homeLine->setVisible(single);
    m_divider->setVisible(single);
    if (single)
        m_homeLine->setText(QStringLiteral("<b>Home battery: </b>") +
                            displayName(configs.front()).toHtmlEscaped());

    // Each address appears together with its caption only once it has text, so one of them can be
    // shown while the other is still unknown.
    m_publicCaption->setVisible(!checks.publicAddressText().isEmpty());
    m_publicValue->setVisible(!checks.publicAddressText().isEmpty());
    m_publicValue->setText(checks.publicAddressText());
    m_moduleCaption->setVisible(!checks.moduleAddressText().isEmpty());
    m_moduleValue->setVisible(!checks.moduleAddressText().isEmpty());
    m_moduleValue->setText(checks.moduleAddressText());
    m_result->setVisible(!checks.checkResultText().isEmpty());
    m_result->setText(checks.checkResultText());
    // Colours are set again on every refresh, so they follow the theme in force at that moment.
    m_result->setStyleSheet(QStringLiteral("color: %1;").arg(c.primary.name()));
    m_publicCaption->setStyleSheet(QStringLiteral("color: %1;").arg(c.subtleText.name()));
    m_moduleCaption->setStyleSheet(QStringLiteral("color: %1;").arg(c.subtleText.name()));

    // Disabling the button during a check prevents a second start from a click, and without a home
    // battery there is nothing to check against. While the check runs the icon gives way to the
    // spinner.
    m_check->setEnabled(!checks.isChecking() && !m_page.homeBatteryId().isEmpty());
    m_check->setIcon(checks.isChecking() ? QIcon() : icons::search(c.onPrimary));
    m_spinner->setVisible(checks.isChecking());
    // The arguments fill the placeholders by number, not by position in the text: %5, the text
    // colour, stands in the first rule but is the last argument. Keep both in step when adding a
    // colour.
    m_check->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %5; border: none; "
                                          "border-radius: 8px; padding: 8px; font-weight: 600; }"
                                          "QPushButton:disabled { background: %2; color: %3; }"
                                          "QPushButton:focus { border: 2px solid %4; }")
                               .arg(c.primary.name(), c.divider.name(), c.subtleText.name(),
                                    c.dark ? QStringLiteral("#ffffff") : QStringLiteral("#0d47a1"),
                                    c.onPrimary.name()));
}

} // namespace ostreva
