#pragma once

#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "services/app_services.h"
#include "simulator.h"
#include "support/build_settings_for.h"

#include <QString>
#include <QTest>
#include <QtGlobal>

#include <memory>

namespace ostreva::testsupport {

// The simulator on loopback, an in-memory preference store, the real HTTP client, and the
// services over them once connect() has said which vendor server they talk to.
struct SimServices {
    explicit SimServices(sim::SimOptions o) : sim(std::move(o)) {
        QString error;
        started = sim.start(&error);
        if (!started)
            qWarning("simulator did not start: %s", qPrintable(error));
    }
    SimServices(const SimServices&) = delete;
    SimServices& operator=(const SimServices&) = delete;

    // The services anew, talking to the vendor server at `address` with the simulator's token.
    void connect(const QString& address) {
        app = std::make_unique<AppServices>(*prefs, http, settingsFor(address, sim.accessToken()));
    }
    // Lets the requests still under way (aborted ones too) finish.
    void waitForIdleClient() {
        (void)QTest::qWaitFor([this] { return http.inFlight() == 0; }, 5000);
    }

    sim::Simulator sim;
    bool started = false;
    std::unique_ptr<PrefsStore> prefs = PrefsStore::inMemory();
    HttpClient http;
    std::unique_ptr<AppServices> app;
};

} // namespace ostreva::testsupport
