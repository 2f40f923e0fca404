#pragma once

#include "core/sensor_map.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>
#include <vector>

// What goes to an MQTT broker and under which topics: the battery's slug, the topics, the state
// and availability payloads and the Home Assistant discovery configs. Pure: no I/O.
namespace ostreva::mqtt {

// The battery a reading belongs to, as the topics and the payloads name it.
struct BatteryIdentity {
    QString configId; // the configuration's id: the topics follow it, not the name
    QString name;     // the battery's display name
    QString code;     // the device code that was polled
};

// A stable slug of a configuration id: lower case, letters, digits and "_" only (any other run
// of characters one "_"), never empty ("battery").
QString slug(const QString& configId);

// Why `prefix` cannot be a topic prefix, or none when it can: empty, holding "+" or "#", or
// starting with "$".
std::optional<QString> topicPrefixError(const QString& prefix);

QString statusTopic(const QString& prefix);
QString stateTopic(const QString& prefix, const BatteryIdentity& battery);
QString availabilityTopic(const QString& prefix, const BatteryIdentity& battery);

inline QByteArray onlinePayload() {
    return QByteArrayLiteral("online");
}
inline QByteArray offlinePayload() {
    return QByteArrayLiteral("offline");
}

// The keys of `reading` that are published: the known sensors it holds, in catalogue order; cell
// voltages only for the cells the pack has ("cell_count" when it says, else those it reports).
std::vector<QString> publishedKeys(const SensorMap& reading);

// The state object of one reading: every published key (a number as a number, anything the
// battery did not report as null), "time" (ISO-8601 UTC, null when unknown), "name" and "code".
QByteArray statePayload(const BatteryIdentity& battery, const SensorMap& reading,
                        const std::optional<QDateTime>& time);
// The same with the reading's published keys already found.
QByteArray statePayload(const BatteryIdentity& battery, const SensorMap& reading,
                        const std::optional<QDateTime>& time, const std::vector<QString>& keys);

// One retained message: topic and payload (an empty payload removes a retained config).
struct Message {
    QString topic;
    QByteArray payload;
};

struct DiscoveryOptions {
    QString topicPrefix;
    QString discoveryPrefix;
    // The gap between two readings of a battery; a sensor expires after three of them.
    std::chrono::seconds cycle{10};
};

// "ostreva_<slug>_<key>"
QString uniqueId(const BatteryIdentity& battery, const QString& key);
// "<discovery prefix>/sensor/<unique id>/config"
QString configTopic(const QString& discoveryPrefix, const BatteryIdentity& battery, const QString& key);

// One discovery config per published key of `reading`, for its battery's device. The module's
// firmware ("firmware_version" of the reading) is the device's sw_version when known.
std::vector<Message> discoveryConfigs(const DiscoveryOptions& options, const BatteryIdentity& battery,
                                      const SensorMap& reading);

} // namespace ostreva::mqtt
