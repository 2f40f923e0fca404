#include "services/code_validation.h"

#include "core/json.h"
#include "core/log.h"
#include "platform/http_client.h"

namespace ostreva {

namespace {

// A reply value as text: text as it is, true/false, numbers in their JSON form, and anything
// else as its JSON text.
QString valueText(const Json& v) {
    return v.is_string() ? jsonString(v) : dumpJson(v);
}

QString unexpected(const QString& error) {
    return QStringLiteral("Unexpected error: ") + error;
}

// The error text of a 200 reply that is not a JSON object, or empty when it is one.
QString bodyError(const Json& decoded) {
    if (decoded.is_discarded())
        return QStringLiteral("FormatException: the reply is not valid JSON");
    if (!decoded.is_object())
        return QStringLiteral("FormatException: expected a JSON object, got %1")
            .arg(QString::fromLatin1(decoded.type_name()));
    return {};
}

} // namespace

CodeValidationResult CodeValidation::interpretReply(int status, const QString& body) {
    if (status != 200)
        return {false, QStringLiteral("Server error ") + QString::number(status)};
    const Json decoded = parseJson(body);
    if (const QString error = bodyError(decoded); !error.isEmpty())
        return {false, unexpected(error)};
    CodeValidationResult result;
    result.answered = true;
    if (auto it = decoded.find("valid"); it != decoded.end())
        result.isValid =
            (it->is_boolean() && it->get<bool>()) || valueText(*it).toLower() == QLatin1String("true");
    auto msg = decoded.find("message");
    result.message =
        msg == decoded.end() || msg->is_null() ? QStringLiteral("Unknown server response") : valueText(*msg);
    return result;
}

QCoro::Task<CodeValidationResult> CodeValidation::_actualValidateUniqueCode(QString code,
                                                                            QPointer<QObject> owner) {
    qCInfo(lcSettings).noquote() << QStringLiteral("🟠 Validating code: '") + code + QStringLiteral("'");
    // Everything the rest needs is copied first: this object may be gone when the reply comes.
    HttpClient& http = m_http;
    HttpOptions options;
    options.deadline = deadline;
    options.owner = owner;
    const HttpResult reply = co_await http.get(m_endpoints.validateCode(code), options);

    int status = reply.status;
    QString body = reply.body;
    if (reply.timedOut) {
        qCWarning(lcSettings).noquote() << "🔴 Validation timeout";
        status = 500;
        body = QStringLiteral(R"({"valid":false,"message":"Request timed out."})");
    } else if (!reply.error.isEmpty() && (reply.tooLarge || reply.aborted)) {
        qCWarning(lcSettings).noquote() << QStringLiteral("🔴 Exception: ") + reply.error;
        co_return CodeValidationResult{false, unexpected(reply.error)};
    } else if (!reply.error.isEmpty()) {
        // No connection, or one that broke before the reply was whole: whatever arrived is no answer.
        qCWarning(lcSettings).noquote() << "🔴 SocketException: no network/DNS";
        co_return CodeValidationResult{
            false, QStringLiteral("Network error: please check your internet connection.")};
    }
    qCInfo(lcSettings).noquote() << QStringLiteral("🟢 HTTP ") + QString::number(status) +
                                        QStringLiteral(" → ") + body;

    if (status == 200) {
        if (const QString error = bodyError(parseJson(body)); !error.isEmpty()) {
            qCWarning(lcSettings).noquote() << QStringLiteral("🔴 Exception: ") + error;
            co_return CodeValidationResult{false, unexpected(error)};
        }
    }
    co_return interpretReply(status, body);
}

} // namespace ostreva
