#include "services/parameter_poller.h"

#include "core/parameter_rules.h"
#include "core/telemetry_rules.h"
#include "platform/http_client.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"

#include <QPointer>
#include <QTimer>

namespace ostreva {

// Anything but a JSON object is replaced by an empty object, so the address builder is always
// given an object.
ParameterPoller::ParameterPoller(const AppServices& app, Json config, QObject* parent)
    : QObject(parent), m_app(app), m_config(config.is_object() ? std::move(config) : Json::object()) {}

ParameterPoller::~ParameterPoller() = default;

void ParameterPoller::start() {
    _fetch();
    // A repeated start() reuses the timer: it sends one more request and restarts the interval.
    if (!m_pollTimer) {
        m_pollTimer = new QTimer(this);
        m_pollTimer->setObjectName(QStringLiteral("parameterPollTimer"));
        connect(m_pollTimer, &QTimer::timeout, this, [this] { _fetch(); });
    }
    m_pollTimer->start(pollPeriod);
}

std::optional<QString> ParameterPoller::_makeUrl() const {
    return parameterrules::makeUrl(m_app.endpoints(), m_app.configStore().baseUrl(), m_config,
                                   TelemetryClient::refreshStamp(clock()));
}

QCoro::Task<> ParameterPoller::_fetch() {
    QPointer<ParameterPoller> self(this);
    const std::optional<QString> address = _makeUrl();
    if (!address) {
        emit fetchFinished();
        co_return;
    }
    const quint64 seq = ++m_started;

    HttpOptions options;
    options.deadline = requestDeadline;
    options.owner = this;
    const HttpResult reply = co_await m_app.http().get(*address, options);
    if (!self || reply.aborted)
        co_return;

    if (seq > m_lastApplied) {
        m_lastApplied = seq;
        std::optional<Json> set;
        if (reply.ok())
            set = parameterrules::parameterSet(reply.body);
        if (set) {
            m_values = std::move(*set);
            m_loaded = true;
        } else {
            m_loaded = false;
        }
        emit changed();
    }
    emit fetchFinished();
}

} // namespace ostreva
