/*
 * Checks what the readers of BatteryConfigStore return when a preference is absent or holds a
 * value of another type. Each table row names a key, an optional stored value, a reader function
 * and the expected text. The single test body fills an in-memory store, builds a
 * BatteryConfigStore on it and runs the reader. Readers turn their results into text, so flags,
 * lists and counts share one column. A new preference is covered by adding a reader and its rows.
 */
#include "platform/prefs_store.h"
#include "services/battery_config_store.h"

#include <QTest>
#include <functional>

using namespace ostreva;

// Needed for the value to be a table column; the macro has to stand at global scope, outside the
// anonymous namespace.
Q_DECLARE_METATYPE(std::optional<ostreva::PrefValue>)

namespace {

using Reader = std::function<QString(BatteryConfigStore&)>;

// Spells a flag as text so that it fits the common column of expected values.
QString flag(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

Q_DECLARE_METATYPE(Reader)

// What each reader of the stored preferences gets for an absent key, and for a value stored
// with another type than the key's: the key's own default, the same in every reader.
class TestPrefDefaults : public QObject {
    Q_OBJECT

private slots:
    void absentReadsAsDefault_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<std::optional<PrefValue>>("stored"); // none: absent
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<QString>("expected");
        const std::optional<PrefValue> absent;
        const auto text = [](const char* t) { return std::optional<PrefValue>(QString::fromLatin1(t)); };
        // This reader and the next share one key but not one default: an absent grid voltage is
        // empty here and "220" for the settings.
        const Reader grid = [](BatteryConfigStore& s) { return s.gridVoltage(); };
        const Reader settingsGrid = [](BatteryConfigStore& s) { return s.settingsGridVoltage(); };
        const Reader overview = [](BatteryConfigStore& s) { return flag(s.openOverviewOnStartup()); };
        const Reader tray = [](BatteryConfigStore& s) { return flag(s.keepRunningInTray()); };
        const Reader hint = [](BatteryConfigStore& s) { return flag(s.trayHintShown()); };
        const Reader selection = [](BatteryConfigStore& s) {
            return s.summarySelection().join(QLatin1Char(','));
        };
        // Here and in the next reader the load comes first, because the getter returns what
        // loading has put into the store.
        const Reader configs = [](BatteryConfigStore& s) {
            s.loadBatteryConfigs();
            return QString::number(s.batteryConfigs().size());
        };
        const Reader dns = [](BatteryConfigStore& s) {
            s.loadGlobalSettings();
            return s.customDns();
        };

        QTest::newRow("grid voltage absent") << "grid_voltage" << absent << grid << "";
        QTest::newRow("grid voltage as a flag")
            << "grid_voltage" << std::optional<PrefValue>(true) << grid << "";
        // A whole number is accepted for this text key and read as "230", while a flag falls back
        // to the default.
        QTest::newRow("grid voltage number")
            << "grid_voltage" << std::optional<PrefValue>(qint64(230)) << grid << "230";
        QTest::newRow("settings grid voltage absent") << "grid_voltage" << absent << settingsGrid << "220";
        QTest::newRow("settings grid voltage as a flag")
            << "grid_voltage" << std::optional<PrefValue>(false) << settingsGrid << "220";
        QTest::newRow("settings grid voltage stored")
            << "grid_voltage" << text("230") << settingsGrid << "230";
        QTest::newRow("overview absent") << "open_overview_on_startup" << absent << overview << "false";
        QTest::newRow("overview as text")
            << "open_overview_on_startup" << text("true") << overview << "false";
        QTest::newRow("tray absent") << "keep_running_in_tray" << absent << tray << "true";
        // The stored text says the opposite of the default, so a reader that converted text to a
        // flag would return "false" and fail the row.
        QTest::newRow("tray as text") << "keep_running_in_tray" << text("false") << tray << "true";
        QTest::newRow("tray hint absent") << "tray_hint_shown" << absent << hint << "false";
        QTest::newRow("selection absent") << "summary_battery_ids" << absent << selection << "";
        // A plain text is not taken as a list of one: the result is empty, not "a".
        QTest::newRow("selection as text") << "summary_battery_ids" << text("a") << selection << "";
        QTest::newRow("configurations absent") << "battery_configs" << absent << configs << "0";
        // A custom method without its address: the address is empty.
        QTest::newRow("custom address absent") << "customDns" << absent << dns << "";
    }
    void absentReadsAsDefault() {
        QFETCH(QString, key);
        QFETCH(std::optional<PrefValue>, stored);
        QFETCH(Reader, reader);
        QFETCH(QString, expected);
        auto prefs = PrefsStore::inMemory();
        // Written for every row, though it is the custom address row that depends on it: it
        // selects the method while the address stays absent.
        prefs->set(prefkeys::connectionMethod, QStringLiteral("custom"));
        if (stored)
            QVERIFY(prefs->setValue(key, *stored));
        // Built after the preferences are filled, so values read during construction or later are
        // the row's own.
        BatteryConfigStore store(*prefs, QStringLiteral("https://srv.example"));
        QCOMPARE(reader(store), expected);
    }
};

// Nothing here needs a window, so the tests run without a display.
QTEST_GUILESS_MAIN(TestPrefDefaults)
#include "test_pref_defaults.moc"
