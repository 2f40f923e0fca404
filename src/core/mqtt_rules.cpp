/*
 * Builds the topics and JSON payloads that describe a battery to an MQTT broker and to Home
 * Assistant. publishedKeys() picks the sensors of a reading, and both the state payload and the
 * discovery configs are made from that choice, so each config points at a key the state object
 * holds. The battery's slug ties the rest together: it is part of the state and availability
 * topics, the unique ids and the device identifier. The functions keep nothing between calls
 * except a lookup table made from the sensor catalogue on first use.
 */
#include "core/mqtt_rules.h"

#include "core/reading_rules.h"
#include "core/sensor_catalogue.h"

#include <QTimeZone>

#include <algorithm>
#include <unordered_map>

namespace ostreva::mqtt {

namespace {

const QString kCellPrefix = QStringLiteral("cell_voltage_");

// A published value: a number as a number (numeric text too), everything else null.
Json publishedValue(const Json& value) {
    // Asked first, so that a number or text standing for "not reported" becomes null instead of
    // passing as a measurement.
    if (readings::isNotReported(value))
        return nullptr;
    if (value.is_number())
        return value;
    if (value.is_string()) {
        bool ok = false;
        const double n = jsonString(value).trimmed().toDouble(&ok);
        if (ok && std::isfinite(n))
            return n;
    }
    return nullptr;
}

// The sensor's name in Home Assistant: the catalogue's label, or its key in words.
QString sensorName(const SensorInfo& info) {
    if (!info.label.isEmpty())
        return info.label;
    // Empty parts are skipped, so each word has a first letter to raise: "cell_voltage_3" becomes
    // "Cell Voltage 3".
    QStringList words = info.key.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    for (QString& w : words)
        w[0] = w[0].toUpper();
    return words.join(QLatin1Char(' '));
}

struct SensorKind {
    const char* deviceClass; // nullptr: none
    int precision;
};

// The unit decides the kind, and the key only refines it. Cell voltages keep three decimals where
// the total keeps two, and of the percentages only the state of charge is a "battery" to Home
// Assistant. A unit not listed here gets no device class and two decimals.
SensorKind kindOf(const SensorInfo& info) {
    const QString& u = info.unit;
    if (u == QLatin1String("V"))
        return {"voltage", info.key == QLatin1String("total_voltage") ? 2 : 3};
    if (u == QLatin1String("A"))
        return {"current", 2};
    if (u == QLatin1String("W"))
        return {"power", 0};
    if (u == QStringLiteral("°C"))
        return {"temperature", 1};
    if (u == QLatin1String("%"))
        return {info.key == QLatin1String("state_of_charge") ? "battery" : nullptr, 0};
    return {nullptr, 2};
}

} // namespace

// The separator is written only when a further letter or digit follows, so runs at either end
// vanish: "--Pack 12 / B!" becomes "pack_12_b". Letters outside a to z count as separators.
// Changing this rule renames the topics and unique ids, and Home Assistant would then see new
// sensors.
QString slug(const QString& configId) {
    QString out;
    bool gap = false;
    for (const QChar c : configId.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            if (gap && !out.isEmpty())
                out += QLatin1Char('_');
            gap = false;
            out += c;
        } else {
            gap = true;
        }
    }
    return out.isEmpty() ? QStringLiteral("battery") : out;
}

std::optional<QString> topicPrefixError(const QString& prefix) {
    if (prefix.trimmed().isEmpty())
        return QStringLiteral("The topic prefix must not be empty.");
    // Both characters are wildcards for subscribers, and MQTT forbids them in a topic that is
    // published to.
    if (prefix.contains(QLatin1Char('+')) || prefix.contains(QLatin1Char('#')))
        return QStringLiteral("The topic prefix must not contain \"+\" or \"#\".");
    // Topics starting with "$" are set apart for the broker's own use.
    if (prefix.startsWith(QLatin1Char('$')))
        return QStringLiteral("The topic prefix must not start with \"$\".");
    return std::nullopt;
}

// One topic for the whole prefix, shared by its batteries; the per-battery one is
// availabilityTopic().
QString statusTopic(const QString& prefix) {
    return prefix + QStringLiteral("/status");
}

QString stateTopic(const QString& prefix, const BatteryIdentity& battery) {
    return prefix + QLatin1Char('/') + slug(battery.configId) + QStringLiteral("/state");
}

QString availabilityTopic(const QString& prefix, const BatteryIdentity& battery) {
    return prefix + QLatin1Char('/') + slug(battery.configId) + QStringLiteral("/availability");
}

std::vector<QString> publishedKeys(const SensorMap& reading) {
    std::vector<QString> keys;
    if (!reading.is_object())
        return keys;
    // A pack that says how many cells it has may report empty slots beyond them (as 0).
    int cellCount = -1;
    // A count of zero or less is taken as no count. cellCount then stays -1 and no cell is left
    // out.
    if (const auto it = reading.find("cell_count");
        it != reading.end() && it->is_number() && !readings::isNotReported(*it) && it->get<double>() > 0)
        cellCount = int(it->get<double>());
    // Where each of the table's keys stands in the table and which cell it is (0: none), made
    // once: this runs for every reading, and a reading's own keys are looked up, not the table's.
    struct Place {
        std::size_t row;
        int cell;
    };
    // The row numbers kept here are used again on later calls to index sensorTable(), so the table
    // must keep its order while the program runs.
    static const std::unordered_map<std::string, Place> places = [] {
        std::unordered_map<std::string, Place> out;
        const std::vector<SensorInfo>& table = sensorTable();
        for (std::size_t k = 0; k < table.size(); ++k) {
            const QString& key = table[k].key;
            // A key that is not a cell, or whose ending is not a number, gets cell 0, which the
            // cell count can never exclude.
            const int cell = key.startsWith(kCellPrefix) ? key.mid(kCellPrefix.size()).toInt() : 0;
            out.emplace(toStd(key), Place{k, cell});
        }
        return out;
    }();
    std::vector<std::size_t> rows;
    rows.reserve(reading.size());
    for (auto it = reading.begin(); it != reading.end(); ++it) {
        const auto place = places.find(it.key());
        if (place == places.end())
            continue;
        // With a cell count of 16, "cell_voltage_17" is dropped and "cell_voltage_16" stays.
        if (cellCount >= 0 && place->second.cell > cellCount)
            continue;
        rows.push_back(place->second.row);
    }
    // In the table's order, whatever the reading's.
    std::sort(rows.begin(), rows.end());
    const std::vector<SensorInfo>& table = sensorTable();
    keys.reserve(rows.size());
    for (const std::size_t row : rows)
        keys.push_back(table[row].key);
    return keys;
}

QByteArray statePayload(const BatteryIdentity& battery, const SensorMap& reading,
                        const std::optional<QDateTime>& time) {
    return statePayload(battery, reading, time, publishedKeys(reading));
}

// The keys have to come from this same reading: it is const, so looking up a missing key cannot
// add one and is not allowed. The time, name and code are written after the sensors and would
// replace a sensor of the same name.
QByteArray statePayload(const BatteryIdentity& battery, const SensorMap& reading,
                        const std::optional<QDateTime>& time, const std::vector<QString>& keys) {
    Json state = Json::object();
    for (const QString& key : keys) {
        const std::string k = toStd(key);
        state[k] = publishedValue(reading[k]);
    }
    // Converted to UTC first, so the text ends in "Z" and does not depend on the computer's time
    // zone.
    if (time && time->isValid())
        state["time"] = toStd(time->toUTC().toString(Qt::ISODate));
    else
        state["time"] = nullptr;
    state["name"] = toStd(battery.name);
    state["code"] = toStd(battery.code);
    return QByteArray::fromStdString(state.dump());
}

// The key follows the slug: a configuration id "Pack 1" and the key "current" give
// "ostreva_pack_1_current".
QString uniqueId(const BatteryIdentity& battery, const QString& key) {
    return QStringLiteral("ostreva_") + slug(battery.configId) + QLatin1Char('_') + key;
}

QString configTopic(const QString& discoveryPrefix, const BatteryIdentity& battery, const QString& key) {
    return discoveryPrefix + QStringLiteral("/sensor/") + uniqueId(battery, key) + QStringLiteral("/config");
}

std::vector<Message> discoveryConfigs(const DiscoveryOptions& options, const BatteryIdentity& battery,
                                      const SensorMap& reading) {
    std::vector<Message> out;
    Json device = Json::object();
    // Home Assistant groups sensors into a device by this identifier. It follows the configuration
    // id, so renaming the battery keeps the device.
    device["identifiers"] = Json::array({toStd(QStringLiteral("ostreva_") + slug(battery.configId))});
    device["name"] = toStd(battery.name.isEmpty() ? battery.code : battery.name);
    device["manufacturer"] = "Ostreva";
    // The reading is tested for being an object twice because the first test only chooses the
    // iterator. A numeric version is written out as text.
    if (const auto fw = reading.is_object() ? reading.find("firmware_version") : reading.end();
        reading.is_object() && fw != reading.end() && (fw->is_string() || fw->is_number()) &&
        !readings::isNotReported(*fw))
        device["sw_version"] = fw->is_string() ? fw->get<std::string>() : fw->dump();
    // With a cycle of 10 seconds a sensor expires after 30, so a single late reading does not make
    // it unavailable. A cycle of zero or less leaves the expiry out.
    const qint64 expireAfter = 3 * qint64(options.cycle.count());
    for (const QString& key : publishedKeys(reading)) {
        const SensorInfo* info = sensorInfo(key);
        if (!info)
            continue;
        const SensorKind kind = kindOf(*info);
        Json config = Json::object();
        config["name"] = toStd(sensorName(*info));
        config["unique_id"] = toStd(uniqueId(battery, key));
        config["object_id"] = toStd(uniqueId(battery, key));
        config["state_topic"] = toStd(stateTopic(options.topicPrefix, battery));
        // The template picks this sensor's value from the state object, so the key must be spelled
        // as statePayload() writes it.
        config["value_template"] = toStd(QStringLiteral("{{ value_json.%1 }}").arg(key));
        if (kind.deviceClass)
            config["device_class"] = kind.deviceClass;
        if (!info->unit.isEmpty())
            config["unit_of_measurement"] = toStd(info->unit);
        config["state_class"] = "measurement";
        config["suggested_display_precision"] = kind.precision;
        // Under mode "all" the sensor is available only while both topics say so. No payload words
        // are given here, which works because onlinePayload() and offlinePayload() match Home
        // Assistant's defaults.
        config["availability"] = Json::array({
            Json{{"topic", toStd(statusTopic(options.topicPrefix))}},
            Json{{"topic", toStd(availabilityTopic(options.topicPrefix, battery))}},
        });
        config["availability_mode"] = "all";
        if (expireAfter > 0)
            config["expire_after"] = expireAfter;
        // Each config repeats the whole device, since each is a message of its own and may be the
        // first to arrive.
        config["device"] = device;
        out.push_back(
            {configTopic(options.discoveryPrefix, battery, key), QByteArray::fromStdString(config.dump())});
    }
    return out;
}

} // namespace ostreva::mqtt
