#pragma once

// The program's services polling the simulator, with the fleet loop held so that only the cycles
// a test starts run: what a test of what the services do with each cycle stands on.

#include "core/pref_keys.h"
#include "platform/build_settings_defaults.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/fleet_poller.h"
#include "simulator.h"
#include "support/build_settings_for.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace ostreva::testing {

struct FleetDesk {
    // The simulator with `packs` packs, its clock moving only when told; its configurations are
    // named "<idPrefix><p>".
    FleetDesk(int packs, QString idPrefix) : sim(options(packs)), m_idPrefix(std::move(idPrefix)) {}
    ~FleetDesk() {
        if (services)
            fleet().release(&holder);
    }
    FleetDesk(const FleetDesk&) = delete;
    FleetDesk& operator=(const FleetDesk&) = delete;

    static sim::SimOptions options(int packs) {
        sim::SimOptions o;
        o.packs = packs;
        o.modules = false;
        o.realTime = false;
        return o;
    }

    // Starts the simulator and stores the first `configured` packs (every pack when negative) as
    // batteries, with the server's address. False (and a warning) when the simulator did not start.
    bool startSimulator(int configured = -1) {
        QString error;
        if (!sim.start(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        QStringList configs;
        for (int p = 0; p < (configured < 0 ? sim.packCount() : configured); ++p)
            configs << config(p);
        prefs->set(prefkeys::batteryConfigs,
                   QString(QLatin1Char('[') + configs.join(QLatin1Char(',')) + QLatin1Char(']')));
        prefs->set(prefkeys::baseUrl, sim.serverAddress());
        return true;
    }
    // The services over the store, talking to the simulator; `configure` sees them before they
    // load the stored settings.
    void startServices(const std::function<void(AppServices&)>& configure = {}) {
        services = std::make_unique<AppServices>(
            *prefs, http, testsupport::settingsFor(sim.serverAddress(), sim.accessToken(), buildSettings()));
        if (configure)
            configure(*services);
        services->configStore().loadGlobalSettings();
        services->configStore().loadBatteryConfigs();
    }
    // Takes the fleet loop over and lets it know the stored batteries.
    void holdFleet() {
        fleet().hold(&holder);
        fleet()._initializeBatteryStates();
    }

    FleetPoller& fleet() { return services->fleetPoller(); }
    // Pack p as configuration "<idPrefix><p>", named "Pack <p>".
    QString config(int p) const {
        return QStringLiteral(R"({"id":"%1","uniqueCode":"%2","batteryId":"Pack %3","isSaved":true,)"
                              R"("connectionMethod":0,"dnsUrl":"","dnsSaved":false})")
            .arg(m_idPrefix + QString::number(p), sim.deviceCode(p), QString::number(p));
    }

    sim::Simulator sim;
    std::unique_ptr<PrefsStore> prefs = PrefsStore::inMemory();
    HttpClient http;
    std::unique_ptr<AppServices> services;
    QObject holder;

private:
    QString m_idPrefix;
};

} // namespace ostreva::testing
