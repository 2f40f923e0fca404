/*
 * Checks what the application makes of its stored preferences at start-up: the connection
 * settings, the battery list, the notification service and the theme. Preferences come from an
 * in-memory store that a test fills before it runs the start-up step, and the outcome is judged by
 * the resulting state and, except for the theme, by the exact log lines. Those lines are
 * registered before the step runs, because QtTest matches messages as they arrive and fails a test
 * whose expected message never came. The loading steps are coroutines and are awaited through
 * QCoro, while the theme is awaited through its change signal.
 */
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/alerts/notification_service.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/theme_provider.h"

#include "support/build_settings_for.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace ostreva;

// Start-up rules: the application-wide values, their log lines, the theme state.
class TestStartup : public QObject {
    Q_OBJECT

    static BuildSettings settings() {
        // This address is the base URL that the rows expect whenever none is stored.
        return testsupport::settingsFor(QStringLiteral("https://srv.example"),
                                        QStringLiteral("Tk12ab_cd34efg"));
    }

private slots:
    void globalSettings_data() {
        QTest::addColumn<QString>("method"); // "<absent>" for no value
        QTest::addColumn<QString>("customDns");
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("expectedDns");
        QTest::addColumn<QString>("expectedBase");
        QTest::addColumn<QStringList>("lines");
        const QString absent = QStringLiteral("<absent>");
        // Without a stored method the direct server is used. The address is then cleared and the
        // base URL falls back to the one in the build settings.
        QTest::newRow("nothing stored")
            << absent << absent << absent << ""
            << "https://srv.example"
            << QStringList{"[_loadGlobalSettings] Loaded connectionMethod: ConnectionMethod.directServer",
                           "[_loadGlobalSettings] Connection method is not custom DNS, customDns cleared.",
                           "[_loadGlobalSettings] Loaded baseUrl: https://srv.example"};
        QTest::newRow("custom with address")
            << "custom"
            << "10.1.1.9"
            << "https://other.example"
            << "10.1.1.9"
            << "https://other.example"
            << QStringList{"[_loadGlobalSettings] Loaded connectionMethod: ConnectionMethod.customDNS",
                           "[_loadGlobalSettings] Loaded customDns: 10.1.1.9",
                           "[_loadGlobalSettings] Loaded baseUrl: https://other.example"};
        // A missing address does not switch the method back: it stays custom, and the address is
        // simply empty.
        QTest::newRow("custom without address")
            << "custom" << absent << absent << ""
            << "https://srv.example"
            << QStringList{"[_loadGlobalSettings] Loaded connectionMethod: ConnectionMethod.customDNS",
                           "[_loadGlobalSettings] Loaded customDns: ",
                           "[_loadGlobalSettings] Loaded baseUrl: https://srv.example"};
        QTest::newRow("customDNS is not custom")
            << "customDNS"
            << "10.1.1.9" << absent << ""
            << "https://srv.example"
            << QStringList{"[_loadGlobalSettings] Loaded connectionMethod: ConnectionMethod.directServer",
                           "[_loadGlobalSettings] Connection method is not custom DNS, customDns cleared.",
                           "[_loadGlobalSettings] Loaded baseUrl: https://srv.example"};
    }
    void globalSettings() {
        QFETCH(QString, method);
        QFETCH(QString, customDns);
        QFETCH(QString, baseUrl);
        QFETCH(QString, expectedDns);
        QFETCH(QString, expectedBase);
        QFETCH(QStringList, lines);
        auto prefs = PrefsStore::inMemory();
        const QString absent = QStringLiteral("<absent>");
        // An absent value is left unset rather than stored as an empty text, so the loader meets a
        // key that does not exist.
        if (method != absent)
            prefs->set(prefkeys::connectionMethod, method);
        if (customDns != absent)
            prefs->set(prefkeys::customDns, customDns);
        if (baseUrl != absent)
            prefs->set(prefkeys::baseUrl, baseUrl);
        HttpClient http;
        AppServices ctx(*prefs, http, settings());
        BatteryConfigStore& store = ctx.configStore();
        {
            // A value loaded earlier is replaced.
            auto stalePrefs = PrefsStore::inMemory();
            stalePrefs->set(prefkeys::connectionMethod, QStringLiteral("custom"));
            stalePrefs->set(prefkeys::customDns, QStringLiteral("stale"));
            BatteryConfigStore stale(*stalePrefs, QString());
            stale.loadGlobalSettings();
            QCOMPARE(stale.customDns(), QStringLiteral("stale"));
        }
        // Registered after the block above, so that whatever the other store logs while loading
        // cannot use up these expectations.
        for (const auto& l : lines)
            QTest::ignoreMessage(QtInfoMsg, qPrintable(l));
        QCoro::waitFor(store._loadGlobalSettings());
        QCOMPARE(store.customDns(), expectedDns);
        QCOMPARE(store.baseUrl(), expectedBase);
    }

    void batteryConfigs_data() {
        QTest::addColumn<QString>("stored"); // "<absent>" for no value
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("line");
        QTest::newRow("absent") << "<absent>" << 0
                                << "^\\[_loadBatteryConfigs\\] No battery configs found\\.$";
        // The elements differ on purpose: the second has no connectionMethod and carries a key of
        // its own, and neither may be filled in or dropped.
        QTest::newRow("two") << R"([{"id":"a","connectionMethod":1},{"id":"b","extra":[1]}])" << 2
                             << "^\\[_loadBatteryConfigs\\] Loaded 2 battery configs\\.$";
        // An empty list is not the same as an absent one: it is reported as 0 loaded configs, not
        // as none found.
        QTest::newRow("empty list") << "[]" << 0 << "^\\[_loadBatteryConfigs\\] Loaded 0 battery configs\\.$";
        // Valid JSON, but not a list, so it ends in the same decoding error as broken text and
        // leaves no configs.
        QTest::newRow("object") << R"({"id":"a"})" << 0
                                << "^\\[_loadBatteryConfigs\\] Error decoding battery_configs: .+";
        QTest::newRow("broken") << "[{" << 0
                                << "^\\[_loadBatteryConfigs\\] Error decoding battery_configs: .+";
    }
    void batteryConfigs() {
        QFETCH(QString, stored);
        QFETCH(int, count);
        QFETCH(QString, line);
        auto prefs = PrefsStore::inMemory();
        HttpClient http;
        AppServices ctx(*prefs, http, settings());
        BatteryConfigStore& store = ctx.configStore();
        // A list loaded earlier is replaced.
        prefs->set(prefkeys::batteryConfigs, QStringLiteral(R"([{"id":"old"}])"));
        store.loadBatteryConfigs();
        // Makes sure that the old entry is really there. Otherwise the rows that expect 0 would
        // also pass in a store that never loaded or cleared anything.
        QCOMPARE(int(store.batteryConfigs().size()), 1);
        if (stored != QLatin1String("<absent>"))
            prefs->set(prefkeys::batteryConfigs, stored);
        else
            prefs->remove(prefkeys::batteryConfigs);
        // The level is part of the match. The two rows whose pattern contains Error expect a
        // warning, the other three an information line.
        QTest::ignoreMessage(line.contains(QLatin1String("Error")) ? QtWarningMsg : QtInfoMsg,
                             QRegularExpression(line));
        QCoro::waitFor(store._loadBatteryConfigs());
        QCOMPARE(int(store.batteryConfigs().size()), count);
        if (count == 2) {
            // Elements are kept exactly as decoded, unknown keys and all.
            QVERIFY(store.batteryConfigs()[0]["connectionMethod"] == 1);
            QVERIFY(store.batteryConfigs()[1]["extra"] == Json::array({1}));
        }
        // The stored text is never repaired by the reader.
        if (stored != QLatin1String("<absent>"))
            QCOMPARE(prefs->get(prefkeys::batteryConfigs), std::optional<QString>(stored));
    }

    void initNotificationsOnDesktop() {
        auto prefs = PrefsStore::inMemory();
        HttpClient http;
        AppServices ctx(*prefs, http, settings());
        QTest::ignoreMessage(QtInfoMsg, "⚠️ OneSignalService.init() skipped: unsupported platform");
        QTest::ignoreMessage(QtInfoMsg, "OneSignal subscription id: null");
        QCoro::waitFor(ctx._initNotifications());
        // The service counts as initialised even though the push part was skipped and there is no
        // subscription id, so start-up can go on normally on a desktop.
        QVERIFY(ctx.notificationService().isInitialised());
    }

    void themeFollowsOrOverridesPlatform_data() {
        QTest::addColumn<bool>("platformDark");
        QTest::addColumn<bool>("choice");
        QTest::addColumn<bool>("useSystem");
        QTest::addColumn<bool>("storedDark");
        QTest::addColumn<bool>("dark");
        // The stored dark value is always the user's choice, and following the system is stored as
        // true exactly when that choice equals what the platform shows. Choosing light on a dark
        // platform gives false, choosing dark on it gives true.
        QTest::newRow("dark platform, switch off") << true << false << false << false << false;
        QTest::newRow("dark platform, switch on") << true << true << true << true << true;
        QTest::newRow("light platform, switch on") << false << true << false << true << true;
        QTest::newRow("light platform, switch off") << false << false << true << false << false;
    }
    void themeFollowsOrOverridesPlatform() {
        QFETCH(bool, platformDark);
        QFETCH(bool, choice);
        QFETCH(bool, useSystem);
        QFETCH(bool, storedDark);
        QFETCH(bool, dark);
        auto prefs = PrefsStore::inMemory();
        SystemTheme system;
        // Fixes what the platform reports, so the result does not depend on the desktop that runs
        // the test.
        system.setOverride(platformDark);
        ThemeProvider theme(*prefs, system);
        // The provider announces its loaded state only after its constructor has returned, which
        // leaves time to attach the spy. The wait is needed before the state may be checked.
        QSignalSpy loaded(&theme, &ThemeProvider::changed);
        QVERIFY(loaded.wait(1000));
        // With nothing stored, the theme follows the platform.
        QVERIFY(theme.useSystemTheme());
        QCOMPARE(theme.isDarkMode(), platformDark);
        theme.toggleTheme(choice);
        QCOMPARE(theme.isDarkMode(), dark);
        QCOMPARE(prefs->get(prefkeys::useSystemTheme), std::optional<bool>(useSystem));
        QCOMPARE(prefs->get(prefkeys::isDarkMode), std::optional<bool>(storedDark));

        // After a restart the stored choice holds, whatever the platform then shows.
        ThemeProvider again(*prefs, system);
        // A new provider on the same preferences plays the part of the restarted program. It
        // shares nothing with the first but the stored values and the platform theme, and it too
        // has to be awaited before it is read.
        QSignalSpy reloaded(&again, &ThemeProvider::changed);
        QVERIFY(reloaded.wait(1000));
        QCOMPARE(again.isDarkMode(), dark);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
