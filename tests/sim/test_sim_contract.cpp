// Every path of the stand-in server and modules answers in the format the application relies on.
#include "core/upgrade_rules.h"
#include "support/sim_fixture.h"

#include <QRegularExpression>
#include <QTest>
#include <QUrl>

using namespace ostreva;
using namespace ostreva::simtest;

namespace {

// Content-Length is counted from the image passed in. A caller that shortens the finished request
// therefore sends fewer bytes than the head announces, which is how
// firmwareUploadCutShortIsRecorded() gets its broken upload.
QByteArray otaRequest(const QString& host, quint16 port, const QByteArray& image) {
    // Exactly the head the firmware upgrade writes.
    const QStringList head{QStringLiteral("POST /ota HTTP/1.1"),
                           QStringLiteral("Host: %1:%2").arg(host).arg(port),
                           QStringLiteral("Content-Type: application/octet-stream"),
                           QStringLiteral("Content-Length: %1").arg(image.size()),
                           QStringLiteral("Connection: close"),
                           QString(),
                           QString()};
    // The two empty strings at the end of the list make the join finish with CRLF CRLF, the blank
    // line that closes the head. The image is appended after the conversion to UTF-8, so its bytes
    // go out unchanged.
    return head.join(QStringLiteral("\r\n")).toUtf8() + image;
}

} // namespace

// One fixture serves all slots, so its state carries over from slot to slot: stored rules,
// recorded uploads and saved Wi-Fi forms pile up, and a module set to flat answers stays flat.
// Slots that count records therefore compare with a number taken just before their own request,
// not with a fixed total.
class TestSimContract : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> f;

private slots:
    // Qt Test runs no further slots when initTestCase() fails, so the other slots may use f
    // without checking that the simulator started.
    void initTestCase() {
        f = std::make_unique<SimFixture>();
        QVERIFY2(f->started, qPrintable(f->error));
    }
    void cleanupTestCase() { f.reset(); }

    // Each row is one request with the status, content type and content expected back. A wrong
    // token gives 403, but several refusals come as 200 with a false flag in the JSON: an unknown
    // code in validation, a rule for an unknown battery, a wrong login. A reader of these paths
    // has to look at the body as well as the status.
    void serverPaths_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query"); // "TOKEN" stands for the right token
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("expect"); // JSON: "key" or "key=json"; otherwise substrings

        const QString get = QStringLiteral("GET"), post = QStringLiteral("POST");
        const QString json = QStringLiteral("application/json"), html = QStringLiteral("text/html");
        // Shared by three rows. The line breaks inside the raw string are part of the body and
        // count as plain white space in JSON.
        const QByteArray rule = R"({"deviceUserId":"u1","batteryUniqueCode":"OSV1001","stateTrigger":"any",
            "sensorType":"state_of_charge","thresholdValue":50.0,"customMessage":"half","recurrence":"always",
            "isActive":true,"sendEmail":false,"emailAddress":""})";
        QTest::newRow("telemetry") << get << "/data.php"
                                   << "token=TOKEN&unique_code=OSV1001&refresh=1" << QByteArray() << 200
                                   << json << QStringList{"ts",       "last_update", "firmware_version",
                                                          "local_ip", "ip_address",  "sensor"};
        QTest::newRow("module address lookup") << get << "/data.php"
                                               << "token=TOKEN&unique_code=OSV1002" << QByteArray() << 200
                                               << json << QStringList{"ip_address", "local_ip"};
        QTest::newRow("telemetry, wrong token")
            << get << "/data.php"
            << "token=nope&unique_code=OSV1001" << QByteArray() << 403 << json << QStringList{"error"};
        QTest::newRow("telemetry, no token")
            << get << "/data.php"
            << "unique_code=OSV1001" << QByteArray() << 403 << json << QStringList{"error"};
        QTest::newRow("telemetry, unknown code")
            << get << "/data.php"
            << "token=TOKEN&unique_code=ZZZ" << QByteArray() << 404 << json << QStringList{"error"};
        QTest::newRow("parameters") << get << "/para.php"
                                    << "token=TOKEN&unique_code=OSV1003&refresh=1" << QByteArray() << 200
                                    << json << QStringList{"sensor"};
        QTest::newRow("parameters, wrong token")
            << get << "/para.php"
            << "token=x&unique_code=OSV1003" << QByteArray() << 403 << json << QStringList{"error"};
        QTest::newRow("validate, known") << get << "/validate_code.php"
                                         << "token=TOKEN&code=OSV1002" << QByteArray() << 200 << json
                                         << QStringList{"valid=true", "message"};
        QTest::newRow("validate, unknown") << get << "/validate_code.php"
                                           << "token=TOKEN&code=ABC999" << QByteArray() << 200 << json
                                           << QStringList{"valid=false", "message"};
        QTest::newRow("validate, wrong token")
            << get << "/validate_code.php"
            << "token=bad&code=OSV1002" << QByteArray() << 403 << json << QStringList{"error"};
        QTest::newRow("rule upload") << post << "/api/notification_rules.php"
                                     << "token=TOKEN" << rule << 200 << json
                                     << QStringList{"success=true", "ruleId"};
        // The replacement works on a copy, because replace() edits in place and the next row needs
        // the rule as it was.
        QTest::newRow("rule upload, unknown battery")
            << post << "/api/notification_rules.php"
            << "token=TOKEN" << QByteArray(rule).replace("OSV1001", "NOPE1") << 200 << json
            << QStringList{"success=false"};
        QTest::newRow("rule upload, wrong token")
            << post << "/api/notification_rules.php"
            << "token=bad" << rule << 403 << json << QStringList{"error"};
        // The row needs an id that no stored rule has, so 987 must stay out of reach of the ids
        // given out by earlier uploads.
        QTest::newRow("rule delete, unknown rule") << post << "/api/delete_rule.php"
                                                   << "token=TOKEN" << QByteArray(R"({"ruleId":987})") << 200
                                                   << json << QStringList{"success=false"};
        QTest::newRow("import") << post << "/app_import_devices.php"
                                << "" << QByteArray(R"({"username":"demo","password":"demo-pass"})") << 200
                                << json << QStringList{"success=true", "devices"};
        QTest::newRow("import, wrong login") << post << "/app_import_devices.php"
                                             << "" << QByteArray(R"({"username":"demo","password":"guess"})")
                                             << 200 << json << QStringList{"success=false", "message"};
        // The text after the equals sign is parsed as JSON, so an expected string carries its own
        // quotes, while true and false stand bare.
        QTest::newRow("firmware manifest")
            << get << "/ota/manifest.json"
            << "" << QByteArray() << 200 << json << QStringList{"version=\"1.5.0\"", "bin"};
        QTest::newRow("desktop manifest")
            << get << "/ota/app_pc/manifest.json"
            << "" << QByteArray() << 200 << json << QStringList{"version", "new_features", "improvements"};
        QTest::newRow("echo") << get << "/echo"
                              << "format=json" << QByteArray() << 200 << json
                              << QStringList{"ip=\"MODULE0\""};
        // Decoded, my_devices is OSV1001,OSV1002 and my_device_names is {"OSV1001":"My Garage"}.
        // Finding My Garage in the page shows that the name was decoded and used for the device,
        // and the 230 in the heading comes from grid_voltage.
        QTest::newRow("dashboard")
            << get << "/history/dashboard.php"
            << "device_id=OSV1001&grid_voltage=230&from=app&my_devices=OSV1001%2COSV1002"
               "&my_device_names=%7B%22OSV1001%22%3A%22My+Garage%22%7D"
            << QByteArray() << 200 << html
            << QStringList{"<svg", "My Garage", "<polyline", "Grid current @ 230 V"};
        // The device id decodes to <b>X. The page repeats it and must write it as &lt;b&gt;X, so
        // that the browser shows the text and does not read it as markup. An unknown device is
        // still a 200 page here, unlike the 404 of the telemetry path.
        QTest::newRow("dashboard, unknown device")
            << get << "/history/dashboard.php"
            << "device_id=%3Cb%3EX&from=app" << QByteArray() << 200 << html
            << QStringList{"No history recorded", "&lt;b&gt;X"};
        QTest::newRow("business portal")
            << get << "/quillar.php"
            << "from=app" << QByteArray() << 200 << html << QStringList{"OSV1001", "Saved devices"};
        QTest::newRow("licence") << get << "/licenses/LICENSE-2.0.txt"
                                 << "" << QByteArray() << 200 << "text/plain"
                                 << QStringList{"Apache License", "Version 2.0"};
        QTest::newRow("installer") << get << "/download/Ostreva-BMS-Setup.exe"
                                   << "" << QByteArray() << 200 << "application/octet-stream"
                                   << QStringList{"MZ"};
        // The name decodes to ../secret.bin, which would lead out of the ota directory if it were
        // used as a path. The answer has to be the same 404 as for other unknown paths.
        QTest::newRow("unknown firmware file") << get << "/ota/..%2Fsecret.bin"
                                               << "" << QByteArray() << 404 << json << QStringList{"error"};
        QTest::newRow("no such path") << get << "/nothing.php"
                                      << "" << QByteArray() << 404 << json << QStringList{"error"};
        // The import rows above reach this path with POST; a known path asked with the wrong
        // method gives 405, not 404.
        QTest::newRow("wrong method") << get << "/app_import_devices.php"
                                      << "" << QByteArray() << 405 << json << QStringList{"error"};
    }
    void serverPaths() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, type);
        QFETCH(QStringList, expect);
        // The match is case-sensitive, so in token=TOKEN only the value is replaced. Rows with
        // another token, or with none, pass through unchanged.
        query.replace(QStringLiteral("TOKEN"), kToken);
        // The echo service shows the home network's address: the first pack's module.
        expect.replaceInStrings(QStringLiteral("MODULE0"), f->sim.moduleHost(0));
        // An empty query adds no question mark, so those rows ask for the bare path.
        const QString url =
            f->sim.serverAddress() + path + (query.isEmpty() ? QString() : QLatin1Char('?') + query);
        const HttpResult r = method == QLatin1String("GET") ? f->get(url) : f->post(url, body);
        // Rows that expect a refusal may come back with an error text from the client, so the text
        // counts only when the status is below 400. Checking it first makes a failed connection
        // show its reason and not just a wrong status.
        QVERIFY2(r.error.isEmpty() || r.status >= 400, qPrintable(r.error));
        QCOMPARE(r.status, status);
        // Only the beginning is compared, so a charset after the type is accepted.
        QVERIFY2(r.contentType.startsWith(type), qPrintable(r.contentType));
        if (type == QLatin1String("application/json")) {
            const Json j = parseJson(r.body);
            QVERIFY2(j.is_object(), qPrintable(r.body));
            for (const QString& e : expect) {
                // The part before the first equals sign is the key: version="1.5.0" gives version
                // here, and the quoted 1.5.0 is parsed below. An entry without an equals sign is a
                // key as a whole, and only its presence is checked.
                const QString key = e.section(QLatin1Char('='), 0, 0);
                // Must come before the indexing below: j is const, and a const object may not be
                // indexed with a key it lacks. A failed check leaves the function.
                QVERIFY2(j.contains(toStd(key)), qPrintable(key + QStringLiteral(" in ") + r.body));
                // Parsed values are compared, not their text, so true matches the boolean and not
                // the string "true".
                if (e.contains(QLatin1Char('=')))
                    QVERIFY2(j[toStd(key)] == Json::parse(toStd(e.section(QLatin1Char('='), 1))),
                             qPrintable(e + QStringLiteral(" in ") + r.body));
            }
        } else {
            for (const QString& e : expect)
                QVERIFY2(r.body.contains(e), qPrintable(e));
        }
    }

    // Goes the way an upgrade does: read the manifest, take the file name from bin, and fetch that
    // name under /ota/. A manifest that names a file the server does not serve would fail at the
    // status check.
    void firmwareImageIsServed() {
        const Json manifest =
            parseJson(f->get(f->sim.serverAddress() + QStringLiteral("/ota/manifest.json")).body);
        const QString bin = jsonString(manifest["bin"]);
        QCOMPARE(bin, f->sim.latestFirmwareFile());
        const HttpResult r = f->get(f->sim.serverAddress() + QStringLiteral("/ota/") + bin);
        QCOMPARE(r.status, 200);
        // The raw bytes are compared because body is handled as text, which a binary image need
        // not survive.
        QCOMPARE(r.bytes, f->sim.firmwareImage());
        QVERIFY(r.bytes.size() > 900 * 1024 && r.bytes.size() < 1200 * 1024);
        QVERIFY(r.bytes.size() % 1024 != 0); // the upload ends with one shorter slice
        // An image the upgrade accepts: header, segments, checksum and digest as an ESP32 reads them.
        QCOMPARE(upgraderules::esp32ImageProblem(r.bytes), QString());
        // Deterministic: a second simulator serves the same bytes.
        sim::Simulator other(SimFixture::defaults());
        // The second simulator is not started, so its image has to be available from construction
        // and follow from the options alone.
        QCOMPARE(other.firmwareImage(), r.bytes);
    }

    // A rule sent without ruleId is given one; sent again with that ruleId it replaces the stored
    // rule and keeps the id. Deleting works once for an id, and the second attempt reports
    // failure.
    void rulesKeepTheirIds() {
        const QString url = f->server(QStringLiteral("/api/notification_rules.php"));
        Json rule = Json::parse(R"({"deviceUserId":"u","batteryUniqueCode":"OSV1002","stateTrigger":"charge",
            "sensorType":"current","thresholdValue":10.0,"customMessage":"m","recurrence":"once","isActive":true,
            "sendEmail":false,"emailAddress":""})");
        const Json first = parseJson(f->post(url, QByteArray::fromStdString(rule.dump())).body);
        QVERIFY(first["ruleId"].is_number_integer());
        const qint64 id = first["ruleId"].get<qint64>();
        rule["ruleId"] = id;
        // Changed so that the two uploads differ; otherwise the stored rule could not show whether
        // the second one took effect.
        rule["isActive"] = false;
        const Json again = parseJson(f->post(url, QByteArray::fromStdString(rule.dump())).body);
        QCOMPARE(again["ruleId"].get<qint64>(), id);
        bool found = false;
        // The loop does not stop at the first match. Had the second upload been stored beside the
        // first, the older copy with isActive still true would fail the check inside.
        for (const Json& r : f->sim.storedRules())
            if (r["ruleId"] == id) {
                found = true;
                QVERIFY(r["isActive"] == Json(false));
            }
        // Without this, an empty list or a lost rule would pass, since the check in the loop would
        // not have run.
        QVERIFY(found);
        const QString del = f->server(QStringLiteral("/api/delete_rule.php"));
        const QByteArray body = QByteArray::fromStdString(Json{{"ruleId", id}}.dump());
        // The same body is sent twice: success first, then false, which shows that the first call
        // removed the rule.
        QVERIFY(parseJson(f->post(del, body).body)["success"] == Json(true));
        QVERIFY(parseJson(f->post(del, body).body)["success"] == Json(false));
    }

    void importListsSomeSimulatedPacks() {
        const Json j = parseJson(f->post(f->sim.serverAddress() + QStringLiteral("/app_import_devices.php"),
                                         R"({"username":"demo","password":"demo-pass"})")
                                     .body);
        QVERIFY(j["devices"].is_array());
        QVERIFY(!j["devices"].empty());
        // The account must list fewer devices than the simulator has packs, so some packs remain
        // that an import does not bring in.
        QVERIFY(int(j["devices"].size()) < f->sim.packCount());
        for (const Json& d : j["devices"]) {
            QVERIFY(f->sim.packOf(jsonString(d["device_code"])) >= 0);
            QVERIFY(!jsonString(d["label"]).isEmpty());
        }
    }

    // A module can answer in two shapes: readings inside a sensor object, or flat beside
    // firmware_version and ts at the top level. Both are asked of two packs, and the same checks
    // on the readings apply to either shape.
    void moduleTelemetryFlavours() {
        for (int pack = 0; pack < 2; ++pack) {
            for (bool flat : {false, true}) {
                f->sim.setModuleFlat(pack, flat);
                const HttpResult r = f->get(QStringLiteral("http://") + f->sim.moduleHost(pack) +
                                            QStringLiteral(":7000/data?refresh=5"));
                QCOMPARE(r.status, 200);
                const Json j = parseJson(r.body);
                QVERIFY(j.is_object());
                QVERIFY(j.contains("firmware_version") && j.contains("ts"));
                // Both branches are parts of the const j, so the reference points into it without
                // a copy and holds only as long as j does.
                const Json& readings = flat ? j : j["sensor"];
                QCOMPARE(j.contains("sensor"), !flat);
                QVERIFY(readings.contains("state_of_charge") && readings.contains("total_voltage"));
                QCOMPARE(readings["cell_count"].get<int>(), 16);
                QVERIFY(!readings.contains("cell_voltage_17")); // the module lists only its cells
            }
        }
        // The server reports all 24 cell slots of the board.
        QVERIFY(f->sim.telemetryPayload(0)["sensor"].contains("cell_voltage_24"));
    }

    // Parameters have an address of their own, apart from the telemetry port. The comparison takes
    // in the whole object, so in the flat shape the answer may hold the parameters and nothing
    // else, while in the nested shape other members may stand beside sensor.
    void moduleParameterSet() {
        for (bool flat : {false, true}) {
            f->sim.setModuleFlat(2, flat);
            const HttpResult r = f->get(QStringLiteral("http://") + f->sim.moduleParamsAddress(2) +
                                        QStringLiteral("/data?refresh=9"));
            QCOMPARE(r.status, 200);
            const Json j = parseJson(r.body);
            const Json& set = flat ? j : j["sensor"];
            QVERIFY(set == f->sim.parameterSet(2));
        }
    }

    // statusLine is compared as a beginning: the 400 rows leave the reason phrase open, while the
    // 200 row fixes it.
    void firmwareUpload_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("statusLine");
        QTest::newRow("whole image") << "none" << true << "HTTP/1.1 200 OK";
        QTest::newRow("flipped byte") << "flip" << false << "HTTP/1.1 400";
        QTest::newRow("empty image") << "empty" << false << "HTTP/1.1 400";
    }
    void firmwareUpload() {
        QFETCH(QString, damage);
        QFETCH(bool, complete);
        QFETCH(QString, statusLine);
        const int pack = 1;
        const QString host = f->sim.moduleHost(pack);
        QByteArray image = f->sim.firmwareImage();
        // The exclusive or flips one bit of one byte. The size and so the Content-Length stay
        // right, which leaves the content as the only ground for refusing the image.
        if (damage == QLatin1String("flip"))
            image[5000] = char(image[5000] ^ 0x40);
        if (damage == QLatin1String("empty"))
            image.clear();
        // Uploads to this pack add up over the rows: with the rows run in order, the third one
        // already finds two. Hence the comparison with a count taken beforehand.
        const qsizetype before = f->sim.otaUploads(pack).size();
        const QByteArray reply = rawExchange(host, 7000, otaRequest(host, 7000, image));
        QVERIFY2(reply.startsWith(statusLine.toLatin1()), reply.constData());
        QCOMPARE(reply.contains("200 OK"), complete);
        // The upload is looked up without waiting, so the module must have recorded it by the time
        // its reply has been read.
        const auto uploads = f->sim.otaUploads(pack);
        // Refused uploads are recorded too, even the empty one, with the bytes that were sent and
        // complete set to false.
        QCOMPARE(uploads.size(), before + 1);
        QCOMPARE(uploads.last().complete, complete);
        QCOMPARE(uploads.last().body, image);
    }

    // The connection ends in the middle of the image. The upload must still be recorded, marked
    // incomplete, with what had arrived by then.
    void firmwareUploadCutShortIsRecorded() {
        const int pack = 0;
        const QString host = f->sim.moduleHost(pack);
        const QByteArray image = f->sim.firmwareImage();
        QByteArray request = otaRequest(host, 7000, image);
        // Only the image loses bytes, since it stands at the end of the request; the head still
        // announces the full size. An image of 1000001 bytes would lose 500000 and send 500001.
        request.chop(image.size() / 2);
        const qsizetype before = f->sim.otaUploads(pack).size();
        rawExchange(host, 7000, request, 0, true);
        // There is no reply here that shows the upload has been recorded, so the count is polled
        // while the event loop runs.
        QTRY_COMPARE(f->sim.otaUploads(pack).size(), before + 1);
        const auto upload = f->sim.otaUploads(pack).last();
        QVERIFY(!upload.complete);
        QVERIFY(upload.body.size() < image.size());
        // How much arrived is left open, but it must be the true beginning of the image, with no
        // bytes lost or changed on the way.
        QVERIFY(image.startsWith(upload.body));
    }

    void accessPoint_data() {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QByteArray("ssid=MyHomeWiFi&password=secret") << 200 << "MyHomeWiFi"
                               << "secret";
        // In a form a plus sign means a space and %2B a real plus, so p%26ss%3Dw+rd%2B is the
        // password p&ss=w rd+. The fields must be split before they are decoded, or the decoded &
        // and = would cut the password apart. %C3%AE is the UTF-8 form of î.
        QTest::newRow("encoded") << QByteArray("ssid=My+Home+W%C3%AEFi&password=p%26ss%3Dw+rd%2B") << 200
                                 << "My Home WîFi"
                                 << "p&ss=w rd+";
        // An empty password is accepted, whereas a form without ssid is refused with 400.
        QTest::newRow("empty password") << QByteArray("ssid=Net&password=") << 200 << "Net"
                                        << "";
        QTest::newRow("no ssid") << QByteArray("password=x") << 400 << ""
                                 << "";
    }
    void accessPoint() {
        QFETCH(QByteArray, form);
        QFETCH(int, status);
        QFETCH(QString, ssid);
        QFETCH(QString, password);
        const QString base = QStringLiteral("http://") + f->sim.accessPointAddress();
        QCOMPARE(f->get(base + QStringLiteral("/")).status, 200);
        const qsizetype before = f->sim.wifiSaves().size();
        const HttpResult r =
            f->post(base + QStringLiteral("/wifi_save"), form, "application/x-www-form-urlencoded");
        QCOMPARE(r.status, status);
        // A refused form must leave nothing behind, so the count may grow only with status 200.
        QCOMPARE(f->sim.wifiSaves().size(), before + (status == 200 ? 1 : 0));
        if (status == 200) {
            QCOMPARE(f->sim.wifiSaves().last().ssid, ssid);
            QCOMPARE(f->sim.wifiSaves().last().password, password);
        }
    }

    // One request goes to each kind of listener: two to the server, one to a module and one to the
    // access point. Every captured line is searched for the token and the Wi-Fi password, but only
    // lines that begin with [sim] are counted, because other parts of the program may log as well.
    void oneLogLinePerRequestWithTheTokenMasked() {
        LogCapture capture;
        f->get(f->telemetryUrl(0));
        f->get(f->server(QStringLiteral("/para.php"), QStringLiteral("unique_code=OSV1002")));
        f->get(QStringLiteral("http://") + f->sim.moduleHost(0) + QStringLiteral(":7000/data?refresh=1"));
        f->post(QStringLiteral("http://") + f->sim.accessPointAddress() + QStringLiteral("/wifi_save"),
                "ssid=Net&password=TopSecret1", "application/x-www-form-urlencoded");
        QStringList sim;
        for (const QString& line : LogCapture::lines()) {
            QVERIFY2(!line.contains(kToken), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1String("TopSecret1")), qPrintable(line));
            if (line.startsWith(QLatin1String("[sim] ")))
                sim << line;
        }
        // Checked before the lines are picked by position below. The requests are made one after
        // another, so sim[0] belongs to the telemetry request and sim[2] to the module.
        QCOMPARE(sim.size(), 4);
        QVERIFY2(sim[0].contains(QLatin1String("/data.php?token=***&unique_code=OSV1001")),
                 qPrintable(sim[0]));
        QVERIFY(sim[0].endsWith(QLatin1String(" 200")));
        QVERIFY(sim[2].contains(QStringLiteral("module ") + f->sim.moduleHost(0) +
                                QStringLiteral(":7000 GET /data")));
    }

    void modulesTakeFreeAddresses() {
        // A second simulator in the same process must find addresses of its own.
        SimFixture other;
        QVERIFY2(other.started, qPrintable(other.error));
        // A set drops duplicates, so its size reaches twice the pack count only if no host is
        // shared, within one simulator or between the two. Modules are asked on the same port
        // 7000, so their hosts must differ.
        QSet<QString> hosts;
        for (int i = 0; i < f->sim.packCount(); ++i)
            hosts << f->sim.moduleHost(i) << other.sim.moduleHost(i);
        QCOMPARE(hosts.size(), 2 * f->sim.packCount());
        // Distinct names alone would not show that anything listens there, so one of the second
        // simulator's modules is also asked for data.
        QCOMPARE(other.get(QStringLiteral("http://") + other.sim.moduleHost(0) + QStringLiteral(":7000/data"))
                     .status,
                 200);
    }

    // The meaning of arg depends on the kind: a status code, a delay in milliseconds or a size in
    // bytes. The rows that must fail put 0 in kind and arg, which are not compared.
    void faultTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("arg");
        QTest::newRow("status") << "status:503" << true << int(sim::FaultKind::Status) << qint64(503);
        QTest::newRow("late") << "late:9000" << true << int(sim::FaultKind::Late) << qint64(9000);
        QTest::newRow("oversized") << "oversized:20000000" << true << int(sim::FaultKind::Oversized)
                                   << qint64(20000000);
        // No number is given, so the 500 expected here is what the parser fills in by itself.
        QTest::newRow("ota") << "ota-fail" << true << int(sim::FaultKind::OtaNot200) << qint64(500);
        QTest::newRow("bare word") << "latin1" << true << int(sim::FaultKind::Latin1) << qint64(0);
        QTest::newRow("unknown kind") << "melt" << false << 0 << qint64(0);
        // 42 is a number but no HTTP status, so the parser must check the range too; soon in the
        // next row is no number at all.
        QTest::newRow("bad status") << "status:42" << false << 0 << qint64(0);
        QTest::newRow("bad number") << "late:soon" << false << 0 << qint64(0);
    }
    void faultTexts() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, kind);
        QFETCH(qint64, arg);
        sim::Fault fault;
        QString error;
        QCOMPARE(sim::parseFaultText(text, &fault, &error), ok);
        // An error text must be present exactly when parsing fails: a good text leaves it empty
        // and a bad one explains itself.
        QCOMPARE(error.isEmpty(), ok);
        if (!ok)
            return;
        QCOMPARE(int(fault.kind), kind);
        // Only the field that belongs to the kind is compared. The latin1 row matches none of
        // these conditions, so for it the kind is the whole check.
        if (fault.kind == sim::FaultKind::Status || fault.kind == sim::FaultKind::OtaNot200)
            QCOMPARE(qint64(fault.status), arg);
        if (fault.kind == sim::FaultKind::Late)
            QCOMPARE(qint64(fault.delayMs), arg);
        if (fault.kind == sim::FaultKind::Oversized)
            QCOMPARE(fault.sizeBytes, arg);
    }
};

QTEST_GUILESS_MAIN(TestSimContract)
#include "test_sim_contract.moc"
