#pragma once

#include "core/endpoints.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

namespace ostreva {

class HttpClient;

// What a check came to.
enum class CodeVerdict {
    valid,    // the server confirmed the code
    invalid,  // the server answered that the code is not valid
    noAnswer, // no verdict was had: no network, time limit, server error, malformed reply
};

// What the server said about a device code.
struct CodeValidationResult {
    bool isValid = false;
    QString message;
    // The server gave its verdict (status 200 with a JSON object). False for every failure to
    // get one, which says nothing about the code itself.
    bool answered = false;

    CodeVerdict verdict() const {
        return isValid ? CodeVerdict::valid : answered ? CodeVerdict::invalid : CodeVerdict::noAnswer;
    }
};

// Asks the vendor server whether a device code names a real module ("/validate_code.php").
// Never fails to its caller: every failure becomes a result that is not valid, with a message.
// The request address holds the access token and is never logged.
class CodeValidation {
public:
    CodeValidation(HttpClient& http, Endpoints endpoints) : m_http(http), m_endpoints(std::move(endpoints)) {}

    // Limit for the whole request.
    std::chrono::milliseconds deadline{10000};

    // When `owner` is destroyed the request is abandoned (the result is then not valid).
    // Safe to destroy this object while a check is running.
    QCoro::Task<CodeValidationResult> _actualValidateUniqueCode(QString code, QPointer<QObject> owner = {});

    // The verdict for a complete reply (status and decoded body text). Logs nothing.
    // Throws nothing: a body that is not a JSON object gives an "Unexpected error: " result.
    static CodeValidationResult interpretReply(int status, const QString& body);

private:
    HttpClient& m_http;
    Endpoints m_endpoints;
};

} // namespace ostreva
