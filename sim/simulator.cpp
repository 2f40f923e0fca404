/*
 * Runs a set of modelled battery packs and puts them behind HTTP listeners: one server, two
 * listeners per module and an optional access point. The private constructor builds the packs and
 * simulates one day of history, then start() opens the listeners and, in real time mode, a
 * one-second timer. Time reaches the packs through advance(), called by that timer or by the
 * caller, and it samples history on the way. Payload builders read the pack models at the moment
 * of the call, and the telemetry bodies are cached until time or layout changes. Public getters
 * check the pack index first, as the private methods index packs unchecked.
 */
#include "simulator.h"

#include "build_settings_config.h"
#include "core/endpoints.h"
#include "payload_faults.h"
#include "sim_log.h"
#include "simulator_p.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QtEndian>
#include <array>
#include <functional>
#include <random>

namespace ostreva::sim {

namespace {

// Upper limit applied both in packProfiles(), which can be called with raw options, and in the
// constructor.
constexpr int kMaxPacks = 20;
// Samples kept per pack. At 240 samples per simulated day this holds a little over eight days
// before the oldest are dropped.
constexpr size_t kMaxHistory = 2000;

const char* const kLabels[] = {"Garage Pack", "Cabin Pack", "Workshop Pack", "Boat House",  "Shed Pack",
                               "Rack A",      "Rack B",     "Barn Pack",     "Studio Pack", "Pump House"};
// Indexed by pack number modulo 10, so this table must keep ten entries; pack 10 starts again at
// 280.
constexpr double kCapacities[] = {280, 100, 314, 200, 150, 230, 120, 304, 180, 250};

// The firmware image, its file name and the version reported by every third pack come from this
// one constant, so they agree with each other.
const QString kLatestFirmware = QStringLiteral("1.5.0");
const QString kOlderFirmware = QStringLiteral("1.4.2");

// Same steps as splitmix() in sim_random.h. Adding the constant first keeps an input of 0 from
// mapping to 0. Feeding the result back in gives a repeatable stream, which is how the firmware
// and installer bytes are made.
quint64 mix(quint64 x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The next loopback address after `a` (127.x.y.z, z from 2 to 254).
QHostAddress nextLoopback(const QHostAddress& a) {
    quint32 v = a.toIPv4Address() + 1;
    if ((v & 0xFF) == 255 || (v & 0xFF) == 0)
        v = (v & ~0xFFu) + 0x100 + 2;
    if ((v >> 24) != 127)
        v = (127u << 24) | 0x10002u;
    return QHostAddress(v);
}

} // namespace

// Derives the packs' fixed traits from the options alone, with one generator shared by the loop.
// Packs are drawn in order, so raising the count leaves the earlier profiles as they were, while
// adding, removing or reordering a draw changes the values that follow it.
std::vector<PackProfile> packProfiles(const SimOptions& options) {
    const int count = std::clamp(options.packs, 1, kMaxPacks);
    std::mt19937_64 rng(mix(options.seed));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The first three are mixed so that the home screen looks alive at once: one charging (just
    // after noon), one discharging (evening), one idle (off-peak night, the inverter's standby only).
    constexpr double phases[] = {0.52, 0.85, 0.10};
    constexpr double socs[] = {55.0, 78.0, 64.0};
    std::vector<PackProfile> out;
    for (int i = 0; i < count; ++i) {
        PackProfile s;
        s.index = i;
        s.seed = options.seed;
        s.deviceCode = QStringLiteral("OSV") + QString::number(1001 + i);
        s.label = i < 10 ? QString::fromLatin1(kLabels[i]) : QStringLiteral("Pack ") + QString::number(i + 1);
        // Packs 1, 4, 7 and so on report the latest firmware and the others the older one, so even
        // the default three packs show both cases.
        s.firmwareVersion = i % 3 == 1 ? kLatestFirmware : kOlderFirmware;
        s.capacityAh = kCapacities[i % 10];
        // The first three packs take their phase and charge from the tables and skip these two
        // draws; later packs draw both, with the charge between 20 and 90 percent.
        s.startPhase = i < 3 ? phases[i] : unit(rng);
        s.startSoc = i < 3 ? socs[i] : 20.0 + 70.0 * unit(rng);
        s.ambientC = 19.0 + 6.0 * unit(rng);
        s.startCycles = 20 + int(300 * unit(rng));
        s.startRuntimeS = qint64(86400.0 * (60 + 600 * unit(rng)));
        // Options count cells from 1, the profile from 0: a weak cell 4 is stored as 3. Packs
        // without an entry keep the profile's default.
        if (const auto weak = options.weakCells.find(s.deviceCode); weak != options.weakCells.end())
            s.weakCell = *weak - 1;
        // A pack with no entry gets 1.0, its full capacity.
        s.capacityFade = options.capacityFades.value(s.deviceCode, 1.0);
        out.push_back(std::move(s));
    }
    return out;
}

// --- private ---

SimulatorPrivate::SimulatorPrivate(Simulator* qq, SimOptions o) : q(qq), options(std::move(o)) {
    options.packs = std::clamp(options.packs, 1, kMaxPacks);
    // Written as a negation so that NaN is caught along with zero and negative speeds.
    // historyEpoch() divides by this value, so it must stay positive.
    if (!(options.speed > 0))
        options.speed = 1.0;
    // Anything under a minute, and NaN, falls back to six hours. The sampling interval is derived
    // from this, so a zero day would leave the sampling loops without a step to take.
    dayLengthS = options.dayLengthSeconds >= 60.0 ? options.dayLengthSeconds : 6 * 3600.0;
    historySpanS = dayLengthS;
    // For the default day of 21600 s this is one sample every 90 s.
    sampleIntervalS = dayLengthS / 240.0;
    token = options.token.isEmpty() ? QStringLiteral(OSTREVA_CFG_ACCESS_TOKEN) : options.token;
    firmware = makeFirmwareImage(kLatestFirmware);
    installer = makeInstaller();

    // Pack time at which the simulation counts as "now"; the back-fill covers the time before it.
    // It has to be set before the first record(), because historyEpoch() measures from it.
    tStart = historySpanS;
    for (PackProfile& s : packProfiles(options)) {
        // The model starts one history span earlier, so the dashboard has a past to draw.
        s.startPhase -= historySpanS / dayLengthS;
        // Brings the phase back into [0, 1) after the shift: 0.52 less one whole day is -0.48, and
        // subtracting its floor of -1 gives 0.52 again. The pack therefore reaches its intended
        // phase when the back-fill ends.
        s.startPhase -= std::floor(s.startPhase);
        PackRuntime p;
        p.model = std::make_unique<PackModel>(s, dayLengthS);
        // Odd packs answer with flat readings and even ones nest them under "sensor", so both
        // layouts are served by default.
        p.flat = s.index % 2 == 1;
        packs.push_back(std::move(p));
    }
    // Wall-clock counterpart of tStart. It must be taken before the back-fill, since record()
    // stamps the samples with it.
    startEpochS = QDateTime::currentSecsSinceEpoch();
    for (auto& p : packs) {
        p.nextSampleS = 0.0;
        record(p);
        p.nextSampleS = sampleIntervalS;
        // Back-fill the history up to "now".
        double remaining = tStart;
        while (remaining > 1e-9) {
            // The step is cut at the next sample time, so samples land on the grid however long
            // the span is. The 1e-9 tolerances absorb floating-point rounding that could otherwise
            // miss a sample or leave a tiny step behind.
            const double step = std::min(remaining, p.nextSampleS - p.model->timeS());
            p.model->advance(step);
            remaining -= step;
            if (p.model->timeS() >= p.nextSampleS - 1e-9) {
                record(p);
                p.nextSampleS += sampleIntervalS;
            }
        }
    }
}

// Listener callbacks capture this object and a pack index, so the listeners are torn down here,
// while the packs and other members still exist. The clock stops first so that no further tick is
// due.
SimulatorPrivate::~SimulatorPrivate() {
    clock.stop();
    // Listeners first: closing their connections may still report an unfinished upload.
    for (auto& p : packs) {
        p.telemetry.reset();
        p.params.reset();
    }
    server.reset();
    accessPoint.reset();
}

// Converts pack time to the epoch seconds stored with a sample. In real time mode simulated time
// is divided by the speed: at speed 60 a sample 21600 s before tStart is stamped 360 s before the
// start. With stampSimulatedTime or a manual clock it counts one to one.
qint64 SimulatorPrivate::historyEpoch(double packTimeS) const {
    const double scale = options.realTime && !options.stampSimulatedTime ? options.speed : 1.0;
    // floor() rounds history before tStart the same way as samples after it; a plain cast would
    // round -22.5 up to -22 instead of down to -23.
    return startEpochS + qint64(std::floor((packTimeS - tStart) / scale));
}

// Adds the pack's present state to its history and drops the oldest entries beyond the limit.
// Callers move nextSampleS themselves.
void SimulatorPrivate::record(PackRuntime& p) {
    const Json r = p.model->readings(false);
    p.history.push_back({historyEpoch(p.model->timeS()), p.model->socPercent(),
                         r["total_voltage"].get<double>(), p.model->current(), r["power"].get<double>()});
    while (p.history.size() > kMaxHistory)
        p.history.pop_front();
}

// Moves every pack by the same span, stopping at each sample time on the way: from a sample
// boundary, 3600 s at a 90 s interval leaves 40 new samples per pack. Zero, negative and NaN spans
// are ignored, so time cannot run backwards.
void SimulatorPrivate::advance(double seconds) {
    if (!(seconds > 0))
        return;
    for (auto& p : packs) {
        double remaining = seconds;
        while (remaining > 1e-9) {
            const double step = std::min(remaining, p.nextSampleS - p.model->timeS());
            p.model->advance(step);
            remaining -= step;
            if (p.model->timeS() >= p.nextSampleS - 1e-9) {
                record(p);
                p.nextSampleS += sampleIntervalS;
            }
        }
    }
    // Counts time since construction only; the back-filled day is not included.
    elapsedS += seconds;
}

// Advances by the wall time measured since the previous tick, not by an assumed second. A tick
// that comes after 1.2 s at speed 10 moves the packs 12 s, so a busy event loop delays the
// simulation without losing time.
void SimulatorPrivate::tick() {
    const double wallS = wall.elapsed() / 1000.0;
    const double delta = wallS - wallAccountedS;
    wallAccountedS = wallS;
    advance(delta * options.speed);
}

// Gives each pack an address where both its telemetry and its parameter listener can open. A
// pack's runtime is filled in only after both have succeeded. Returns false, with the reason in
// error when that is given, for a base that is not IPv4 or when the attempts run out.
bool SimulatorPrivate::startModules(QString* error) {
    QHostAddress candidate;
    if (!options.moduleHostBase.isEmpty()) {
        candidate = QHostAddress(options.moduleHostBase);
        if (candidate.protocol() != QAbstractSocket::IPv4Protocol) {
            if (error)
                *error = QStringLiteral("module address base \"%1\" is not an IPv4 address")
                             .arg(options.moduleHostBase);
            return false;
        }
    } else {
        // Many test processes run at once: start somewhere of our own in 127.16.0.0/12 and move on
        // from any address whose port is taken.
        const quint64 h = mix(quint64(QCoreApplication::applicationPid()) * 7919u ^ mix(options.seed));
        // The second octet lies between 16 and 215, the third between 1 and 250, and the last is
        // 2. With h % 200 = 5 and (h >> 8) % 250 = 9 the search starts at 127.21.10.2.
        candidate = QHostAddress((127u << 24) | (quint32(16 + h % 200) << 16) |
                                 (quint32((h >> 8) % 250 + 1) << 8) | 2u);
    }
    // Counted across all modules together, not per module, so the search ends even when no address
    // can be used.
    int tries = 0;
    for (int i = 0; i < int(packs.size()); ++i) {
        PackRuntime& p = packs[size_t(i)];
        for (;;) {
            if (++tries > 2000) {
                if (error)
                    *error = QStringLiteral("no free loopback address for module %1").arg(i + 1);
                return false;
            }
            // The callbacks capture the index by value and look the pack up when a request
            // arrives, so they hold no reference to a loop variable.
            auto telemetry = std::make_unique<ModuleListener>(
                [this, i](const ModuleRequest& r, QTcpSocket* s) { handleModuleTelemetry(i, r, s); },
                [this, i](const ModuleRequest& r, QTcpSocket* s) { handleModuleUpload(i, r, s); });
            telemetry->setBodyWatcher(
                [this, i](const ModuleRequest& r, QTcpSocket* s) { return watchUpload(i, r, s); });
            QString why;
            if (!telemetry->listen(candidate, options.modulePort, &why)) {
                candidate = nextLoopback(candidate);
                // Leaving the iteration destroys the local listener, so nothing stays open on an
                // address that was given up.
                continue;
            }
            auto params = std::make_unique<HttpEndpoint>(
                [this, i](const QHttpServerRequest& r, QTcpSocket* s) { handleModuleParams(i, r, s); });
            quint16 port = params->listenOn(candidate, options.moduleParamsPort, &why);
            // A fixed parameter port that cannot be opened is replaced by an ephemeral one on the
            // same address. When the option is 0 the first call has already asked for that, so
            // there is nothing else to try here.
            if (!port && options.moduleParamsPort != 0) {
                port = params->listenOn(candidate, 0, &why);
                if (port)
                    qCInfo(lcSim).noquote()
                        << QStringLiteral("[sim] port %1 is not available on %2 (%3); "
                                          "module %4 serves its parameter set on port %5")
                               .arg(options.moduleParamsPort)
                               .arg(candidate.toString(), why, p.model->profile().deviceCode)
                               .arg(port);
            }
            // The telemetry listener is already open at this point. Continuing destroys it with
            // this iteration, and the pair is tried again on the next address.
            if (!port) {
                candidate = nextLoopback(candidate);
                continue;
            }
            p.moduleHost = candidate.toString();
            p.paramsPort = port;
            p.telemetry = std::move(telemetry);
            p.params = std::move(params);
            candidate = nextLoopback(candidate);
            break;
        }
    }
    return true;
}

// An unknown code yields a default Fault, whose kind is None, so callers need no separate check
// for "no fault".
Fault SimulatorPrivate::faultForCode(const QString& code) const {
    return faults.value(code);
}

Fault SimulatorPrivate::faultFor(int pack) const {
    return faults.value(packs[size_t(pack)].model->profile().deviceCode);
}

void SimulatorPrivate::logRequest(const QString& where, const QByteArray& method, const QString& pathAndQuery,
                                  int status) {
    // Checked first so the text is not built when the category is off. The signal below is emitted
    // either way.
    if (lcSimRequests().isInfoEnabled())
        qCInfo(lcSimRequests).noquote() << QStringLiteral("[sim] ") + where + QLatin1Char(' ') +
                                               QString::fromLatin1(method) + QLatin1Char(' ') +
                                               maskToken(pathAndQuery) + QStringLiteral(" → ") +
                                               QString::number(status);
    // Passes on only the part before the question mark, so a token in the query does not reach the
    // signal's receivers.
    emit q->requestServed(QString::fromLatin1(method), pathAndQuery.section(QLatin1Char('?'), 0, 0), status);
}

// Three packs give indexes 0 and 1, leaving one that the account has not saved; a single pack
// gives index 0.
std::vector<int> SimulatorPrivate::businessDevices() const {
    // The demo account saved all packs but the last (all of them when there is only one).
    const int n = packs.size() > 1 ? int(packs.size()) - 1 : 1;
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        out.push_back(i);
    return out;
}

// Builds the server's view of a pack: readings under "sensor" whatever the module's own layout is,
// the firmware version at both levels, and "ts" as UTC text where modulePayload() uses epoch
// seconds.
Json SimulatorPrivate::serverTelemetry(int pack) const {
    const PackRuntime& p = packs[size_t(pack)];
    const PackProfile& s = p.model->profile();
    Json sensor = p.model->readings(true);
    sensor["firmware_version"] = toStd(s.firmwareVersion);
    sensor["latest_firmware_file"] = toStd(q->latestFirmwareFile());
    Json j = Json::object();
    j["unique_code"] = toStd(s.deviceCode);
    j["device_name"] = toStd(s.label);
    j["ts"] = toStd(tsText(nowUtc()));
    j["last_update"] = "";
    j["firmware_version"] = toStd(s.firmwareVersion);
    j["local_ip"] = toStd(p.moduleHost);
    j["ip_address"] = toStd(modulePublicAddress(pack));
    j["sensor"] = std::move(sensor);
    return j;
}

namespace {
// Returns the stored text while the pack time, the wall second and the layout are unchanged, and
// otherwise calls make() and stores the result. The second is part of the key because "ts" has
// that resolution. Any further input that can change a payload belongs in the key too, or an old
// body is served until one of the others changes.
QByteArray cachedBody(PackRuntime::Cached& cache, const PackRuntime& p, qint64 second,
                      const std::function<Json()>& make) {
    if (cache.packTime != p.model->timeS() || cache.second != second || cache.flat != p.flat ||
        cache.body.isEmpty()) {
        // Compact output. The replace handler substitutes invalid UTF-8 in a string, where the
        // default handler would throw in the middle of a reply.
        cache.body = QByteArray::fromStdString(make().dump(-1, ' ', false, Json::error_handler_t::replace));
        cache.packTime = p.model->timeS();
        cache.second = second;
        cache.flat = p.flat;
    }
    return cache.body;
}
} // namespace

QByteArray SimulatorPrivate::serverTelemetryBody(int pack) const {
    const PackRuntime& p = packs[size_t(pack)];
    return cachedBody(p.serverBody, p, nowUtc().toSecsSinceEpoch(), [&] { return serverTelemetry(pack); });
}

QByteArray SimulatorPrivate::moduleTelemetryBody(int pack) const {
    const PackRuntime& p = packs[size_t(pack)];
    return cachedBody(p.moduleBody, p, nowUtc().toSecsSinceEpoch(), [&] { return modulePayload(pack); });
}

Json SimulatorPrivate::modulePayload(int pack) const {
    const PackRuntime& p = packs[size_t(pack)];
    const PackProfile& s = p.model->profile();
    Json readings = p.model->readings(false);
    readings["latest_firmware_file"] = toStd(q->latestFirmwareFile());
    Json j = Json::object();
    // This choice has to come before the keys below: the flat case replaces the whole object,
    // which would discard anything set earlier. Set afterwards, those keys also win over readings
    // of the same name.
    if (p.flat) {
        j = std::move(readings);
    } else {
        j["sensor"] = std::move(readings);
    }
    j["firmware_version"] = toStd(s.firmwareVersion);
    j["ts"] = nowUtc().toSecsSinceEpoch();
    j["local_ip"] = toStd(p.moduleHost);
    return j;
}

Json SimulatorPrivate::serverParameters(int pack) const {
    const PackProfile& s = packs[size_t(pack)].model->profile();
    Json j = Json::object();
    j["unique_code"] = toStd(s.deviceCode);
    j["ts"] = toStd(tsText(nowUtc()));
    j["sensor"] = packs[size_t(pack)].model->parameters();
    return j;
}

// Mirrors the telemetry layout: a flat module returns the bare set and the others wrap it in
// "sensor". No code or timestamp is added, unlike serverParameters().
Json SimulatorPrivate::moduleParameters(int pack) const {
    const PackRuntime& p = packs[size_t(pack)];
    if (p.flat)
        return p.model->parameters();
    Json j = Json::object();
    j["sensor"] = p.model->parameters();
    return j;
}

// --- firmware and installer images ---

QByteArray makeFirmwareImage(const QString& version) {
    // An ESP32 application image as the boot loader reads it: the 24-byte header (magic, three
    // segments, DIO flash at 40 MHz / 4 MB, entry point; WP pin unused, chip ESP32, any chip
    // revision, a digest appended), the segments (the first begins with the application's
    // description and version), padding to 16 bytes that ends with the checksum, and the
    // SHA-256 of everything before it. The data is deterministic, so every process serves the
    // same image; its length is not a multiple of 1024.
    const std::array<std::pair<quint32, qsizetype>, 3> segments{
        {{0x3F400020u, 0x30000}, {0x3FFB0000u, 0x4000}, {0x400D0020u, 843072}}};
    QByteArray image(24, '\0');
    image[0] = char(0xE9);
    image[1] = char(segments.size());
    image[2] = char(0x02);
    image[3] = char(0x20);
    qToLittleEndian<quint32>(0x40081000u, image.data() + 4);
    image[8] = char(0xEE);
    qToLittleEndian<quint16>(0x0000, image.data() + 12);
    // Offset 17 is not aligned for a 16-bit value; qToLittleEndian() writes through a plain
    // pointer and copes with that, where a cast and assignment might not.
    qToLittleEndian<quint16>(0xFFFF, image.data() + 17);
    image[23] = 1;

    // Seeds the segment data from the version text, so another version gives different content and
    // not just another description.
    quint64 state = 0xcbf29ce484222325ull; // FNV-1a of the version
    for (const char c : version.toLatin1())
        state = (state ^ quint8(c)) * 0x100000001b3ull;
    quint8 checksum = 0xEF;
    for (size_t i = 0; i < segments.size(); ++i) {
        QByteArray data(segments[i].second, '\0');
        for (qsizetype k = 0; k < data.size(); k += 8) {
            // One state supplies eight bytes, lowest first, and runs on from segment to segment,
            // so changing one segment's size changes the data after it.
            state = mix(state);
            for (int b = 0; b < 8 && k + b < data.size(); ++b)
                data[k + b] = char((state >> (8 * b)) & 0xFF);
        }
        // Must run before the checksum loop, which covers these bytes. It overwrites exactly as
        // many bytes as it inserts (21 for 1.5.0, with the terminator), so the segment keeps its
        // declared size.
        if (i == 0) {
            const QByteArray desc = "OSTREVA-BMS-FW " + version.toLatin1();
            data.replace(0, desc.size() + 1, QByteArray(desc + '\0'));
        }
        // Covers segment data only; the image header and the 8-byte segment heads are left out.
        for (const char c : std::as_const(data))
            checksum ^= quint8(c);
        QByteArray head(8, '\0');
        qToLittleEndian<quint32>(segments[i].first, head.data());
        qToLittleEndian<quint32>(quint32(data.size()), head.data() + 4);
        image += head + data;
    }
    // Pads so that the checksum is the last byte of a 16-byte block. Here the size is 1056112, a
    // multiple of 16, so 15 zeros and the checksum bring it to 1056128, and the digest makes
    // 1056160.
    image += QByteArray(15 - image.size() % 16, '\0');
    image += char(checksum);
    image += QCryptographicHash::hash(image, QCryptographicHash::Sha256);
    return image;
}

// Tells whether an image arrived complete by comparing its last 32 bytes with the SHA-256 of the
// rest. The size test comes first, so empty and short input is rejected before a byte is read.
// Segments and the checksum byte are not examined.
bool firmwareImageIsWhole(const QByteArray& image) {
    if (image.size() < 64 || quint8(image[0]) != 0xE9)
        return false;
    const QByteArray content = image.left(image.size() - 32);
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256) == image.right(32);
}

// Makes 2097485 bytes from a fixed seed, identical in every process. The state is renewed every
// eight bytes, and "MZ", the opening mark of a Windows executable, overwrites the first two
// without changing the length.
QByteArray makeInstaller() {
    QByteArray bytes(2 * 1024 * 1024 + 333, '\0');
    quint64 state = mix(0x05E7EEAull);
    for (int k = 0; k < bytes.size(); ++k) {
        if (k % 8 == 0)
            state = mix(state);
        bytes[k] = char((state >> (8 * (k % 8))) & 0xFF);
    }
    bytes.replace(0, 2, "MZ");
    return bytes;
}

// --- public ---

Simulator::Simulator(SimOptions options, QObject* parent)
    : QObject(parent), d(std::make_unique<SimulatorPrivate>(this, std::move(options))) {}

// Defined here because destroying the unique_ptr needs the complete SimulatorPrivate, which the
// header only declares.
Simulator::~Simulator() = default;

// Opens the server, then the modules, then the access point, and starts the clock last, so
// simulated time does not run during setup. A second call after success returns true at once. The
// started flag is set only at the end, so a failed call can be repeated.
bool Simulator::start(QString* error) {
    if (d->started)
        return true;
    d->server = std::make_unique<HttpEndpoint>(
        [this](const QHttpServerRequest& r, QTcpSocket* s) { d->handleServer(r, s); });
    QString why;
    if (!d->server->listenOn(d->options.bind, d->options.serverPort, &why)) {
        if (error)
            *error = QStringLiteral("cannot listen on %1:%2: %3")
                         .arg(d->options.bind.toString())
                         .arg(d->options.serverPort)
                         .arg(why);
        d->server.reset();
        return false;
    }
    if (d->options.modules && !d->startModules(error)) {
        d->server.reset();
        return false;
    }
    if (d->options.accessPoint) {
        d->accessPoint = std::make_unique<HttpEndpoint>(
            [this](const QHttpServerRequest& r, QTcpSocket* s) { d->handleAccessPoint(r, s); });
        if (!d->accessPoint->listenOn(d->options.accessPointAddress, d->options.accessPointPort, &why)) {
            if (error)
                *error = QStringLiteral("cannot listen for the access point on %1:%2: %3")
                             .arg(d->options.accessPointAddress.toString())
                             .arg(d->options.accessPointPort)
                             .arg(why);
            d->server.reset();
            for (auto& p : d->packs) {
                p.telemetry.reset();
                p.params.reset();
            }
            d->accessPoint.reset();
            return false;
        }
    }
    if (d->options.realTime) {
        d->wall.start();
        d->clock.setInterval(1000);
        connect(&d->clock, &QTimer::timeout, this, [this] { d->tick(); });
        d->clock.start();
    }
    d->started = true;
    return true;
}

// Empty until the server listens. A wildcard bind address is not one to connect to, so loopback is
// given instead, and an IPv6 host is put in brackets. The port comes from the listener, since the
// option may be 0.
QString Simulator::serverAddress() const {
    if (!d->server)
        return {};
    QHostAddress a = d->options.bind;
    if (a == QHostAddress::Any || a == QHostAddress::AnyIPv4 || a == QHostAddress::AnyIPv6)
        a = QHostAddress::LocalHost;
    const QString host = a.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + a.toString() + QLatin1Char(']')
                             : a.toString();
    return QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(d->server->port());
}

quint16 Simulator::serverPort() const {
    return d->server ? d->server->port() : 0;
}
int Simulator::packCount() const {
    return int(d->packs.size());
}

QString Simulator::deviceCode(int pack) const {
    return pack >= 0 && pack < packCount() ? d->packs[size_t(pack)].model->profile().deviceCode : QString();
}

int Simulator::packOf(const QString& code) const {
    for (int i = 0; i < packCount(); ++i)
        if (d->packs[size_t(i)].model->profile().deviceCode == code)
            return i;
    return -1;
}

QString Simulator::moduleHost(int pack) const {
    return pack >= 0 && pack < packCount() ? d->packs[size_t(pack)].moduleHost : QString();
}

QString Simulator::moduleParamsAddress(int pack) const {
    if (pack < 0 || pack >= packCount() || d->packs[size_t(pack)].moduleHost.isEmpty())
        return {};
    const PackRuntime& p = d->packs[size_t(pack)];
    return p.paramsPort == 80 ? p.moduleHost
                              : p.moduleHost + QLatin1Char(':') + QString::number(p.paramsPort);
}

QString Simulator::accessPointAddress() const {
    if (!d->accessPoint)
        return {};
    return d->options.accessPointAddress.toString() + QLatin1Char(':') +
           QString::number(d->accessPoint->port());
}

QString Simulator::accessToken() const {
    return d->token;
}
QString Simulator::businessUsername() const {
    return d->options.businessUsername;
}
QString Simulator::businessPassword() const {
    return d->options.businessPassword;
}

// Replaces an earlier fault for the same key. Kind None removes the entry, so the table holds
// active faults only.
void Simulator::setFault(const QString& deviceCode, Fault fault) {
    if (fault.kind == FaultKind::None)
        d->faults.remove(deviceCode);
    else
        d->faults.insert(deviceCode, fault);
}

void Simulator::clearFaults() {
    d->faults.clear();
}
Fault Simulator::fault(const QString& deviceCode) const {
    return d->faults.value(deviceCode);
}

// Takes effect with the next request even within the same second, because the cached bodies are
// keyed on the layout. An index out of range is ignored.
void Simulator::setModuleFlat(int pack, bool flat) {
    if (pack >= 0 && pack < packCount())
        d->packs[size_t(pack)].flat = flat;
}

void Simulator::advance(double seconds) {
    d->advance(seconds);
}
double Simulator::simulatedSeconds() const {
    return d->elapsedS;
}
double Simulator::dayLengthSeconds() const {
    return d->dayLengthS;
}

// Built afresh without the cache or any fault, so a test can compare it with what a faulted reply
// contained. A bad index gives a null Json.
Json Simulator::telemetryPayload(int pack) const {
    return pack >= 0 && pack < packCount() ? d->serverTelemetry(pack) : Json();
}
Json Simulator::modulePayload(int pack) const {
    return pack >= 0 && pack < packCount() ? d->modulePayload(pack) : Json();
}
Json Simulator::parameterPayload(int pack) const {
    return pack >= 0 && pack < packCount() ? d->serverParameters(pack) : Json();
}
Json Simulator::parameterSet(int pack) const {
    return pack >= 0 && pack < packCount() ? d->packs[size_t(pack)].model->parameters() : Json();
}

QList<Simulator::OtaUpload> Simulator::otaUploads(int pack) const {
    return pack >= 0 && pack < packCount() ? d->packs[size_t(pack)].uploads : QList<OtaUpload>();
}

QList<Simulator::WifiSave> Simulator::wifiSaves() const {
    return d->wifiSaves;
}

QList<Json> Simulator::storedRules() const {
    QList<Json> out;
    for (const auto& [id, rule] : d->rules)
        out << rule;
    return out;
}

QByteArray Simulator::firmwareImage() const {
    return d->firmware;
}
QString Simulator::latestFirmwareVersion() const {
    return kLatestFirmware;
}
QString Simulator::latestFirmwareFile() const {
    return QStringLiteral("ostreva_fw_") + kLatestFirmware + QStringLiteral(".bin");
}

} // namespace ostreva::sim
