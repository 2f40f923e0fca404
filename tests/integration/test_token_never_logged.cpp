/*
 * Runs the application's readers against a simulator of three packs while a LogCapture collects
 * what they write, then searches the captured lines and the preferences file for the access token.
 * The preferences are filled before AppServices is built on them. The fleet poller, the detail
 * pollers and the code validation then run one after another, and the checks start only once the
 * log is copied and the capture dropped.
 */
#include "core/battery_config.h"
#include "platform/build_settings_defaults.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/code_validation.h"
#include "services/detail_poller.h"
#include "services/fleet_poller.h"
#include "simulator.h"
#include "support/build_settings_for.h"
#include "support/log_capture.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ostreva;

// The access token travels in every server address, and several readers log the address they
// ask. Drive every one of them against the stand-in server, successes and failures alike, and
// look for the token's value in everything that was written.
class TestTokenNeverLogged : public QObject {
    Q_OBJECT

private slots:
    void tokenAppearsInNoLogLineOrFile() {
        const QString token = buildSettings().accessToken;
        // An empty token would be found in every line, and a very short one could turn up by
        // chance, so the searches below need some length.
        QVERIFY(token.size() >= 8);

        sim::SimOptions options;
        options.packs = 3;
        sim::Simulator simulator(options);
        QVERIFY(simulator.start());
        QCOMPARE(simulator.accessToken(), token);
        // Requests for the second pack are answered with 404, so that what is written on a failure
        // is searched too.
        simulator.setFault(simulator.deviceCode(1), sim::Fault{sim::FaultKind::Status, 404});

        QTemporaryDir dir;
        auto prefs = PrefsStore::openFile(dir.filePath(QStringLiteral("preferences.json")));
        Json configs = Json::array();
        for (int i = 0; i < 3; ++i)
            configs.push_back(BatteryConfig(BatteryConfig::newId(), simulator.deviceCode(i), {}, true,
                                            ConnectionMethod::directServer, {}, false)
                                  .toJson());
        // The fourth entry names the first module's own host under another connection method, so
        // not every entry goes by directServer.
        configs.push_back(BatteryConfig(BatteryConfig::newId(), QStringLiteral("OSV9999"), {}, true,
                                        ConnectionMethod::customDNS, simulator.moduleHost(0), true)
                              .toJson());
        prefs->set(prefkeys::batteryConfigs, dumpJson(configs));
        prefs->set(prefkeys::baseUrl, simulator.serverAddress());

        HttpClient http;
        AppServices app(*prefs, http, testsupport::withServer(simulator.serverAddress(), buildSettings()));

        auto log = std::make_unique<LogCapture>();
        {
            QObject home; // holds the poller as the home screen does
            FleetPoller& fleet = app.fleetPoller();
            fleet.setFetchDeadline(std::chrono::milliseconds(3000));
            fleet.hold(&home);
            QSignalSpy cycle(&fleet, &FleetPoller::cycleFinished);
            app.configStore().loadGlobalSettings();
            app.configStore().loadBatteryConfigs();
            fleet._initializeBatteryStates();
            fleet._startDataFetching();
            QVERIFY(cycle.wait(20000));
            fleet.release(&home);

            for (int index : {0, 1}) {
                DetailPoller detail(app, index);
                // Connected before start(), so that a quick pollFinished cannot be missed.
                QSignalSpy polled(&detail, &DetailPoller::pollFinished);
                detail.start();
                QVERIFY(polled.wait(10000));
            }

            CodeValidation validation(http, app.endpoints());
            for (const QString& code : {simulator.deviceCode(0), QStringLiteral("NOPE123")})
                QCoro::waitFor(validation._actualValidateUniqueCode(code));
        }
        // Taken after the block has destroyed the detail pollers, so that anything they write on
        // the way out is included, and before the capture goes.
        const QStringList captured = LogCapture::lines();
        log.reset();

        QVERIFY2(captured.size() > 10, "the readers logged nothing: the test would prove nothing");
        // The masked form proves that addresses with a token were logged; without it the search
        // below could pass because no address was written.
        QVERIFY(captured.join(QLatin1Char('\n')).contains(QStringLiteral("token=***")));
        for (const QString& line : captured)
            QVERIFY2(!line.contains(token),
                     qPrintable(QStringLiteral("token in log line: ") + line.left(200)));

        QFile file(prefs->filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(token.toUtf8()));
    }
};

QTEST_GUILESS_MAIN(TestTokenNeverLogged)
#include "test_token_never_logged.moc"
