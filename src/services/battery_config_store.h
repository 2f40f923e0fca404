#pragma once

#include "core/battery_config.h"
#include "core/json.h"
#include "core/write_result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace ostreva {

class PrefsStore;

// The one owner of the stored battery configurations and of the settings that go with them:
// "battery_configs", the global connection method and custom-DNS address, "baseUrl", the System
// Overview selection, the grid voltage and the startup option. Nobody else reads or writes those
// keys. The settings screen is the only caller of the write operations of the configuration
// list; changed() follows every write.
class BatteryConfigStore : public QObject {
    Q_OBJECT
public:
    BatteryConfigStore(PrefsStore& prefs, QString serverAddress, QObject* parent = nullptr);

    // --- application-wide values, loaded before the first frame and by the home screen ---
    // The stored configurations exactly as decoded (JSON objects, not typed records): the
    // polling loop reads them with its own lenient rules. At most settingsrules::maxBatteries:
    // the first of a longer stored list, the rest stays stored as it is.
    const std::vector<Json>& batteryConfigs() const { return *m_batteryConfigs; }
    // The same list, shared: a reload puts a new list in its place and leaves this one as it
    // is, so that a holder can tell afterwards whether the list it read from is still current.
    std::shared_ptr<const std::vector<Json>> sharedBatteryConfigs() const { return m_batteryConfigs; }
    // How many configurations the stored list held at the last load (batteryConfigs() may
    // hold fewer).
    qint64 storedBatteryCount() const { return m_storedBatteryCount; }
    // Global custom-DNS module address; non-empty only when the global method is "custom".
    const QString& customDns() const { return m_customDns; }
    // Telemetry base address (scheme and host, no trailing "/").
    const QString& baseUrl() const { return m_baseUrl; }

    // Fill customDns and baseUrl, and replace batteryConfigs, from the preference store. The
    // store is local, so both finish at once; the task forms are the reload steps' own.
    void loadGlobalSettings();
    void loadBatteryConfigs();
    QCoro::Task<> _loadGlobalSettings();
    QCoro::Task<> _loadBatteryConfigs();

    // --- typed configurations, for the settings screen ---
    struct EditableList {
        std::optional<QString> raw;         // the stored text; none when nothing is stored
        Json decoded;                       // what the text decoded to (discarded when it did not parse)
        std::vector<BatteryConfig> configs; // at most settingsrules::maxBatteries
        // The stored elements after the first maxBatteries, as they were stored (an array, not
        // converted): a save puts them back after the configurations it writes.
        Json beyondLimit = Json::array();
        qint64 storedCount = 0; // elements in the stored list
        QString error;          // non-empty: the list could not be read, configs is empty
    };
    EditableList readConfigs() const;
    // Stores `saved` in order and derives the global connection settings from it (the first
    // validated configuration, else the first). `unreadable`, when not empty, is the stored text
    // that could not be read: it is kept in a file of its own before being replaced.
    // `beyondLimit` (an EditableList's) is written unchanged after `saved`. Every write below says
    // whether it reached the disk; a failed one leaves the stored value as it was.
    WriteResult saveConfigs(const std::vector<BatteryConfig>& saved, const QString& unreadable = {},
                            const Json& beyondLimit = Json::array());

    // --- the configuration at one position, read afresh (the detail screen) ---
    struct Entry {
        QString error;     // the stored list could not be decoded
        qint64 length = 0; // how many configurations are stored
        Json config;       // the entry at the position; an empty object when it is none
    };
    Entry entryAt(int index) const;

    // --- the settings that go with the list ---
    // The grid voltage as text (a stored number reads as its decimal text); the key's default
    // when absent: gridVoltage() as the home and detail screens read it, settingsGridVoltage() as
    // the settings screen does.
    QString gridVoltage() const;
    QString settingsGridVoltage() const;
    // Stores a non-empty text, removes the value for an empty one.
    WriteResult setGridVoltage(const QString& text);
    bool openOverviewOnStartup() const;
    // Desktop behaviour: closing the window keeps the program in the tray (default on), and
    // whether the tray has said so once. Neither changes what the screens show: no changed().
    bool keepRunningInTray() const;
    WriteResult setKeepRunningInTray(bool keep);
    bool trayHintShown() const;
    void setTrayHintShown();
    WriteResult setOpenOverviewOnStartup(bool open);
    QStringList summarySelection() const;
    WriteResult setSummarySelection(const QStringList& ids);

signals:
    // Something this store owns was written.
    void changed();
    // The configurations and the global connection settings were (re)loaded from the store.
    void configsLoaded();

private:
    void loadConfigList();
    PrefsStore& m_prefs;
    QString m_serverAddress;
    std::shared_ptr<const std::vector<Json>> m_batteryConfigs = std::make_shared<const std::vector<Json>>();
    qint64 m_storedBatteryCount = 0;
    QString m_customDns;
    QString m_baseUrl;
};

} // namespace ostreva
