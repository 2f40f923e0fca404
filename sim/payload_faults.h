#pragma once

#include "core/json.h"
#include "http_reply.h"
#include "simulator.h"

#include <QDateTime>

namespace ostreva::sim {

// How old a stale reading is: the module stopped reporting this long ago.
constexpr qint64 kStaleSeconds = 3 * 3600;

// The reply body for a JSON payload under a fault. Faults of delivery (late, drip, dropped)
// only pick how the bytes go out; see deliveryFor().
HttpReply faultedJsonReply(Json payload, const Fault& fault, const QDateTime& nowUtc);

DeliveryOptions deliveryFor(const Fault& fault, bool keepAlive);

// "YYYY-MM-DD HH:MM:SS" in UTC.
QString tsText(const QDateTime& utc);

} // namespace ostreva::sim
