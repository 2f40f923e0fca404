/*
 * Turns the stored text of the battery list into two forms and writes it back with the settings
 * that depend on it. Loading caches raw JSON entries, the custom DNS address and the base address
 * in members, while readConfigs and entryAt go back to the preference store on every call. A save
 * writes the list first and then the global connection keys derived from it, but leaves the cached
 * members alone. After a save, the cached values are therefore out of date until
 * loadGlobalSettings and loadBatteryConfigs run again.
 */
#include "services/battery_config_store.h"

#include "core/log.h"
#include "core/pref_keys.h"
#include "core/pref_value.h"
#include "core/settings_rules.h"
#include "platform/prefs_store.h"

#include <algorithm>
#include <exception>

namespace ostreva {

namespace {

void settingsLine(const QString& line) {
    qCInfo(lcSettings).noquote() << line;
}

// The stored list text decoded; `error` says why it is not a list.
Json decodeList(const QString& text, QString* error) {
    // Callers judge the outcome by the error text, not by the returned value: the text {"a":1}
    // comes back as a decoded object together with "expected a list, found object". `error` must
    // not be null.
    auto read = readJson(text, error);
    if (!read)
        return Json(Json::value_t::discarded);
    Json decoded = std::move(*read);
    if (!decoded.is_array())
        *error = QStringLiteral("expected a list, found %1").arg(QString::fromLatin1(decoded.type_name()));
    return decoded;
}

} // namespace

BatteryConfigStore::BatteryConfigStore(PrefsStore& prefs, QString serverAddress, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_serverAddress(std::move(serverAddress)) {}

// --- application-wide values ---

void BatteryConfigStore::loadGlobalSettings() {
    const QString methodText = m_prefs.read(prefkeys::connectionMethod);
    // Only the exact text "custom" selects custom DNS; any other text, "Custom" included, counts
    // as the direct server.
    const auto method =
        methodText == QLatin1String("custom") ? ConnectionMethod::customDNS : ConnectionMethod::directServer;
    qCInfo(lcApp).noquote() << QStringLiteral("[_loadGlobalSettings] Loaded connectionMethod: ") +
                                   connectionMethodName(method);
    if (method == ConnectionMethod::customDNS) {
        m_customDns = m_prefs.read(prefkeys::customDns);
        qCInfo(lcApp).noquote() << QStringLiteral("[_loadGlobalSettings] Loaded customDns: ") + m_customDns;
    } else {
        // Without this, an address from an earlier load would survive a switch to the direct
        // server.
        m_customDns.clear();
        qCInfo(lcApp).noquote()
            << "[_loadGlobalSettings] Connection method is not custom DNS, customDns cleared.";
    }
    // The server address given at construction stands in only when the store returns no value.
    m_baseUrl = m_prefs.get(prefkeys::baseUrl).value_or(m_serverAddress);
    qCInfo(lcApp).noquote() << QStringLiteral("[_loadGlobalSettings] Loaded baseUrl: ") + m_baseUrl;
}

void BatteryConfigStore::loadBatteryConfigs() {
    // The new list is in place before the signal, so slots already see it. The signal also follows
    // a load that found nothing or could not decode the text. loadGlobalSettings emits nothing
    // itself, so it has to run first if listeners are to find the matching addresses.
    loadConfigList();
    emit configsLoaded();
}

void BatteryConfigStore::loadConfigList() {
    const auto stored = m_prefs.get(prefkeys::batteryConfigs);
    // Starting from an empty list and a zero count means that both early returns below leave no
    // batteries, not those of the previous load. A reference obtained from batteryConfigs()
    // outlives this line only while somebody holds the old list through sharedBatteryConfigs().
    m_batteryConfigs = std::make_shared<const std::vector<Json>>();
    m_storedBatteryCount = 0;
    if (!stored) {
        qCInfo(lcApp).noquote() << "[_loadBatteryConfigs] No battery configs found.";
        return;
    }
    QString error;
    const Json decoded = decodeList(*stored, &error);
    if (!error.isEmpty()) {
        qCWarning(lcApp).noquote() << QStringLiteral(
                                          "[_loadBatteryConfigs] Error decoding battery_configs: ") +
                                          error;
        return;
    }
    // Counted before the cut, so a difference from the size of the cached list tells that some
    // entries are not shown.
    m_storedBatteryCount = qint64(decoded.size());
    const auto shown = std::min<qint64>(m_storedBatteryCount, settingsrules::maxBatteries);
    // The iterator offset needs an array, which the error check above ensures, and stays in range
    // because `shown` is never larger than the stored count.
    m_batteryConfigs = std::make_shared<const std::vector<Json>>(decoded.begin(), decoded.begin() + shown);
    if (m_storedBatteryCount > shown)
        qCWarning(lcApp).noquote() << QStringLiteral("[_loadBatteryConfigs] ") +
                                          settingsrules::storedBeyondLimitText(shown, m_storedBatteryCount);
    qCInfo(lcApp).noquote() << QStringLiteral("[_loadBatteryConfigs] Loaded ") +
                                   QString::number(m_batteryConfigs->size()) +
                                   QStringLiteral(" battery configs.");
}

QCoro::Task<> BatteryConfigStore::_loadGlobalSettings() {
    loadGlobalSettings();
    co_return;
}

QCoro::Task<> BatteryConfigStore::_loadBatteryConfigs() {
    loadBatteryConfigs();
    co_return;
}

// --- typed configurations ---

BatteryConfigStore::EditableList BatteryConfigStore::readConfigs() const {
    EditableList result;
    // The raw text is kept before any decoding, so that a caller can hand it to saveConfigs as
    // `unreadable` when a later step fails.
    result.raw = m_prefs.get(prefkeys::batteryConfigs);
    if (!result.raw)
        return result;
    const Json decoded = parseJson(*result.raw);
    result.decoded = decoded;
    if (decoded.is_discarded()) {
        result.error = QStringLiteral("FormatException: the stored text is not valid JSON");
        return result;
    }
    if (!decoded.is_array()) {
        result.error =
            QStringLiteral("expected a list, found %1").arg(QString::fromLatin1(decoded.type_name()));
        return result;
    }
    result.storedCount = qint64(decoded.size());
    const auto shown = std::min<qint64>(result.storedCount, settingsrules::maxBatteries);
    // With no more entries than the limit, both iterators are the end and this is an empty array.
    result.beyondLimit = Json(decoded.begin() + shown, decoded.end());
    for (auto it = decoded.begin(); it != decoded.begin() + shown; ++it) {
        const Json& item = *it;
        auto config = BatteryConfig::fromJson(item, &result.error);
        // One entry that cannot be converted fails the whole list: the configurations converted so
        // far and the tail are dropped, so no partial list can be taken for the full one.
        // `storedCount`, `raw` and `decoded` keep their values.
        if (!config) {
            result.configs.clear();
            result.beyondLimit = Json::array();
            return result;
        }
        result.configs.push_back(*config);
    }
    return result;
}

WriteResult BatteryConfigStore::saveConfigs(const std::vector<BatteryConfig>& saved,
                                            const QString& unreadable, const Json& beyondLimit) {
    Json array = Json::array();
    for (const auto& c : saved)
        array.push_back(c.toJson());
    // The log shows what the screen wrote; the stored configurations it did not show follow.
    const QString shownText = dumpJson(array);
    // Anything but an array counts as nothing to keep. With 3 saved configurations and 2 beyond
    // the limit, 5 elements are stored, while the log prints the 3 and mentions the 2.
    const std::size_t kept = beyondLimit.is_array() ? beyondLimit.size() : 0;
    for (std::size_t i = 0; i < kept; ++i)
        array.push_back(beyondLimit[i]);
    const QString text = kept ? dumpJson(array) : shownText;
    if (!unreadable.isEmpty()) {
        // The stored list could not be read; one wrong value must not lose every battery.
        WriteResult copyKept;
        // The copy must come before the list is overwritten, since that write replaces the only
        // stored text. If the copy fails, the save ends with nothing changed and no changed()
        // signal.
        const QString copy =
            m_prefs.keepUnreadableCopy(prefkeys::batteryConfigs.qname(), unreadable, &copyKept);
        if (!copyKept) {
            settingsLine(
                QStringLiteral("SettingsPage could not keep the unreadable battery configurations: ") +
                copyKept.reason);
            return copyKept;
        }
        if (!copy.isEmpty())
            settingsLine(QStringLiteral("SettingsPage kept the unreadable battery configurations in ") +
                         copy);
    }
    // Returning here keeps the global keys as they were; otherwise they would describe a list that
    // was never stored.
    if (const WriteResult listWrite = m_prefs.set(prefkeys::batteryConfigs, text); !listWrite) {
        settingsLine(QStringLiteral("SettingsPage could not save the battery configurations: ") +
                     listWrite.reason);
        return listWrite;
    }
    settingsLine(QStringLiteral("SettingsPage saved ") + QString::number(saved.size()) +
                 QStringLiteral(" battery configurations to the preference store: ") + shownText +
                 (kept ? QStringLiteral(" (and kept %1 stored after them unchanged)").arg(kept) : QString()));

    WriteResult result;
    const BatteryConfig* source = settingsrules::globalSettingsSource(saved);
    if (!source) {
        settingsLine(QStringLiteral("SettingsPage no configs to save, resetting global settings."));
        // The method goes first: should removing the address then fail, loadGlobalSettings already
        // reads the direct server and ignores the leftover address.
        result = m_prefs.set(prefkeys::connectionMethod, QStringLiteral("directServer"));
        if (result)
            result = m_prefs.remove(prefkeys::customDns);
        if (result)
            settingsLine(
                QStringLiteral("SettingsPage global settings saved: Direct Server (no valid configs)"));
    } else {
        if (source->isSaved())
            settingsLine(QStringLiteral("SettingsPage found a validated config for global settings (ID: ") +
                         source->id() + QStringLiteral(")."));
        else
            settingsLine(QStringLiteral("SettingsPage no validated config found, using the first config for "
                                        "global settings (ID: ") +
                         source->id() + QStringLiteral(")."));
        // Custom DNS without a usable address falls back to the direct server, so an address of
        // only blanks never becomes the global one. Trimming serves the test alone; the address is
        // stored as entered.
        if (source->connectionMethod() == ConnectionMethod::customDNS &&
            !source->dnsUrl().trimmed().isEmpty()) {
            result = m_prefs.set(prefkeys::connectionMethod, QStringLiteral("custom"));
            if (result)
                result = m_prefs.set(prefkeys::customDns, source->dnsUrl());
            if (result)
                settingsLine(QStringLiteral("Global settings saved: custom DNS = ") + source->dnsUrl());
        } else {
            result = m_prefs.set(prefkeys::connectionMethod, QStringLiteral("directServer"));
            if (result)
                result = m_prefs.remove(prefkeys::customDns);
            if (result)
                settingsLine(QStringLiteral("Global settings saved: Direct Server"));
        }
    }
    if (result)
        settingsLine(QStringLiteral("Battery configurations saved."));
    else
        settingsLine(QStringLiteral("SettingsPage could not save the global settings: ") + result.reason);
    // The list has been replaced by now, so listeners are told even if a global key failed. A
    // failed result from here therefore concerns the global keys, not the list.
    emit changed();
    return result;
}

// --- one position ---

BatteryConfigStore::Entry BatteryConfigStore::entryAt(int index) const {
    Entry result;
    result.config = Json::object();
    const QString stored = m_prefs.read(prefkeys::batteryConfigs);
    const Json list = decodeList(stored, &result.error);
    if (!result.error.isEmpty())
        return result;
    // This is the full stored count, not cut to the display limit, so positions past the cached
    // list can be read too.
    result.length = qint64(list.size());
    // With 2 stored entries, positions -1 and 2 both give an empty object, a length of 2 and no
    // error; the caller has to compare the position with the length.
    if (index >= 0 && index < result.length) {
        // An entry that is not an object is no configuration at all.
        const Json& entry = list.at(std::size_t(index));
        if (entry.is_object())
            result.config = entry;
    }
    return result;
}

// --- the settings that go with the list ---

QString BatteryConfigStore::gridVoltage() const {
    // The untyped value is read here because a typed read would not suit a voltage that may be
    // stored as a number or as text.
    return prefValueAsText(m_prefs.value(prefkeys::gridVoltage.qname()))
        .value_or(prefkeys::gridVoltage.defaultValue());
}

QString BatteryConfigStore::settingsGridVoltage() const {
    return prefValueAsText(m_prefs.value(prefkeys::gridVoltage.qname()))
        .value_or(prefkeys::gridVoltage.settingsDefault());
}

WriteResult BatteryConfigStore::setGridVoltage(const QString& text) {
    // Removing the key, rather than storing an empty text, lets each of the two getters return its
    // own default again.
    const WriteResult result =
        text.isEmpty() ? m_prefs.remove(prefkeys::gridVoltage) : m_prefs.set(prefkeys::gridVoltage, text);
    emit changed();
    return result;
}

bool BatteryConfigStore::openOverviewOnStartup() const {
    return m_prefs.read(prefkeys::openOverviewOnStartup);
}

WriteResult BatteryConfigStore::setOpenOverviewOnStartup(bool open) {
    const WriteResult result = m_prefs.set(prefkeys::openOverviewOnStartup, open);
    // Emitted whatever the outcome, so only the returned result tells whether the option was
    // stored.
    emit changed();
    return result;
}

bool BatteryConfigStore::keepRunningInTray() const {
    return m_prefs.read(prefkeys::keepRunningInTray);
}

WriteResult BatteryConfigStore::setKeepRunningInTray(bool keep) {
    return m_prefs.set(prefkeys::keepRunningInTray, keep);
}

bool BatteryConfigStore::trayHintShown() const {
    return m_prefs.read(prefkeys::trayHintShown);
}

void BatteryConfigStore::setTrayHintShown() {
    // The result is dropped: after a failed write trayHintShown() simply keeps reading the earlier
    // value.
    m_prefs.set(prefkeys::trayHintShown, true);
}

QStringList BatteryConfigStore::summarySelection() const {
    return m_prefs.read(prefkeys::summaryBatteryIds);
}

WriteResult BatteryConfigStore::setSummarySelection(const QStringList& ids) {
    // The ids are not compared with the stored batteries, and saveConfigs does not touch this key,
    // so the id of a removed battery stays in the selection until the next call.
    const WriteResult result = m_prefs.set(prefkeys::summaryBatteryIds, ids);
    emit changed();
    return result;
}

} // namespace ostreva
