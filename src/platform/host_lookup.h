#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>

namespace ostreva {

// What a host-name lookup came to.
struct HostLookupResult {
    QStringList addresses; // empty when the name has no address
    QString error;         // set when the lookup failed or ran out of time
    bool timedOut = false;
};

// Looks a host name up with a time limit. A lookup that outlasts the limit is abandoned (its
// late answer is dropped) and reported as timed out; `owner` going away abandons it as well.
QCoro::Task<HostLookupResult> lookupHost(QString name, std::chrono::milliseconds limit,
                                         QPointer<QObject> owner = {});

} // namespace ostreva
