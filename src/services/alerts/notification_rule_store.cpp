#include "services/alerts/notification_rule_store.h"

#include "core/pref_keys.h"
#include "platform/prefs_store.h"

namespace ostreva {

NotificationRuleStore::NotificationRuleStore(PrefsStore& prefs, QObject* parent) : QObject(parent), m_prefs(prefs) {}

std::optional<QString> NotificationRuleStore::text() const { return m_prefs.get(prefkeys::notificationRules); }

void NotificationRuleStore::write(const Json& array) {
    m_prefs.set(prefkeys::notificationRules, dumpJson(array));
    emit changed();
}

QString NotificationRuleStore::keepUnreadableCopy(const QString& text) const {
    return m_prefs.keepUnreadableCopy(prefkeys::notificationRules.qname(), text);
}

} // namespace ostreva
