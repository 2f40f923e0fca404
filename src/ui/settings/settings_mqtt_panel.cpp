/*
 * Edits the settings of the MQTT publisher in a form that is filled from the stored values once
 * and afterwards belongs to the user. Save and Test both gather the fields through fromFields(),
 * hand them to the publisher and wait for its answer without blocking the window. Either answer
 * ends in showOutcome(), which writes the line under the buttons and emits outcomeShown(). The
 * panel may be destroyed during such a wait, so both coroutines check a QPointer before they touch
 * a member again.
 */
#include "ui/settings/settings_mqtt_panel.h"

#include "services/app_services.h"
#include "services/mqtt_publisher.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/settings_switch.h"
#include "ui/widgets/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ostreva {

SettingsMqttPanel::SettingsMqttPanel(SettingsPage& page, QWidget* parent) : SettingsPanelBody(page, parent) {
    setObjectName(QStringLiteral("mqttPanelBody"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    auto* enabledRow = new QHBoxLayout;
    const QString enabledText = QStringLiteral("Publish readings to an MQTT broker");
    auto* enabledLabel = new QLabel(enabledText, this);
    enabledRow->addWidget(enabledLabel, 1);
    m_enabled = new SettingsSwitch(this);
    m_enabled->setObjectName(QStringLiteral("mqttEnabledSwitch"));
    m_enabled->setAccessibleName(enabledText);
    enabledLabel->setBuddy(m_enabled);
    enabledRow->addWidget(m_enabled);
    col->addLayout(enabledRow);

    // Two fields a row: host and port, user name and password, the two prefixes.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    // Each field takes two grid columns, label then editor: column 1 becomes grid columns 2 and 3.
    // The stretches set below therefore go to columns 1 and 3, the editors.
    const auto field = [this, grid](int row, int column, const QString& text, QWidget* edit) {
        auto* label = new QLabel(text, this);
        label->setBuddy(edit);
        grid->addWidget(label, row, column * 2);
        grid->addWidget(edit, row, column * 2 + 1);
    };
    const auto line = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        return edit;
    };
    m_host = line("mqttHost");
    m_host->setPlaceholderText(QStringLiteral("broker.local"));
    field(0, 0, QStringLiteral("Broker host"), m_host);
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("mqttPort"));
    m_port->setRange(1, 65535);
    field(0, 1, QStringLiteral("Port"), m_port);
    m_username = line("mqttUsername");
    field(1, 0, QStringLiteral("User name"), m_username);
    m_password = line("mqttPassword");
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("Unchanged"));
    field(1, 1, QStringLiteral("Password"), m_password);
    m_prefix = line("mqttTopicPrefix");
    field(2, 0, QStringLiteral("Topic prefix"), m_prefix);
    m_discoveryPrefix = line("mqttDiscoveryPrefix");
    field(2, 1, QStringLiteral("Discovery prefix"), m_discoveryPrefix);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 1);
    col->addLayout(grid);

    auto* switches = new QHBoxLayout;
    const auto toggle = [this, switches](const QString& text, const char* name) {
        auto* label = new QLabel(text, this);
        auto* s = new SettingsSwitch(this);
        s->setObjectName(QString::fromLatin1(name));
        s->setAccessibleName(text);
        label->setBuddy(s);
        switches->addWidget(label);
        switches->addWidget(s);
        switches->addSpacing(16);
        return s;
    };
    m_tls = toggle(QStringLiteral("Use TLS"), "mqttTls");
    m_discovery = toggle(QStringLiteral("Home Assistant discovery"), "mqttDiscoverySwitch");
    switches->addStretch(1);
    m_test = new QPushButton(QStringLiteral("Test connection"), this);
    m_test->setObjectName(QStringLiteral("mqttTestButton"));
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("mqttSaveButton"));
    switches->addWidget(m_test);
    switches->addWidget(m_save);
    col->addLayout(switches);
    // The usual port follows the choice while the port is still the other usual one.
    connect(m_tls, &SettingsSwitch::toggled, this, [this](bool on) {
        if (on && m_port->value() == 1883)
            m_port->setValue(8883);
        else if (!on && m_port->value() == 8883)
            m_port->setValue(1883);
    });

    m_outcome = new QLabel(this);
    m_outcome->setObjectName(QStringLiteral("mqttOutcome"));
    // The outcome can contain text from the broker's answer, so it is shown literally and not read
    // as rich text.
    m_outcome->setTextFormat(Qt::PlainText);
    m_outcome->setWordWrap(true);
    col->addWidget(m_outcome);

    // The returned task can be dropped, because a QCoro task starts at once and runs on to its end
    // without being awaited.
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_test, &QPushButton::clicked, this, [this] { testConnection(); });
}

// Tells what is stored, not what the form holds, so it changes after a save and not while typing.
QString SettingsMqttPanel::subtitle() const {
    const MqttPublisher::Settings s = m_page.context().app.mqttPublisher().settings();
    return s.enabled ? QStringLiteral("Publishing to %1").arg(s.host) : QStringLiteral("Off");
}

// The password field is left empty on purpose of its placeholder: empty stands for "Unchanged"
// when saving.
void SettingsMqttPanel::refresh() {
    // The fields are filled from the stored settings once; the user's edits stay until saved.
    if (m_filled)
        return;
    m_filled = true;
    const MqttPublisher::Settings s = m_page.context().app.mqttPublisher().settings();
    m_enabled->setChecked(s.enabled);
    m_host->setText(s.host);
    {
        // Keeps the port rule from running while the form is filled, so a stored pair shows as it
        // is, even TLS together with port 1883.
        const QSignalBlocker block(m_tls);
        m_tls->setChecked(s.tls);
    }
    m_port->setValue(int(s.port));
    m_username->setText(s.username);
    m_prefix->setText(s.topicPrefix);
    m_discovery->setChecked(s.discovery);
    m_discoveryPrefix->setText(s.discoveryPrefix);
}

namespace {

// Collects the form into one settings value, without the password, which travels separately. Only
// the host is trimmed; the other texts go as typed. The user name and the two prefixes share one
// type, so arguments in the wrong order would still compile.
MqttPublisher::Settings fromFields(bool enabled, const QLineEdit* host, const QSpinBox* port,
                                   const SettingsSwitch* tls, const QLineEdit* user, const QLineEdit* prefix,
                                   bool discovery, const QLineEdit* discoveryPrefix) {
    MqttPublisher::Settings s;
    s.enabled = enabled;
    s.host = host->text().trimmed();
    s.port = port->value();
    s.tls = tls->isChecked();
    s.username = user->text();
    s.topicPrefix = prefix->text();
    s.discovery = discovery;
    s.discoveryPrefix = discoveryPrefix->text();
    return s;
}

} // namespace

QCoro::Task<> SettingsMqttPanel::save() {
    QPointer<SettingsMqttPanel> self(this);
    const MqttPublisher::Settings s = fromFields(m_enabled->isChecked(), m_host, m_port, m_tls, m_username,
                                                 m_prefix, m_discovery->isChecked(), m_discoveryPrefix);
    // An empty field is passed as no password at all, which is different from passing an empty
    // one.
    std::optional<QString> password;
    if (!m_password->text().isEmpty())
        password = m_password->text();
    // Disabled until the answer is there, so a second save cannot start while the first is
    // waiting.
    m_save->setEnabled(false);
    const std::optional<QString> error = co_await m_page.context().app.mqttPublisher().store(s, password);
    if (!self)
        co_return;
    m_save->setEnabled(true);
    // After a success the field is emptied, so the next save passes no password. After an error it
    // stays, and the user can try again without retyping it.
    if (!error)
        m_password->clear();
    showOutcome(error.value_or(QStringLiteral("Saved.")), !error);
    // Brings the subtitle up to date; the fields are not filled again because m_filled is set.
    m_page.redraw();
}

// Tries the form as it stands, without storing it. The settings are marked as enabled whatever the
// switch says, so a broker can be tried before publishing is turned on. Settings that
// settingsError() rejects are reported at once and no connection is made.
QCoro::Task<> SettingsMqttPanel::testConnection() {
    QPointer<SettingsMqttPanel> self(this);
    const MqttPublisher::Settings s = fromFields(true, m_host, m_port, m_tls, m_username, m_prefix,
                                                 m_discovery->isChecked(), m_discoveryPrefix);
    if (const auto error = MqttPublisher::settingsError(s)) {
        showOutcome(*error, false);
        co_return;
    }
    m_test->setEnabled(false);
    showOutcome(QStringLiteral("Connecting…"), true);
    // The password is passed as typed, also when the field is empty; unlike save(), there is no
    // separate value for "not entered".
    const QString answer =
        co_await m_page.context().app.mqttPublisher().testConnection(s, m_password->text());
    if (!self)
        co_return;
    m_test->setEnabled(true);
    // Only the exact answer "accepted" counts as success; any other text is shown in red.
    showOutcome(QStringLiteral("The broker answered: ") + answer, answer == QLatin1String("accepted"));
}

void SettingsMqttPanel::showOutcome(const QString& text, bool ok) {
    const ThemeColors c = themeColorsFor(this);
    // The colour is worked out anew for every message, so it fits the theme in force when the
    // message appears.
    m_outcome->setStyleSheet(
        QStringLiteral("color: %1;").arg(ok ? c.subtleText.name() : QStringLiteral("#c62828")));
    m_outcome->setText(text);
    emit outcomeShown();
}

} // namespace ostreva
