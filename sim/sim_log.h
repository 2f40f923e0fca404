#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSim) // ostreva.sim: the stand-in's own lines (start-up, addresses, faults)
Q_DECLARE_LOGGING_CATEGORY(lcSimRequests) // ostreva.sim.requests: one line per request served
