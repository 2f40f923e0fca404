#include "platform/system_theme.h"

#include "core/log.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace ostreva {

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsIface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kEnableAnimations = QStringLiteral("enable-animations");
// Nothing waits for the answer, so a slow portal (a loaded machine, a portal starting up) is
// given the bus's usual time rather than being cut short.
constexpr int kPortalTimeoutMs = 25000;

// color-scheme: 0 no preference, 1 prefer dark, 2 prefer light.
std::optional<uint> unwrapScheme(QVariant v) {
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    return ok ? std::optional<uint>(scheme) : std::nullopt;
}

std::optional<bool> unwrapBool(QVariant v) {
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    if (v.userType() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}
} // namespace

SystemTheme::SystemTheme(QObject* parent) : QObject(parent) {
    // The palette's judgement until the portal answers: nothing waits for the portal before
    // the first frame, and a portal that never answers leaves the palette's judgement in place.
    m_dark = paletteIsDark();
    // The session bus is joined on the next turn of the event loop, not while the window is
    // being built: connecting costs round trips the first frame does not need.
    QMetaObject::invokeMethod(this, &SystemTheme::askPortal, Qt::QueuedConnection);
}

void SystemTheme::askPortal() {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The slot's argument types are looked up by name when connecting: QDBusVariant must be
    // known by then, or the connection fails and no change would ever reach the program.
    qRegisterMetaType<QDBusVariant>();
    if (!bus.connect(kPortalService, kPortalPath, kSettingsIface, QStringLiteral("SettingChanged"), this,
                     SLOT(onPortalSettingChanged(QString, QString, QDBusVariant))))
        qCWarning(lcApp).noquote() << QStringLiteral(
            "[Theme] The desktop's later changes of theme and animation cannot be followed");
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsIface, QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kPortalTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (m_overridden || m_portalSpoke || reply.type() != QDBusMessage::ReplyMessage ||
            reply.arguments().isEmpty())
            return;
        if (auto scheme = unwrapScheme(reply.arguments().constFirst()); scheme && *scheme != 0)
            setDark(*scheme == 1);
    });

    // A portal without the key (another desktop) answers with an error: animations stay on.
    QDBusMessage motion =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsIface, QStringLiteral("Read"));
    motion << kInterface << kEnableAnimations;
    auto* motionWatcher = new QDBusPendingCallWatcher(bus.asyncCall(motion, kPortalTimeoutMs), this);
    connect(motionWatcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (m_motionOverridden || m_motionSpoke || reply.type() != QDBusMessage::ReplyMessage ||
            reply.arguments().isEmpty())
            return;
        if (auto enabled = unwrapBool(reply.arguments().constFirst()))
            setReducedMotion(!*enabled);
    });
}

void SystemTheme::setReducedMotionOverride(bool reduced) {
    m_motionOverridden = true;
    setReducedMotion(reduced);
}

void SystemTheme::setReducedMotion(bool reduced) {
    if (reduced == m_reducedMotion)
        return;
    m_reducedMotion = reduced;
    emit reducedMotionChanged(reduced);
}

void SystemTheme::setOverride(bool dark) {
    m_overridden = true;
    setDark(dark);
}

void SystemTheme::onPortalSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
    if (ns == kInterface && key == kEnableAnimations) {
        if (m_motionOverridden)
            return;
        if (auto enabled = unwrapBool(value.variant())) {
            m_motionSpoke = true;
            setReducedMotion(!*enabled);
        }
        return;
    }
    if (m_overridden || ns != kAppearance || key != kColorScheme)
        return;
    if (auto scheme = unwrapScheme(value.variant())) {
        m_portalSpoke = true; // newer than the answer to the first question, if that is late
        setDark(*scheme == 0 ? paletteIsDark() : *scheme == 1);
    }
}

void SystemTheme::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit changed(dark);
}

bool SystemTheme::paletteIsDark() const {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QPalette p = QGuiApplication::palette();
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
}

} // namespace ostreva
