// ostreva-sim: the stand-in vendor web server and battery modules on loopback.
#include "history_writer.h"
#include "sim_log.h"
#include "simulator.h"
#include "simulator_p.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <cstdio>

using namespace ostreva::sim;

// Turns the command line into one SimOptions and then goes one of two ways: with --write-history
// it writes the file and returns without creating a Simulator, otherwise it starts one and stays
// in the event loop. A value refused here or a failed start prints one line to stderr and returns
// 2; a written history returns 0.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ostreva-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OSTREVA_VERSION));
    // Drops the category name that Qt puts in front of a message by default, so the [sim] tag in
    // the log calls below is all that marks their origin.
    qSetMessagePattern(QStringLiteral("%{message}"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral(
        "Stand-in vendor web server and battery modules for the Ostreva BMS Monitor.\n"
        "Serves the server's paths on --bind:--port and one module per pack on its own loopback\n"
        "address (telemetry and firmware upload on port 7000, the parameter set on the params port).\n"
        "Modules 2, 4, 6, ... put their readings at the top level, the others under \"sensor\"\n"
        "(change with --flat / --nested). Business account: see --business-user/--business-password.\n\n"
        "Each pack is a 16-cell LiFePO4 pack behind a hybrid inverter: sun by day, household loads\n"
        "that ramp, the inverter's standby draw in off-peak hours (00:00-05:30), heat that takes hours\n"
        "to leave, voltage that relaxes over minutes. Packs and days differ, drawn from --seed.\n\n"
        "Two clocks: the packs run --speed times faster than the wall clock, but \"ts\" in every reply\n"
        "is wall-clock time, so a rate a client derives from \"ts\" comes out --speed times too high. With\n"
        "--stamp-sim-time \"ts\" is simulated time instead (it starts at the wall clock and runs\n"
        "ahead of it; a client that replaces readings from the future with \"now\" sees that too).\n\n"
        "Fault kinds for --fault CODE=KIND[:ARG] (CODE is a device code such as OSV1001, a server path\n"
        "such as /ota/manifest.json, or \"ap\" for the access point):\n"
        "  status[:CODE]      answer with that HTTP status (default 500)\n"
        "  late[:MS]          answer after MS milliseconds (default 10000)\n"
        "  drip               send the body one byte a second\n"
        "  nan                bare NaN / nan / NAN words in place of numbers\n"
        "  sentinel           2147483647 and 2147483647.0 in place of readings\n"
        "  broken             JSON that is cut short\n"
        "  array              a JSON array instead of an object\n"
        "  empty-sensor       an empty \"sensor\" object\n"
        "  latin1             the body in ISO-8859-1 with the charset named\n"
        "  oversized[:BYTES]  a body of BYTES (default 33554432)\n"
        "  drop               close the connection halfway through the body\n"
        "  stale              a \"ts\" three hours old (the module stopped reporting)\n"
        "  ota-fail[:CODE]    the module answers a firmware upload with CODE (default 500), not 200 OK\n"
        "  ota-hang           the module takes a firmware upload and never answers or closes\n"
        "  ota-close          the module closes the connection early in a firmware upload\n\n"
        "Simulated past: --write-history FILE --days N writes N days of readings of every pack to FILE\n"
        "in the monitor's history CSV format (true 24-hour days unless --day-length is given, one\n"
        "reading a minute, ending now or at --end) and exits. --weak-cell and --capacity-fade act on\n"
        "the written history and on the live simulator alike."));
    cli.addHelpOption();
    cli.addVersionOption();
    // cli.value() returns the default when the option is absent, so defaults pass through the same
    // parsing and range checks as typed values. cli.isSet() stays false for them, which the code
    // below uses where a default and a typed value must be told apart.
    const QCommandLineOption port({QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("Server port (default 8080)."), QStringLiteral("port"),
                                  QStringLiteral("8080"));
    const QCommandLineOption bind(QStringLiteral("bind"),
                                  QStringLiteral("Server address to listen on (default 127.0.0.1)."),
                                  QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption packs(QStringLiteral("packs"),
                                   QStringLiteral("Number of simulated packs, 1 to 20 (default 3)."),
                                   QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the simulation, so runs repeat (default 1)."),
                                  QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption speed(QStringLiteral("speed"),
                                   QStringLiteral("Simulated seconds per real second (default 1); \"ts\" "
                                                  "keeps wall-clock time unless --stamp-sim-time."),
                                   QStringLiteral("factor"), QStringLiteral("1"));
    const QCommandLineOption dayLength(
        QStringLiteral("day-length"),
        QStringLiteral("Length of one solar day in simulated seconds (default 21600: six hours, a compressed "
                       "day; 86400 for a true one)."),
        QStringLiteral("seconds"), QStringLiteral("21600"));
    const QCommandLineOption token(
        QStringLiteral("token"),
        QStringLiteral("Access token to accept (default: the one this build was configured with)."),
        QStringLiteral("token"));
    const QCommandLineOption noModules(QStringLiteral("no-modules"),
                                       QStringLiteral("Do not start the module listeners."));
    const QCommandLineOption moduleBase(
        QStringLiteral("module-base"),
        QStringLiteral("First module address; later modules take the next free ones (default 127.0.0.2)."),
        QStringLiteral("address"), QStringLiteral("127.0.0.2"));
    const QCommandLineOption paramsPort(
        QStringLiteral("module-params-port"),
        QStringLiteral(
            "Port of the modules' parameter set (default 80; a free port when 80 cannot be bound)."),
        QStringLiteral("port"), QStringLiteral("80"));
    const QCommandLineOption modulePort(
        QStringLiteral("module-port"),
        QStringLiteral("Telemetry and firmware upload port of the modules (default 7000)."),
        QStringLiteral("port"), QStringLiteral("7000"));
    // Module numbers count from 1, and their upper limit is the number of packs, so they are
    // checked only once the simulator has started.
    const QCommandLineOption flat(QStringLiteral("flat"),
                                  QStringLiteral("Module N (1-based) puts its readings at the top level "
                                                 "instead of under \"sensor\" (repeatable)."),
                                  QStringLiteral("n"));
    const QCommandLineOption nested(
        QStringLiteral("nested"),
        QStringLiteral("Module N (1-based) puts its readings under \"sensor\" (repeatable)."),
        QStringLiteral("n"));
    const QCommandLineOption ap(
        QStringLiteral("access-point"),
        QStringLiteral("Also run a module in access-point mode on ADDRESS[:PORT] (port default 80)."),
        QStringLiteral("address"));
    const QCommandLineOption fault(
        QStringLiteral("fault"), QStringLiteral("Inject a fault: CODE=KIND[:ARG] (repeatable; kinds above)."),
        QStringLiteral("rule"));
    const QCommandLineOption businessUser(
        QStringLiteral("business-user"),
        QStringLiteral("User name of the demo business account (default demo)."), QStringLiteral("name"),
        QStringLiteral("demo"));
    const QCommandLineOption businessPassword(
        QStringLiteral("business-password"),
        QStringLiteral("Password of the demo business account (default demo-pass)."),
        QStringLiteral("password"), QStringLiteral("demo-pass"));
    const QCommandLineOption desktopVersion(
        QStringLiteral("desktop-version"),
        QStringLiteral(
            "Desktop release named by the update manifest (default: the build's own, so no update)."),
        QStringLiteral("version"));
    const QCommandLineOption offerUpdate(
        QStringLiteral("offer-update"),
        QStringLiteral("The update manifest names a newer desktop release (the next minor one)."));
    const QCommandLineOption installerMode(
        QStringLiteral("installer"),
        QStringLiteral(
            "How the desktop installer is served: signed (default), tampered, no-signature, no-length, "
            "short-body, not-found."),
        QStringLiteral("mode"), QStringLiteral("signed"));
    const QCommandLineOption stampSimTime(
        QStringLiteral("stamp-sim-time"),
        QStringLiteral(
            "Stamp \"ts\" with simulated time (start time + simulated seconds) instead of the wall clock."));
    const QCommandLineOption weakCell(
        QStringLiteral("weak-cell"),
        QStringLiteral("Make cell N (1-16) of pack CODE weak: less capacity, more resistance (repeatable)."),
        QStringLiteral("CODE:N"));
    const QCommandLineOption capacityFade(
        QStringLiteral("capacity-fade"),
        QStringLiteral("Age pack CODE: its cells hold F of their capacity (0.85 for 85 %; repeatable)."),
        QStringLiteral("CODE:F"));
    const QCommandLineOption writeHistory(
        QStringLiteral("write-history"),
        QStringLiteral("Write the packs' simulated history to FILE as history CSV, then exit."),
        QStringLiteral("file"));
    const QCommandLineOption days(QStringLiteral("days"),
                                  QStringLiteral("Simulated days in --write-history, 1 to 800 (default 30)."),
                                  QStringLiteral("n"), QStringLiteral("30"));
    const QCommandLineOption historyEnd(
        QStringLiteral("end"),
        QStringLiteral("Time of the last reading in --write-history, ISO 8601 (default: now)."),
        QStringLiteral("time"));
    const QCommandLineOption historyStep(
        QStringLiteral("history-step"),
        QStringLiteral("Seconds between readings in --write-history, 10 to 3600 (default 60)."),
        QStringLiteral("seconds"), QStringLiteral("60"));
    const QCommandLineOption historyPack(
        QStringLiteral("history-pack"),
        QStringLiteral("Write only pack CODE in --write-history, as the history screen exports one "
                       "battery (repeatable; default: every pack)."),
        QStringLiteral("code"));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Do not log one line per request."));
    cli.addOptions({port,
                    bind,
                    packs,
                    seed,
                    speed,
                    dayLength,
                    token,
                    noModules,
                    moduleBase,
                    paramsPort,
                    modulePort,
                    flat,
                    nested,
                    ap,
                    fault,
                    businessUser,
                    businessPassword,
                    desktopVersion,
                    offerUpdate,
                    installerMode,
                    stampSimTime,
                    weakCell,
                    capacityFade,
                    writeHistory,
                    days,
                    historyEnd,
                    historyStep,
                    historyPack,
                    quiet});
    // process() prints its text and exits by itself for --help, --version and unknown options, so
    // the code from here on sees only options the parser knows. It does not judge their values;
    // that is done below.
    cli.process(app);

    // Gives back the exit code so that a caller can write return fail(...). It prints with
    // fprintf, so neither the log rules nor the message pattern touch the text.
    const auto fail = [](const QString& text) {
        std::fprintf(stderr, "ostreva-sim: %s\n", qPrintable(text));
        return 2;
    };
    // Reads a whole number from lo to hi, both ends included. Text such as 60.5 fails the
    // conversion, and *out is written only on success, so a caller must not rely on it after
    // false.
    const auto number = [&](const QCommandLineOption& o, qint64 lo, qint64 hi, qint64* out) {
        bool ok = false;
        const qint64 v = cli.value(o).toLongLong(&ok);
        if (!ok || v < lo || v > hi)
            return false;
        *out = v;
        return true;
    };

    SimOptions o;
    o.stampSimulatedTime = cli.isSet(stampSimTime);
    // One scratch variable for all the number() calls: copy it into its field before the next call
    // overwrites it. The ranges passed in are what keep the casts to quint16 and int from losing
    // anything.
    qint64 v = 0;
    if (!number(port, 0, 65535, &v))
        return fail(QStringLiteral("--port must be a port number"));
    o.serverPort = quint16(v);
    if (!number(packs, 1, 20, &v))
        return fail(QStringLiteral("--packs must be between 1 and 20"));
    o.packs = int(v);
    bool ok = false;
    o.seed = cli.value(seed).toULongLong(&ok);
    if (!ok)
        return fail(QStringLiteral("--seed must be a whole number"));
    o.speed = cli.value(speed).toDouble(&ok);
    if (!ok || !(o.speed > 0) || o.speed > 1e6)
        return fail(QStringLiteral("--speed must be a number above 0"));
    o.dayLengthSeconds = cli.value(dayLength).toDouble(&ok);
    if (!ok || o.dayLengthSeconds < 60 || o.dayLengthSeconds > 7 * 86400)
        return fail(QStringLiteral("--day-length must be between 60 and 604800 seconds"));
    o.bind = QHostAddress(cli.value(bind));
    if (o.bind.isNull())
        return fail(QStringLiteral("--bind must be an IP address"));
    if (cli.isSet(token))
        o.token = cli.value(token);
    o.modules = !cli.isSet(noModules);
    o.moduleHostBase = cli.value(moduleBase);
    if (QHostAddress(o.moduleHostBase).protocol() != QAbstractSocket::IPv4Protocol)
        return fail(QStringLiteral("--module-base must be an IPv4 address"));
    if (!number(paramsPort, 0, 65535, &v))
        return fail(QStringLiteral("--module-params-port must be a port number"));
    o.moduleParamsPort = quint16(v);
    // Starts at 1, unlike the two ports above: the log at the end prints this number as given, so
    // a 0 would appear there as the port.
    if (!number(modulePort, 1, 65535, &v))
        return fail(QStringLiteral("--module-port must be a port number"));
    o.modulePort = quint16(v);
    if (cli.isSet(ap)) {
        const QString text = cli.value(ap);
        const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
        const QString host = colon > 0 ? text.left(colon) : text;
        o.accessPoint = true;
        o.accessPointAddress = QHostAddress(host);
        o.accessPointPort = 80;
        if (o.accessPointAddress.isNull())
            return fail(QStringLiteral("--access-point must be ADDRESS[:PORT]"));
        if (colon > 0) {
            const uint p = text.mid(colon + 1).toUInt(&ok);
            if (!ok || p > 65535)
                return fail(QStringLiteral("--access-point port must be a port number"));
            o.accessPointPort = quint16(p);
        }
    }
    o.businessUsername = cli.value(businessUser);
    o.businessPassword = cli.value(businessPassword);
    o.desktopVersion = cli.value(desktopVersion);
    o.offerDesktopUpdate = cli.isSet(offerUpdate);
    if (!Simulator::installerModeFromName(cli.value(installerMode), &o.installerMode))
        return fail(QStringLiteral(
            "--installer must be signed, tampered, no-signature, no-length, short-body or not-found"));

    // CODE:VALUE for a pack of this simulation.
    const auto packValue = [&](const QString& text, QString* code, QString* value) {
        // The last colon separates the two, so a code may itself hold colons. Both outputs are
        // filled before the code is looked up, so they may be set even when the result is false.
        // The value may be empty; judging it is left to the caller.
        const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
        if (colon <= 0)
            return false;
        *code = text.left(colon).trimmed();
        *value = text.mid(colon + 1).trimmed();
        // The profiles are built anew from o as it stands, so --packs and the other options that
        // shape them must be in o before the first call. The match is exact, case included.
        for (const PackProfile& p : packProfiles(o))
            if (p.deviceCode == *code)
                return true;
        return false;
    };
    for (const QString& text : cli.values(weakCell)) {
        QString code, value;
        // If packValue() says no, ok still holds the result of an earlier conversion, so the
        // refusal rests on the 0, which lies outside 1 to cellCount. OSV1001:5 gives cell 5.
        const int n = packValue(text, &code, &value) ? value.toInt(&ok) : 0;
        if (!ok || n < 1 || n > PackModel::cellCount)
            return fail(
                QStringLiteral("--weak-cell %1: expected CODE:N with a pack's device code and a cell from "
                               "1 to %2")
                    .arg(text)
                    .arg(PackModel::cellCount));
        o.weakCells.insert(code, n);
    }
    for (const QString& text : cli.values(capacityFade)) {
        QString code, value;
        // As above, 0.0 stands for an unknown pack and falls below 0.3. The bounds are tested
        // inside !(...) so that NaN fails; a percentage such as 85 fails as well, since F is a
        // fraction.
        const double f = packValue(text, &code, &value) ? value.toDouble(&ok) : 0.0;
        if (!ok || !(f >= 0.3 && f <= 1.0))
            return fail(
                QStringLiteral(
                    "--capacity-fade %1: expected CODE:F with a pack's device code and F from 0.3 to 1")
                    .arg(text));
        o.capacityFades.insert(code, f);
    }

    // This branch returns before any Simulator exists, so --flat, --nested and --fault are not
    // read in it. Weak cells and faded capacities already sit in o, which is how they reach the
    // written history. --days, --history-step, --history-pack and --end are checked only here.
    if (cli.isSet(writeHistory)) {
        HistoryRun run;
        run.options = o;
        // The option's default of 21600 is for the live simulator; only a typed value may change
        // the length of day in a written history. At exactly 86400, plan() also lines the packs'
        // days up with the local clock.
        if (!cli.isSet(dayLength))
            run.options.dayLengthSeconds = 86400.0;
        // All readings stay in memory until the file is written, so the limits on days and step
        // also bound that: 800 days at 10 seconds make 800 * 8640 = 6,912,000 rows for each pack.
        if (!number(days, 1, 800, &v))
            return fail(QStringLiteral("--days must be between 1 and 800"));
        run.days = int(v);
        if (!number(historyStep, 10, 3600, &v))
            return fail(QStringLiteral("--history-step must be between 10 and 3600 seconds"));
        run.stepS = double(v);
        for (const QString& code : cli.values(historyPack)) {
            QString known, none;
            // packValue() needs a colon, so one is added: OSV1001 becomes OSV1001: and gives the
            // code and an empty value, which is ignored. Naming a pack twice does no harm, as
            // plan() only asks whether the list contains it.
            if (!packValue(code + QStringLiteral(":"), &known, &none))
                return fail(QStringLiteral("--history-pack %1: no pack has that device code").arg(code));
            run.onlyCodes.append(known);
        }
        if (cli.isSet(historyEnd)) {
            // A time without a zone or Z is read as local time. Without --end, run.end stays
            // invalid, which plan() takes as now.
            run.end = QDateTime::fromString(cli.value(historyEnd), Qt::ISODate);
            if (!run.end.isValid())
                return fail(QStringLiteral("--end must be a time in ISO 8601, such as 2027-01-31T12:00:00Z"));
        }
        QString error;
        // Runs to completion here, with no event loop needed. The two-argument arg() in the
        // message fills both places in one pass, so a %2 inside the file name is not mistaken for
        // a marker.
        if (!writeHistoryCsv(run, cli.value(writeHistory), &error))
            return fail(QStringLiteral("cannot write %1: %2").arg(cli.value(writeHistory), error));
        return 0;
    }

    if (cli.isSet(quiet))
        QLoggingCategory::setFilterRules(QStringLiteral("ostreva.sim.requests.info=false"));

    Simulator sim(o);
    QString error;
    // The layout and fault settings below are applied to a simulator that has already started, and
    // all are in place before app.exec() begins. A mistake in one of them therefore ends the
    // program after the start, not before it.
    if (!sim.start(&error))
        return fail(error);

    // Both lists go through one loop, and --flat wins: a module typed the same way in both is
    // found in the flat list on each pass. Modules named in neither are left as the simulator set
    // them up.
    for (const QString& n : cli.values(flat) + cli.values(nested)) {
        const int i = n.toInt(&ok) - 1;
        if (!ok || i < 0 || i >= sim.packCount())
            return fail(
                QStringLiteral("--flat/--nested takes a module number from 1 to %1").arg(sim.packCount()));
        sim.setModuleFlat(i, cli.values(flat).contains(n));
    }
    for (const QString& rule : cli.values(fault)) {
        const qsizetype eq = rule.indexOf(QLatin1Char('='));
        Fault f;
        // OSV1001=late:2000 gives the target OSV1001 and the text late:2000. A missing = gives -1
        // and an empty CODE gives 0; either skips parseFaultText(), so error says nothing about
        // this rule and the message picks its own text.
        if (eq <= 0 || !parseFaultText(rule.mid(eq + 1), &f, &error))
            return fail(QStringLiteral("--fault %1: %2")
                            .arg(rule, eq <= 0 ? QStringLiteral("expected CODE=KIND[:ARG]") : error));
        sim.setFault(rule.left(eq), f);
        qCInfo(lcSim).noquote()
            << QStringLiteral("[sim] fault for %1: %2").arg(rule.left(eq), rule.mid(eq + 1));
    }

    qCInfo(lcSim).noquote() << QStringLiteral("[sim] server on %1 (%2 packs, seed %3, speed %4)")
                                   .arg(sim.serverAddress())
                                   .arg(sim.packCount())
                                   .arg(o.seed)
                                   .arg(o.speed);
    // o.modules is part of the loop condition, so with --no-modules nothing is listed. The
    // parameter set's address is asked from the simulator, since its port may differ from the one
    // in the options when that could not be bound.
    for (int i = 0; i < sim.packCount() && o.modules; ++i)
        qCInfo(lcSim).noquote()
            << QStringLiteral("[sim] %1: module telemetry http://%2:%3/data, parameter set http://%4/data")
                   .arg(sim.deviceCode(i), sim.moduleHost(i))
                   .arg(o.modulePort)
                   .arg(sim.moduleParamsAddress(i));
    if (o.accessPoint)
        qCInfo(lcSim).noquote()
            << QStringLiteral("[sim] access point on http://%1/").arg(sim.accessPointAddress());
    qCInfo(lcSim).noquote() << QStringLiteral("[sim] business account: %1").arg(sim.businessUsername());
    // Blocks while the event loop serves requests. sim was created after app and so is destroyed
    // before it, as Qt objects that use sockets or timers need.
    return app.exec();
}
