#pragma once

#include "core/import_merge.h"

#include <QString>
#include <vector>

namespace ostreva {

// What a reply to the business import request comes to.
struct ImportReply {
    enum class Kind {
        devices, // `devices` holds at least one device
        message, // nothing to import; `message` says why (also when every device was refused)
        nothing, // devices were listed but none had a code: nothing to import and nothing to say
    };
    Kind kind = Kind::message;
    QString message;
    std::vector<ImportedDevice> devices;
    // Devices listed with a code that cannot be a device code: never imported, named in the
    // message.
    std::vector<ImportedDevice> refused;

    // The reply to a request that got a complete response: its status and decoded body text.
    static ImportReply interpret(int status, const QString& body);
    // The request failed before a complete response arrived (time limit, network).
    static ImportReply failed(const QString& error);
};

} // namespace ostreva
