#pragma once

#include <QLoggingCategory>

// One logging category per subsystem. The console pattern prints the message alone, so the
// lines read exactly as the program's log texts.
Q_DECLARE_LOGGING_CATEGORY(lcApp)      // ostreva.app: start-up, application-wide values
Q_DECLARE_LOGGING_CATEGORY(lcStore)    // ostreva.store: preference file
Q_DECLARE_LOGGING_CATEGORY(lcConfig)   // ostreva.config: battery configuration records
Q_DECLARE_LOGGING_CATEGORY(lcNet)      // ostreva.net: HTTP client
Q_DECLARE_LOGGING_CATEGORY(lcFleet)    // ostreva.fleet: home screen polling loop
Q_DECLARE_LOGGING_CATEGORY(lcDetail)   // ostreva.detail: detail screen polling loop
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // ostreva.settings: settings screen
Q_DECLARE_LOGGING_CATEGORY(lcUi)       // ostreva.ui: screens and widgets
Q_DECLARE_LOGGING_CATEGORY(lcAlerts)   // ostreva.alerts: alert rules and notifications
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)   // ostreva.update: firmware and desktop updates
Q_DECLARE_LOGGING_CATEGORY(lcHistory)  // ostreva.history: local reading history
