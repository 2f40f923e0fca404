#pragma once

#include <QString>

class QWidget;

namespace ostreva::settingsparts {

// The settings screen's transient messages of failure.

// "Could not save settings: <reason>" on a red background. A step that saved may announce its
// own outcome right after; the failure is shown again after it, so it is the message that stays.
void showSaveFailure(QWidget* anchor, const QString& reason);

} // namespace ostreva::settingsparts
