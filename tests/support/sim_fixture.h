#pragma once

#include "core/json.h"
#include "platform/http_client.h"
#include "simulator.h"
#include "support/log_capture.h"

#include <QByteArray>
#include <QStringList>
#include <chrono>

namespace ostreva::simtest {

inline const QString kToken = QStringLiteral("simTok_4711ab");

// A started simulator whose clock only moves when told, and a client to talk to it.
struct SimFixture {
    explicit SimFixture(sim::SimOptions o = defaults());
    static sim::SimOptions defaults();

    HttpResult get(const QString& url, std::chrono::milliseconds deadline = std::chrono::seconds(10),
                   qint64 maxBody = 4 * 1024 * 1024);
    HttpResult post(const QString& url, const QByteArray& body, const QByteArray& type = "application/json");
    // server + path + "?token=…" + extra query
    QString server(const QString& path, const QString& query = {}) const;
    QString telemetryUrl(int pack) const;

    sim::Simulator sim;
    HttpClient http;
    bool started = false;
    QString error;
};

// Sends the bytes on a plain TCP connection and collects what comes back until the peer closes
// (or the wait ends). closeAfterWrite: half-close once written.
QByteArray rawExchange(const QString& host, quint16 port, const QByteArray& bytes, int waitMs = 10000,
                       bool dropAfterWrite = false);

using testsupport::LogCapture;

} // namespace ostreva::simtest
