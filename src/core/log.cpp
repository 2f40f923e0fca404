/*
 * Defines the logging categories declared in the header; Qt filter rules match the quoted names,
 * so changing one detaches rules written for it.
 */
#include "core/log.h"

Q_LOGGING_CATEGORY(lcApp, "ostreva.app")
Q_LOGGING_CATEGORY(lcStore, "ostreva.store")
Q_LOGGING_CATEGORY(lcConfig, "ostreva.config")
Q_LOGGING_CATEGORY(lcNet, "ostreva.net")
Q_LOGGING_CATEGORY(lcFleet, "ostreva.fleet")
Q_LOGGING_CATEGORY(lcDetail, "ostreva.detail")
Q_LOGGING_CATEGORY(lcSettings, "ostreva.settings")
Q_LOGGING_CATEGORY(lcUi, "ostreva.ui")
Q_LOGGING_CATEGORY(lcAlerts, "ostreva.alerts")
Q_LOGGING_CATEGORY(lcUpdate, "ostreva.update")
Q_LOGGING_CATEGORY(lcHistory, "ostreva.history")
