#pragma once

#include "core/import_merge.h"

#include <QString>
#include <vector>

namespace ostreva {

// What a reply to the business import request comes to.
struct ImportReply {
    enum class Kind {
        devices, // `devices` holds at least one device
        message, // nothing to import; `message` says why
        nothing, // devices were listed but none had a code: nothing to import and nothing to say
    };
    Kind kind = Kind::message;
    QString message;
    std::vector<ImportedDevice> devices;

    // The reply to a request that got a complete response: its status and decoded body text.
    static ImportReply interpret(int status, const QString& body);
    // The request failed before a complete response arrived (time limit, network).
    static ImportReply failed(const QString& error);
};

} // namespace ostreva
