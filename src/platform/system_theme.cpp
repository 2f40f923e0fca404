#include "platform/system_theme.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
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

// color-scheme: 0 no preference, 1 prefer dark, 2 prefer light.
std::optional<uint> unwrapScheme(QVariant v) {
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    return ok ? std::optional<uint>(scheme) : std::nullopt;
}
} // namespace

SystemTheme::SystemTheme(QObject* parent) : QObject(parent) {
    m_dark = paletteIsDark();
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsIface,
                                                       QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    // A short, blocking ask at start-up: the portal answers in a few milliseconds or not at all.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 300);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        if (auto scheme = unwrapScheme(reply.arguments().constFirst()); scheme && *scheme != 0)
            m_dark = *scheme == 1;
    }
    bus.connect(kPortalService, kPortalPath, kSettingsIface, QStringLiteral("SettingChanged"), this,
                SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
}

void SystemTheme::setOverride(bool dark) {
    m_overridden = true;
    setDark(dark);
}

void SystemTheme::onPortalSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
    if (m_overridden || ns != kAppearance || key != kColorScheme)
        return;
    if (auto scheme = unwrapScheme(value.variant()))
        setDark(*scheme == 0 ? paletteIsDark() : *scheme == 1);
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
