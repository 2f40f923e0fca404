#pragma once

#include <QString>

namespace ostreva {

// What became of a write that can fail. A failed write left the old file as it was; `reason`
// says why in words the user can act on ("disk full"), for the message where the user saved.
struct WriteResult {
    bool ok = true;
    QString reason;

    static WriteResult failed(QString why) { return WriteResult{false, std::move(why)}; }
    explicit operator bool() const { return ok; }
};

} // namespace ostreva
