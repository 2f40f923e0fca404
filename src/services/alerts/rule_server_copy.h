#pragma once

#include "core/endpoints.h"
#include "core/notification_rule.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <optional>

namespace ostreva {

class HttpClient;

// Copies an alert rule's state to the vendor server and deletes rules there. Neither call
// raises an error: failure shows only in the result and the log lines.
class RuleServerCopy {
public:
    RuleServerCopy(HttpClient& http, Endpoints endpoints) : m_http(http), m_endpoints(std::move(endpoints)) {}

    // The body keys of an upload, in their order.
    struct Upload {
        QString deviceUserId; // this installation's push subscription
        NotificationRule rule;
    };
    static Json uploadBody(const Upload& upload);

    // The server's rule id, or none (the server said no, or no answer at all).
    QCoro::Task<std::optional<qint64>> sendNotificationRuleToServer(Upload upload);
    QCoro::Task<bool> sendDeleteRuleToServer(qint64 ruleId);

    // The reply rules, on the reply body's text. `logRefusal` is set when the reply was JSON but
    // did not give a rule id (the "[Rule Upload]" line), not when it was no JSON at all.
    static std::optional<qint64> interpretUploadReply(const QString& body, bool* logRefusal);
    // True exactly when "success" is the JSON value true; *error says why a reply was unreadable.
    static bool interpretDeleteReply(const QString& body, QString* error);

    // How long a delete may take before it counts as failed (a reply that never ends must not
    // leave the user waiting).
    std::chrono::milliseconds deleteDeadline{std::chrono::seconds(15)};
    // When this object goes away, a request in flight is aborted.
    QPointer<QObject> owner;

private:
    HttpClient& m_http;
    Endpoints m_endpoints;
};

} // namespace ostreva
