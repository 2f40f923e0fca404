/*
 * Keeps the rule list as one text preference: a value stored there with another type reads as no
 * rules, and a successful write emits changed() before the caller has its result.
 */
#include "services/alerts/notification_rule_store.h"

#include "core/pref_keys.h"
#include "platform/prefs_store.h"

#include <QFile>

namespace ostreva {

NotificationRuleStore::NotificationRuleStore(PrefsStore& prefs, QObject* parent)
    : QObject(parent), m_prefs(prefs) {}

std::optional<QString> NotificationRuleStore::text() const {
    return m_prefs.get(prefkeys::notificationRules);
}

WriteResult NotificationRuleStore::write(const Json& array) {
    WriteResult result = m_prefs.set(prefkeys::notificationRules, dumpJson(array));
    if (result)
        emit changed();
    return result;
}

QString NotificationRuleStore::keepUnreadableCopy(const QString& text) const {
    const QString path = m_prefs.keepUnreadableCopy(prefkeys::notificationRules.qname(), text);
    if (path.isEmpty())
        return {};
    // Only a copy that reads back whole counts: on a full disk a file can be left short.
    QFile copy(path);
    // The comparison is in UTF-8 bytes, size first, so a file cut short is turned down without
    // being read.
    const QByteArray wanted = text.toUtf8();
    if (copy.open(QIODevice::ReadOnly) && copy.size() == wanted.size() && copy.readAll() == wanted)
        return path;
    // Closed before removal, since some platforms refuse to delete an open file.
    copy.close();
    QFile::remove(path);
    return {};
}

} // namespace ostreva
