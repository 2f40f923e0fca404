#pragma once

#include "core/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace ostreva {

class AppServices;

// The polling loop of the parameter view: reads one battery's BMS parameter set at once and then
// every 10 seconds, each tick starting a request without waiting for the previous one. A failed
// request keeps the last parameter set; nothing is logged. Every change of the state below is
// followed by changed(). Destroying the poller (with its screen) stops the timer and aborts its
// requests; a request still under way then changes nothing.
class ParameterPoller : public QObject {
    Q_OBJECT
public:
    // `config` is the battery's configuration entry (a JSON object).
    ParameterPoller(const AppServices& app, Json config, QObject* parent = nullptr);
    ~ParameterPoller() override;

    // Opening: one request at once, then the periodic poll.
    void start();
    // The request address now, or none (the screen then keeps its spinner).
    std::optional<QString> _makeUrl() const;
    // One request.
    QCoro::Task<> _fetch();

    const Json& config() const { return m_config; }
    const Json& parameterValues() const { return m_values; }
    bool parametersLoaded() const { return m_loaded; }
    QTimer* pollTimer() const { return m_pollTimer; }

    // --- timing, injectable for tests ---
    std::chrono::milliseconds pollPeriod{10000};     // between request starts
    std::chrono::milliseconds requestDeadline{5000}; // whole request
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };

signals:
    void changed();
    // A request finished (applied or not), or a poll found no address; for tests.
    void fetchFinished();

private:
    const AppServices& m_app;
    const Json m_config;
    Json m_values = Json::object();
    bool m_loaded = false;
    QTimer* m_pollTimer = nullptr;
    // Requests overlap; an older one that finishes after a newer one has been applied is dropped.
    quint64 m_started = 0;
    quint64 m_lastApplied = 0;
};

} // namespace ostreva
