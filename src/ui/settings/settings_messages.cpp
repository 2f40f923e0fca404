/*
 * Shows a save failure at once, and again on the next turn of the event loop if another message
 * has replaced it.
 */
#include "ui/settings/settings_messages.h"

#include "ui/widgets/dialogs.h"

#include <QTimer>
#include <QWidget>

namespace ostreva::settingsparts {

void showSaveFailure(QWidget* anchor, const QString& reason) {
    const QString text = QStringLiteral("Could not save settings: ") + reason;
    showSnackBar(anchor, text, SnackTone::Error);
    QWidget* window = anchor->window();
    // With the window as context, the repeat is dropped if the window is destroyed first.
    QTimer::singleShot(0, window, [window, text] {
        if (shownSnackBarText(window) != text)
            showSnackBar(window, text, SnackTone::Error);
    });
}

} // namespace ostreva::settingsparts
