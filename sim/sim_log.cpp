/*
 * Defines the two logging categories the simulator writes its messages to.
 */
#include "sim_log.h"

Q_LOGGING_CATEGORY(lcSim, "ostreva.sim")
Q_LOGGING_CATEGORY(lcSimRequests, "ostreva.sim.requests")
