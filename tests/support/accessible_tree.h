#pragma once
// Walks over the accessible tree of a screen, as assistive technology reads it.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QObject>
#include <QString>
#include <QStringList>

namespace ostreva::testsupport {

// Roles a user acts on: each must say what it is.
inline bool isInteractive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ListItem:
    case QAccessible::PageTab:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

// "objectName ClassName", for naming a widget in a failure.
inline QString describe(const QObject* o) {
    return o ? o->objectName() + QLatin1Char(' ') + QString::fromLatin1(o->metaObject()->className())
             : QStringLiteral("?");
}

// Every visible interactive element under `iface` without a name, as "objectName ClassName (role N)".
inline void collectUnnamed(QAccessibleInterface* iface, QStringList& unnamed, int depth = 0) {
    if (!iface || !iface->isValid() || depth > 64 || iface->state().invisible)
        return;
    if (isInteractive(iface->role()) && iface->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << describe(iface->object()) + QStringLiteral(" (role ") +
                       QString::number(int(iface->role())) + QLatin1Char(')');
    for (int i = 0; i < iface->childCount(); ++i)
        collectUnnamed(iface->child(i), unnamed, depth + 1);
}

} // namespace ostreva::testsupport
