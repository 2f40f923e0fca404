/*
 * Posts a rule, or the id of a rule to delete, as JSON and reduces the reply to an id or a yes/no.
 * The two coroutines do the sending; building the body and judging the reply use their arguments
 * alone, so both can be checked without a network. Callers get the same empty or false result for
 * a transport error, an unusable reply and a refusal.
 */
#include "services/alerts/rule_server_copy.h"

#include "core/json.h"
#include "core/log.h"
#include "platform/http_client.h"

namespace ostreva {

Json RuleServerCopy::uploadBody(const Upload& upload) {
    const NotificationRule& r = upload.rule;
    Json j = Json::object();
    j["deviceUserId"] = toStd(upload.deviceUserId);
    // Without an id the key is left out, not sent as null.
    if (r.ruleId)
        j["ruleId"] = *r.ruleId;
    j["batteryUniqueCode"] = toStd(r.batteryUniqueCode);
    j["stateTrigger"] = toStd(storedForm(r.stateTrigger));
    j["sensorType"] = toStd(r.sensorType);
    j["thresholdValue"] = double(r.thresholdValue);
    j["customMessage"] = toStd(r.customMessage);
    j["recurrence"] = toStd(storedForm(r.recurrence));
    j["isActive"] = r.isActive;
    j["sendEmail"] = r.sendEmail;
    j["emailAddress"] = toStd(r.emailAddress);
    return j;
}

std::optional<qint64> RuleServerCopy::interpretUploadReply(const QString& body, bool* logRefusal) {
    *logRefusal = false;
    const Json reply = parseJson(body);
    if (!reply.is_object())
        return std::nullopt; // not JSON (or no object): a failed step, nothing logged
    const auto success = reply.find("success");
    const auto id = reply.find("ruleId");
    // Success must be the JSON boolean: 1 or "true" counts as a refusal. With success true, ruleId
    // 12 gives 12, null sets logRefusal, and "12" or 12.0 gives nothing and logs nothing.
    if (success != reply.end() && *success == Json(true) && id != reply.end() && !id->is_null()) {
        if (!id->is_number_integer())
            return std::nullopt; // a rule id that is no whole number: a failed step, nothing logged
        return id->get<qint64>();
    }
    *logRefusal = true;
    return std::nullopt;
}

bool RuleServerCopy::interpretDeleteReply(const QString& body, QString* error) {
    const Json reply = parseJson(body);
    // Tested before is_object(), which is also false for a discarded value and would give the
    // wrong message.
    if (reply.is_discarded()) {
        *error = QStringLiteral("FormatException: the reply is not JSON");
        return false;
    }
    if (!reply.is_object()) {
        *error = QStringLiteral("the reply is not a JSON object");
        return false;
    }
    const auto success = reply.find("success");
    // A readable refusal returns false and leaves error untouched, so the caller must pass it in
    // empty.
    return success != reply.end() && success->is_boolean() && success->get<bool>();
}

QCoro::Task<std::optional<qint64>> RuleServerCopy::sendNotificationRuleToServer(Upload upload) {
    const QByteArray body = QByteArray::fromStdString(uploadBody(upload).dump());
    HttpOptions options;
    options.owner = owner;
    const HttpResult reply =
        co_await m_http.post(m_endpoints.notificationRules(), body, "application/json", options);
    if (!reply.error.isEmpty())
        co_return std::nullopt;
    bool refused = false;
    const auto id = interpretUploadReply(reply.body, &refused);
    if (refused)
        qCInfo(lcAlerts).noquote() << QStringLiteral(
            "[Rule Upload] Server returned success=false or no ruleId");
    co_return id;
}

QCoro::Task<bool> RuleServerCopy::sendDeleteRuleToServer(qint64 ruleId) {
    const QByteArray body = QByteArray::fromStdString(Json{{"ruleId", ruleId}}.dump());
    HttpOptions options;
    options.deadline = deleteDeadline;
    options.owner = owner;
    const HttpResult reply =
        co_await m_http.post(m_endpoints.deleteRule(), body, "application/json", options);
    QString error = reply.error;
    bool ok = false;
    // After a transport error the body is not parsed, so the log keeps the transport's reason.
    if (error.isEmpty())
        ok = interpretDeleteReply(reply.body, &error);
    if (!error.isEmpty())
        qCWarning(lcAlerts).noquote() << QStringLiteral("[Rule Delete Error] ") + error;
    co_return ok;
}

} // namespace ostreva
