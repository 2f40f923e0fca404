#pragma once

#include "core/json.h"
#include "core/write_result.h"

#include <QObject>
#include <QString>
#include <optional>

namespace ostreva {

class PrefsStore;

// The one reader and writer of the stored alert rules: one JSON array of rule objects under
// their preference key, in the editor's order. The editor rewrites the whole list; the evaluator
// changes single elements of it. changed() follows every write that was stored, whoever made
// it, so an open editor shows what the evaluator switched off.
class NotificationRuleStore : public QObject {
    Q_OBJECT
public:
    explicit NotificationRuleStore(PrefsStore& prefs, QObject* parent = nullptr);

    // The stored text; none when no rules were ever stored.
    std::optional<QString> text() const;
    // Stores the array as compact JSON. A write that fails (a full disk) leaves the stored text
    // as it was, says why, and announces nothing.
    WriteResult write(const Json& array);
    // Copies a stored text that no reader could decode to a file of its own beside the
    // preferences, before it is replaced. Gives the file's path, or an empty text when no copy
    // could be made (then the text must not be replaced).
    QString keepUnreadableCopy(const QString& text) const;

signals:
    void changed();

private:
    PrefsStore& m_prefs;
};

} // namespace ostreva
