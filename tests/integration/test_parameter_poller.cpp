#include "core/battery_config.h"
#include "core/pref_keys.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/parameter_poller.h"
#include "simulator.h"
#include "support/sim_services.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace ostreva;
using namespace std::chrono_literals;

namespace {

const QString kToken = QStringLiteral("Pp7_tokenValue");

// The simulator on loopback, an in-memory preference store and the real HTTP client; a parameter
// poller with a long period, so that only the requests a test starts run.
struct Params : testsupport::SimServices {
    Params() : SimServices(simOptions()) {
        connect(sim.serverAddress());
        prefs->set(prefkeys::baseUrl, sim.serverAddress());
        app->configStore().loadGlobalSettings();
    }
    static sim::SimOptions simOptions() {
        sim::SimOptions o;
        o.packs = 2;
        o.token = kToken;
        return o;
    }
    Json config(int method, int pack) const {
        return BatteryConfig(QStringLiteral("id-%1").arg(pack), sim.deviceCode(pack), {}, true,
                             method == 0 ? ConnectionMethod::directServer : ConnectionMethod::customDNS,
                             method == 1 ? sim.moduleParamsAddress(pack) + QStringLiteral("/") : QString(),
                             method == 1)
            .toJson();
    }
    ParameterPoller& open(const Json& config) {
        poller = app->makeParameterPoller(config);
        poller->pollPeriod = 1h;
        return *poller;
    }
    // One request of the open poller, waited for.
    bool fetch() {
        QSignalSpy done(poller.get(), &ParameterPoller::fetchFinished);
        poller->_fetch();
        return done.count() > 0 || done.wait(15000);
    }
    ~Params() {
        poller.reset();
        waitForIdleClient();
    }

    std::unique_ptr<ParameterPoller> poller;
};

} // namespace

Q_DECLARE_METATYPE(sim::FaultKind)

// The parameter view's polling against the stand-in server and modules over real HTTP.
class TestParameterPoller : public QObject {
    Q_OBJECT

private slots:
    // Both ways of reaching a battery give the pack's parameter set; a failed request afterwards
    // keeps it and only clears parametersLoaded.
    void failedPollKeepsValues_data() {
        QTest::addColumn<int>("method");
        QTest::addColumn<sim::FaultKind>("fault");
        const std::pair<const char*, sim::FaultKind> faults[] = {
            {"status 500", sim::FaultKind::Status},   {"time-out", sim::FaultKind::Late},
            {"not json", sim::FaultKind::BrokenJson}, {"array", sim::FaultKind::JsonArray},
            {"cut off", sim::FaultKind::DropMidBody},
        };
        for (int method : {0, 1})
            for (const auto& [name, kind] : faults)
                QTest::addRow("%s, %s", method == 0 ? "server" : "module", name) << method << kind;
    }
    void failedPollKeepsValues() {
        QFETCH(int, method);
        QFETCH(sim::FaultKind, fault);
        Params p;
        QVERIFY(p.started);
        ParameterPoller& poller = p.open(p.config(method, 1));
        poller.requestDeadline = 1s;
        QVERIFY(p.fetch());
        QVERIFY(poller.parametersLoaded());
        const Json expected = p.sim.parameterSet(1);
        QCOMPARE(dumpJson(poller.parameterValues()), dumpJson(expected));
        QCOMPARE(poller.parameterValues().at("cell_count").get<int>(), 16);

        sim::Fault f;
        f.kind = fault;
        f.delayMs = 4000;
        p.sim.setFault(p.sim.deviceCode(1), f);
        QSignalSpy changed(&poller, &ParameterPoller::changed);
        QVERIFY(p.fetch());
        QVERIFY(!poller.parametersLoaded());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(dumpJson(poller.parameterValues()), dumpJson(expected));

        p.sim.clearFaults();
        QVERIFY(p.fetch());
        QVERIFY(poller.parametersLoaded());
    }

    // "nan" words in the reply read as 0.
    void nanWordsReadAsZero() {
        Params p;
        QVERIFY(p.started);
        ParameterPoller& poller = p.open(p.config(0, 0));
        sim::Fault f;
        f.kind = sim::FaultKind::NanWords;
        p.sim.setFault(p.sim.deviceCode(0), f);
        QVERIFY(p.fetch());
        QVERIFY(poller.parametersLoaded());
        QVERIFY(poller.parameterValues().contains("cell_count"));
    }

    // Without an address no request is sent and the screen keeps waiting.
    void noAddressSendsNothing() {
        Params p;
        QVERIFY(p.started);
        QSignalSpy served(&p.sim, &sim::Simulator::requestServed);
        Json config = p.config(0, 0);
        config["uniqueCode"] = "";
        ParameterPoller& poller = p.open(config);
        QVERIFY(!poller._makeUrl());
        QVERIFY(p.fetch());
        QVERIFY(!poller.parametersLoaded());
        QVERIFY(poller.parameterValues().empty());
        QCOMPARE(p.http.inFlight(), 0);
        QCOMPARE(served.count(), 0);
    }

    // Each tick starts a request while the previous one is still waiting for its reply.
    void ticksDoNotWait() {
        Params p;
        QVERIFY(p.started);
        sim::Fault f;
        f.kind = sim::FaultKind::Late;
        f.delayMs = 3000;
        p.sim.setFault(p.sim.deviceCode(0), f);
        ParameterPoller& poller = p.open(p.config(0, 0));
        poller.pollPeriod = 20ms;
        poller.requestDeadline = 30s;
        poller.start();
        QVERIFY(poller.pollTimer() && poller.pollTimer()->isActive());
        QVERIFY(QTest::qWaitFor([&] { return p.http.inFlight() >= 3; }, 15000));
    }

    // An older request that ends after a newer one has been applied changes nothing: here the
    // first request times out after the second has brought the parameter set.
    void olderReplyNeverOverwritesNewer() {
        Params p;
        QVERIFY(p.started);
        ParameterPoller& poller = p.open(p.config(0, 0));
        // The first request goes to a server that accepts and never answers.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        p.prefs->set(prefkeys::baseUrl, QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
        p.app->configStore().loadGlobalSettings();
        QSignalSpy done(&poller, &ParameterPoller::fetchFinished);
        poller.requestDeadline = 3s;
        poller._fetch();
        QVERIFY(QTest::qWaitFor([&] { return p.http.inFlight() == 1; }, 5000));
        p.prefs->set(prefkeys::baseUrl, p.sim.serverAddress());
        p.app->configStore().loadGlobalSettings();
        poller.requestDeadline = 30s;
        poller._fetch();
        QVERIFY(QTest::qWaitFor([&] { return done.count() == 1; }, 15000));
        QVERIFY(poller.parametersLoaded());
        QVERIFY(QTest::qWaitFor([&] { return done.count() == 2; }, 15000));
        QVERIFY(poller.parametersLoaded());
        QCOMPARE(poller.parameterValues().at("cell_count").get<int>(), 16);
    }
};

QTEST_MAIN(TestParameterPoller)
#include "test_parameter_poller.moc"
