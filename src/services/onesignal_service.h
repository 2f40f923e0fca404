#pragma once

#include <QString>
#include <QCoroTask>
#include <optional>

namespace ostreva {

// The push-message service. It is not offered on the desktop: init() only says so and no
// subscription is ever registered.
class OneSignalService {
public:
    QCoro::Task<> init();
    std::optional<QString> subscriptionId() const { return std::nullopt; }
};

} // namespace ostreva
