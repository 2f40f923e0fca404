#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSim) // ostreva.sim: one line per request served by the stand-in
