/*
 * Polls one configured battery and holds its latest reading, online state and firmware notes for a
 * screen, which learns of updates through changed(). start() loads the stored configuration and
 * grid voltage, fetches at once and then repeats on a timer. A poll builds an address from the
 * connection method, requests and checks the reply, compares firmware versions and then applies
 * all results together. Polls can overlap, so each takes a number, and m_lastApplied decides
 * whether its outcome still counts. Coroutines stop without touching members when the poller was
 * destroyed during a wait.
 */
#include "services/detail_poller.h"

#include "core/body_text.h"
#include "core/config_entry.h"
#include "core/endpoints.h"
#include "core/log.h"
#include "core/settings_rules.h"
#include "core/telemetry_rules.h"
#include "platform/http_client.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"

#include <QStringList>
#include <QTimer>

namespace ostreva {

namespace {

// Gives "[a, b]" for an object with keys a and b, and "[]" for an empty object or any other JSON
// value.
QString keyList(const Json& map) {
    QStringList keys;
    if (map.is_object())
        for (auto it = map.begin(); it != map.end(); ++it)
            keys << fromStd(it.key());
    return QStringLiteral("[") + keys.join(QStringLiteral(", ")) + QStringLiteral("]");
}

} // namespace

DetailPoller::DetailPoller(const AppServices& app, int configIndex, QObject* parent)
    : QObject(parent), m_app(app), m_configIndex(configIndex) {}

DetailPoller::~DetailPoller() = default;

// May be called again to reload: both timers are created once and then restarted. The load runs as
// a detached coroutine, so start() returns without waiting for the first reading.
void DetailPoller::start() {
    m_isLoadingConfig = true;
    if (!m_connectWaitTimer) {
        m_connectWaitTimer = new QTimer(this);
        m_connectWaitTimer->setSingleShot(true);
        connect(m_connectWaitTimer, &QTimer::timeout, this, [this] {
            // setOffline clears m_hasReading but not m_gotReading. A battery that answered once
            // and then dropped out is therefore not treated as one that has yet to answer.
            if (m_gotReading || m_hasReading || m_connectWaitOver)
                return;
            m_connectWaitOver = true;
            emit changed();
        });
    }
    m_connectWaitTimer->start(connectWait);
    _loadConfigAndStartFetching();
}

// Leaves m_readings and the notes as they were, and does not emit changed(); callers do that once
// their other fields are set.
void DetailPoller::setOffline() {
    m_hasReading = false;
    m_isOnline = false;
}

// The empty configuration also acts as a stop sign: _fetchData returns early on it, should it
// still be called.
void DetailPoller::stopPolling() {
    // The screen no longer knows its battery: it names none (its title reads "Battery - Error")
    // and offers no upgrade for a module that is no longer configured.
    m_batteryConfig = Json::object();
    m_firmwareUpdateAvailable = false;
    m_releasedFirmware.clear();
    m_moduleLocalIp.clear();
    if (m_pollTimer)
        m_pollTimer->stop();
    // A poll still under way must not bring back a reading of what is no longer configured.
    m_lastApplied = m_pollsStarted;
}

TelemetryClient::UnwrapOptions DetailPoller::unwrapOptions(int method) {
    using TelemetryClient::UnwrapFailure;
    TelemetryClient::UnwrapOptions o;
    // For method 0 no key is copied; for other values firmware_version is named as a key to copy.
    o.copiedKeys = method == 0 ? QStringList() : QStringList{QStringLiteral("firmware_version")};
    o.copyAsText = true;
    o.directNeedsReadings = true;
    o.category = &lcDetail;
    // Captures nothing, so the callback does not depend on this poller staying alive.
    o.warnings = [](UnwrapFailure failure, const QString&, const QString&,
                    const SensorMap& map) -> QStringList {
        // The two custom cases leave the switch for the shared return below, which also lists the
        // keys that did arrive. Without a default, compilers can warn when a new failure kind is
        // not handled.
        switch (failure) {
        case UnwrapFailure::directNoSensor:
            return {QStringLiteral("Warning: Direct Server data missing 'sensor' Map.")};
        case UnwrapFailure::directSensorEmpty:
        case UnwrapFailure::directNoReadings:
            return {QStringLiteral("Warning: 'sensor' key found but data is empty/unexpected.")};
        case UnwrapFailure::customNotObject:
        case UnwrapFailure::customNoReadings:
            break;
        }
        return {QStringLiteral("Warning: Custom DNS payload empty/unexpected."),
                QStringLiteral("Custom DNS keys: ") + keyList(map)};
    };
    return o;
}

QCoro::Task<> DetailPoller::_loadConfigAndStartFetching() {
    QPointer<DetailPoller> self(this);

    const BatteryConfigStore::Entry stored = m_app.configStore().entryAt(m_configIndex);
    if (!stored.error.isEmpty()) {
        qCWarning(lcDetail).noquote() << QStringLiteral("Error decoding battery_configs: ") + stored.error;
        // Cleared on each way out, before changed(), so the screen does not stay in its loading
        // state after an error.
        m_isLoadingConfig = false;
        setOffline();
        stopPolling();
        emit changed();
        co_return;
    }

    // With 3 stored batteries, the indexes 0 to 2 are accepted. An index that was right earlier
    // can fall outside after a deletion.
    if (m_configIndex < 0 || m_configIndex >= stored.length) {
        qCWarning(lcDetail).noquote()
            << QStringLiteral("Error: Battery config index ") + QString::number(m_configIndex) +
                   QStringLiteral(" is out of bounds. Total configs: ") + QString::number(stored.length);
        m_isLoadingConfig = false;
        setOffline();
        stopPolling(); // the battery is gone (deleted in the settings screen)
        emit changed();
        co_return;
    }

    m_batteryConfig = stored.config;
    m_isLoadingConfig = false;
    emit changed();

    // Awaited so that the grid voltage is set before the first poll starts.
    co_await _loadGridVoltage();
    if (!self)
        co_return;

    // An entry can exist and still be empty. No timer is started for it, and one left running by
    // an earlier load only reaches the early return in _fetchData.
    if (m_batteryConfig.empty()) {
        setOffline();
        emit changed();
        co_return;
    }

    // Not awaited: the first reading need not wait a full period, and the timer starts while this
    // request is still under way.
    _fetchData();
    if (!m_pollTimer) {
        m_pollTimer = new QTimer(this);
        m_pollTimer->setObjectName(QStringLiteral("detailPollTimer"));
        connect(m_pollTimer, &QTimer::timeout, this, [this] { _fetchData(); });
    }
    // One timer for the life of the screen: a reload restarts it rather than adding another.
    m_pollTimer->stop();
    m_pollTimer->start(pollPeriod);
}

QCoro::Task<> DetailPoller::_loadGridVoltage() {
    m_gridVoltage = m_app.configStore().gridVoltage();
    // Only the logged text is cut to the limit; m_gridVoltage keeps the stored value whole.
    qCInfo(lcDetail).noquote() << QStringLiteral("[Grid] Loaded grid voltage: \"") +
                                      cutText(m_gridVoltage, settingsrules::gridVoltageChars) +
                                      QStringLiteral("\"");
    emit changed();
    co_return;
}

QCoro::Task<> DetailPoller::_fetchData() {
    QPointer<DetailPoller> self(this);
    // Each way out of this method emits pollFinished, except when the poller itself was destroyed.
    if (m_batteryConfig.empty()) {
        emit pollFinished();
        co_return;
    }
    // If poll 5 finishes before poll 4, m_lastApplied is 5 and poll 4 is dropped, since 4 > 5 is
    // false. If they finish in order, both are applied.
    const quint64 seq = ++m_pollsStarted;
    // Applies a poll's outcome unless a newer poll has already been applied.
    const auto current = [this, seq] { return seq > m_lastApplied; };

    const qint64 stamp = TelemetryClient::refreshStamp(clock());
    const Json config = m_batteryConfig;
    const std::optional<ConnectionMethod> method = configentry::detailPollerMethod(config);
    // Kept as a local because it is needed again after the waits, when a reload may have replaced
    // m_batteryConfig.
    const QString code = configentry::text(config, "uniqueCode").trimmed();
    const QString storedDns = configentry::text(config, "dnsUrl");
    const QString dnsUrl = storedDns.trimmed();

    // Stays empty when the method is unknown or its settings are incomplete. An empty method
    // equals neither case, so a poll that gets past the address check has a method that can be
    // dereferenced.
    std::optional<QString> address;
    if (method == ConnectionMethod::directServer) {
        address =
            TelemetryClient::directServerUrl(m_app.endpoints(), m_app.configStore().baseUrl(), code, stamp);
        if (address) {
            qCInfo(lcDetail).noquote()
                << QStringLiteral("Attempting Direct Server fetch from URL: ") + maskToken(*address);
            qCInfo(lcDetail).noquote() << QStringLiteral("Base URL: ") + m_app.configStore().baseUrl() +
                                              QStringLiteral(", Unique Code: ") + code;
        } else {
            qCWarning(lcDetail).noquote()
                << "Error: Direct Server configuration missing Unique Code, Secret Token, or Base URL.";
        }
    } else if (method == ConnectionMethod::customDNS) {
        address = TelemetryClient::moduleUrl(dnsUrl, stamp, /*stripDataSuffix*/ false);
        if (address) {
            // Rebuilt from the same stamp to cut the address back for the log: with stamp 12, the
            // ending ":7000/data?refresh=12" is dropped. An address that ends differently is
            // logged whole.
            const QString suffix = QStringLiteral(":7000/data?refresh=") + QString::number(stamp);
            const QString before =
                address->endsWith(suffix) ? address->left(address->size() - suffix.size()) : *address;
            qCInfo(lcDetail).noquote()
                << QStringLiteral("Attempting Custom DNS fetch from URL: ") + maskToken(*address) +
                       QStringLiteral(" (raw dnsUrlFromConfig=") + storedDns + QStringLiteral(")");
            qCInfo(lcDetail).noquote()
                << QStringLiteral("Attempting Custom DNS fetch from URL: ") + maskToken(*address);
            qCInfo(lcDetail).noquote() << QStringLiteral("Custom DNS URL: ") + maskToken(before);
        } else {
            qCWarning(lcDetail).noquote() << "Error: Custom DNS URL not configured for this battery.";
        }
    } else {
        qCWarning(lcDetail).noquote() << "Error: Unknown connection method configured for this battery.";
    }

    // A missing address is an outcome too. It takes the poll's number, so an older request still
    // waiting cannot put the battery back online.
    if (!address) {
        if (current()) {
            m_lastApplied = seq;
            setOffline();
            emit changed();
        }
        emit pollFinished();
        co_return;
    }
    // Log lines from here on use this masked text in place of the address, which can carry a
    // token.
    const QString shown = maskToken(*address);

    // The failure of steps after the request: one log line, offline, previous reading kept.
    const auto fail = [&](const QString& error) {
        // The lambda refers to this object and to locals by reference, so after a wait it may be
        // called only once self has been checked.
        qCWarning(lcDetail).noquote()
            << QStringLiteral("Error fetching data from ") + shown + QStringLiteral(": ") + error;
        if (current()) {
            m_lastApplied = seq;
            setOffline();
            emit changed();
        }
        emit pollFinished();
    };

    HttpOptions options;
    options.deadline = requestDeadline;
    // Ties the request to this poller, so it is abandoned when the poller is destroyed.
    options.owner = this;
    const HttpResult reply = co_await m_app.http().get(*address, options);
    if (!self)
        co_return;

    // Looked at before the status, so a connection failure is logged with its own text and not as
    // an odd status code.
    if (!reply.error.isEmpty()) {
        fail(reply.error);
        co_return;
    }
    if (reply.status != 200) {
        qCWarning(lcDetail).noquote() << QStringLiteral("Warning: HTTP status code ") +
                                             QString::number(reply.status) + QStringLiteral(" from ") + shown;
        if (current()) {
            m_lastApplied = seq;
            setOffline();
            emit changed();
        }
        emit pollFinished();
        co_return;
    }

    QString decodeError;
    // A "nan" word is read as null: a value the battery did not report.
    const auto payload = TelemetryClient::decodeReading(reply.body, &decodeError);
    if (!payload) {
        fail(decodeError);
        co_return;
    }
    if (!payload->is_object()) {
        fail(QStringLiteral("expected a JSON object, found %1")
                 .arg(QString::fromLatin1(payload->type_name())));
        co_return;
    }

    // Notes the screen shows next to the reading.
    QString readingTimeText, lastUpdateNote, localIp;
    // A "ts" of another type is ignored and only leaves the time text empty, unlike the two notes
    // below, where a wrong type rejects the whole reading.
    if (auto ts = payload->find("ts"); ts != payload->end() && ts->is_string())
        readingTimeText = jsonString(*ts);
    // Both texts are collected in locals first, so a failure on the second does not leave the
    // first already changed on the screen.
    for (auto [key, target] : {std::pair{"last_update", &lastUpdateNote}, std::pair{"local_ip", &localIp}}) {
        auto it = payload->find(key);
        if (it == payload->end() || it->is_null())
            continue; // a null is an absent value: no text
        // For example, a "last_update" of 5 ends the poll as a failure with the text "last_update"
        // is number, not text.
        if (!it->is_string()) {
            fail(QStringLiteral("\"%1\" is %2, not text")
                     .arg(QLatin1String(key), QString::fromLatin1(it->type_name())));
            co_return;
        }
        *target = jsonString(*it);
    }

    // The version the firmware check compares: inside "sensor" first, else at the top level.
    const auto sensor = payload->find("sensor");
    const bool sensorIsObject = sensor != payload->end() && sensor->is_object();
    // A "sensor" object without the key falls through to the top level. If neither has it, this
    // stays empty and no upgrade is offered.
    QString checkedFirmware;
    if (sensorIsObject && sensor->contains("firmware_version"))
        checkedFirmware = TelemetryClient::valueText(sensor->at("firmware_version")).trimmed();
    else if (payload->contains("firmware_version"))
        checkedFirmware = TelemetryClient::valueText(payload->at("firmware_version")).trimmed();

    // The reading is held back until this check ends, but a failed check does not discard it: the
    // result then just names no release. A newer poll may finish during the wait, which is why
    // current() is asked again below.
    const FirmwareCheck firmware = co_await checkFirmware(checkedFirmware, shown);
    if (!self)
        co_return;

    // A request was sent, so the method is one of the two.
    auto [reading, usable] =
        TelemetryClient::unwrapSensorMap(*payload, *method, code, reply.body, unwrapOptions(int(*method)));
    readings::markNotReported(reading);

    if (current()) {
        m_lastApplied = seq;
        m_readingTimeText = readingTimeText;
        m_lastUpdateNote = lastUpdateNote;
        m_moduleLocalIp = localIp;
        m_releasedFirmware = firmware.released;
        m_firmwareUpdateAvailable = firmware.updateAvailable;
        // Replaced even when the reading is not usable, unlike the failures above, which keep the
        // previous one.
        m_readings = reading;
        m_hasReading = usable;
        // A usable reading that lacks one of the three, say total_voltage, is shown but counts as
        // offline. Only the presence of the key is tested, so a null value passes.
        m_isOnline = usable && reading.contains("state_of_charge") && reading.contains("total_voltage") &&
                     reading.contains("current");
        if (usable)
            m_gotReading = true;
        // What the screen shows is the reading's own version; the check above used the payload's.
        auto fw = reading.find("firmware_version");
        m_moduleFirmware = fw != reading.end() ? TelemetryClient::valueText(*fw) : QString();
        emit changed();
    }
    emit pollFinished();
}

// The texts are taken by value so that they live in the coroutine across the wait. The address
// serves only the log lines, so callers pass the masked form.
QCoro::Task<DetailPoller::FirmwareCheck> DetailPoller::checkFirmware(QString moduleFirmware,
                                                                     QString telemetryAddress) {
    QPointer<DetailPoller> self(this);
    FirmwareCheck out;

    HttpOptions options;
    options.deadline = manifestDeadline;
    options.owner = this;
    const HttpResult reply = co_await m_app.http().get(m_app.endpoints().firmwareManifest(), options);
    if (!self)
        co_return out;

    // Stays empty for a status other than 200 and for a manifest without "version". Both then
    // return no release and no update, without a log line.
    QString error;
    if (!reply.error.isEmpty()) {
        error = reply.error;
    } else if (reply.status == 200) {
        QString decodeError;
        const auto manifest = TelemetryClient::decodePayload(reply.body, &decodeError, /*replaceNan*/ false);
        if (!manifest)
            error = decodeError;
        else if (!manifest->is_object())
            error = QStringLiteral("expected a JSON object, found %1")
                        .arg(QString::fromLatin1(manifest->type_name()));
        else if (auto v = manifest->find("version"); v != manifest->end())
            out.released = TelemetryClient::valueText(*v).trimmed();
    }

    if (!error.isEmpty()) {
        qCWarning(lcDetail).noquote()
            << QStringLiteral("OSTREVA DIRECT FETCH FAILED URL: ") + telemetryAddress;
        qCWarning(lcDetail).noquote() << QStringLiteral("OSTREVA DIRECT FETCH ERROR: ") + error;
        qCWarning(lcDetail).noquote() << "(no stack trace available)";
        qCWarning(lcDetail).noquote() << QStringLiteral("Error fetching manifest.json: ") + error;
        out.released.clear();
        out.updateAvailable = false;
        co_return out;
    }

    // The versions are compared as text, not ranked: 1.3 against a released 1.3 gives false, and
    // 1.3 against 1.4 gives true. If either is empty, there is nothing to compare and the answer
    // is false.
    out.updateAvailable =
        !moduleFirmware.isEmpty() && !out.released.isEmpty() && moduleFirmware != out.released;
    co_return out;
}

} // namespace ostreva
