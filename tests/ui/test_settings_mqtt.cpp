// The "MQTT" settings panel over a preference file, against Debian's mosquitto on loopback.
#include "core/pref_keys.h"
#include "integration/support/mqtt_broker.h"
#include "platform/build_settings_defaults.h"
#include "platform/credential_store.h"
#include "services/mqtt_publisher.h"
#include "support/screen_fixture.h"
#include "ui/settings/settings_mqtt_panel.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/expandable_panel.h"
#include "ui/widgets/settings_switch.h"

#include <QApplication>
#include <QCoroTask>
#include <QDBusConnection>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

using namespace ostreva;
using ostreva::testing::MqttBroker;
using ostreva::testing::MqttSubscriber;

namespace {

// Opens the MQTT panel of a real settings page and checks saving and connection testing against a
// running mosquitto broker. Fixture builds the page over a preference file and gives access to the
// panel's widgets by object name. The test fills in fields and presses buttons through click(),
// which returns once the panel has shown its answer. The results are then read from the outcome
// label, the file, the keyring and a subscriber to the broker.
struct Fixture : testsupport::ScreenFixture {
    Fixture() : ScreenFixture({.settings = buildSettings(), .preferenceFile = true}) {
        stack.resize(820, 1400);
        nav.push(new QWidget, QStringLiteral("/"));
        page = new SettingsPage(ctx);
        nav.push(page, QStringLiteral("/settings"));
        stack.show();
        QCoreApplication::processEvents();
        ExpandablePanel* p = page->panelByTitle("MQTT");
        if (p)
            p->setExpanded(true, false);
        QCoreApplication::processEvents();
    }
    SettingsMqttPanel* panel() const { return page->findChild<SettingsMqttPanel*>(); }
    // Searches beneath the MQTT panel only, so an equal object name elsewhere on the page cannot
    // match. The name must exist with type T, because findChild() gives null otherwise.
    template <typename T> T* field(const char* name) const {
        return panel()->findChild<T*>(QLatin1String(name));
    }
    QString outcome() const { return field<QLabel>("mqttOutcome")->text(); }
    // A refused form can answer during click() itself, so the count is tested before waiting. A
    // failing QVERIFY leaves just this helper: the failure is recorded, but the calling slot goes
    // on with its next line.
    void click(const char* name) {
        QSignalSpy shown(panel(), &SettingsMqttPanel::outcomeShown);
        field<QPushButton>(name)->click();
        QVERIFY(shown.count() > 0 || shown.wait(20000));
        // "Connecting…" first, then the answer.
        if (outcome() == QStringLiteral("Connecting…"))
            QVERIFY(shown.wait(20000));
    }
    // Reads the disk at each call. A file that does not exist yet gives an empty array, so a "does
    // not contain" check also holds before the first save.
    QByteArray file() const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QPointer<SettingsPage> page;
};

} // namespace

class TestSettingsMqtt : public QObject {
    Q_OBJECT
private slots:
    // A skip in initTestCase() makes Qt Test skip the remaining slots as well.
    void initTestCase() {
        if (!MqttBroker::available())
            QSKIP("mosquitto and mosquitto_sub are not installed (scripts/setup installs them)");
    }

    // Off by default; a refused prefix stores nothing and says why; a good form is stored (the
    // password in the keyring, never in the file), publishing starts, and "Test connection" says
    // what the broker answered.
    void saveAndTest() {
        MqttBroker broker;
        QVERIFY(broker.start());
        Fixture f;
        QVERIFY(f.panel());
        QVERIFY(!f.field<SettingsSwitch>("mqttEnabledSwitch")->isChecked());
        QCOMPARE(f.field<QSpinBox>("mqttPort")->value(), 1883);
        QCOMPARE(f.field<QLineEdit>("mqttTopicPrefix")->text(), QStringLiteral("ostreva"));
        QVERIFY(f.field<SettingsSwitch>("mqttDiscoverySwitch")->isChecked());

        f.field<QLineEdit>("mqttHost")->setText("127.0.0.1");
        f.field<QSpinBox>("mqttPort")->setValue(broker.port());
        // The switch is already on when the "$home" prefix is refused, so the missing mqtt_enabled
        // key shows that the whole form was held back and not just the prefix.
        f.field<SettingsSwitch>("mqttEnabledSwitch")->click();
        f.field<QLineEdit>("mqttTopicPrefix")->setText("$home");
        f.click("mqttSaveButton");
        QCOMPARE(f.outcome(), QStringLiteral("The topic prefix must not start with \"$\"."));
        QVERIFY(!f.file().contains("mqtt_enabled"));

        f.field<QLineEdit>("mqttTopicPrefix")->setText("house");
        f.field<QLineEdit>("mqttUsername")->setText("meter");
        f.field<QLineEdit>("mqttPassword")->setText("pw-7f3e-secret");
        // Created before the save, because the save is what starts the publishing.
        MqttSubscriber sub(broker.port());
        f.click("mqttSaveButton");
        QCOMPARE(f.outcome(), QStringLiteral("Saved."));
        const Json stored = Json::parse(f.file().toStdString());
        QCOMPARE(stored["mqtt_enabled"].get<bool>(), true);
        QCOMPARE(stored["mqtt_port"].get<int>(), int(broker.port()));
        QCOMPARE(stored["mqtt_topic_prefix"].get<std::string>(), std::string("house"));
        QVERIFY(!f.file().contains("pw-7f3e-secret"));
        // Without a session bus the keyring is not asked, and a read that fails is passed over, so
        // the test also runs on a machine that has no keyring.
        if (QDBusConnection::sessionBus().isConnected()) {
            CredentialStore keyring(QStringLiteral("Ostreva-BMS Monitor"));
            const CredentialResult r = QCoro::waitFor(keyring.read(QStringLiteral("mqtt_password")));
            if (r.ok)
                QCOMPARE(r.value, QStringLiteral("pw-7f3e-secret"));
        }
        // The topic begins with the prefix just saved, so this also shows that publishing uses the
        // new settings.
        QTRY_COMPARE_WITH_TIMEOUT(sub.latest.value("house/status"), QByteArray("online"), 15000);

        f.click("mqttTestButton");
        QCOMPARE(f.outcome(), QStringLiteral("The broker answered: accepted"));
        if (qEnvironmentVariableIsSet("OSTREVA_SHOTS")) {
            ExpandablePanel* p = f.page->panelByTitle("MQTT");
            // Closed first, so that the click on the header opens the panel again.
            p->setExpanded(false, false);
            QTest::mouseClick(p->findChild<QWidget*>(QStringLiteral("panelHeader")), Qt::LeftButton);
            QTest::qWait(800);
            p->grab().save(qEnvironmentVariable("OSTREVA_SHOTS") + "/mqtt_panel.png");
        }
    }
};

QTEST_MAIN(TestSettingsMqtt)
#include "test_settings_mqtt.moc"
