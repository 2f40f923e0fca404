#include "ui/settings/settings_messages.h"

#include "ui/widgets/dialogs.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace ostreva::settingsparts {

void showErrorSnackBar(QWidget* anchor, const QString& text) {
    showSnackBar(anchor, text, 4000);
    const auto snacks = anchor->window()->findChildren<QLabel*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
    if (!snacks.isEmpty())
        snacks.last()->setStyleSheet(QStringLiteral("QLabel#snackBar { background: #d32f2f; color: white; padding: 12px 16px;"
                                                    " border-radius: 6px; font-size: 14px; }"));
}

void showSaveFailure(QWidget* anchor, const QString& reason) {
    const QString text = QStringLiteral("Could not save settings: ") + reason;
    showErrorSnackBar(anchor, text);
    QWidget* window = anchor->window();
    QTimer::singleShot(0, window, [window, text] {
        const auto snacks = window->findChildren<QLabel*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
        if (snacks.isEmpty() || snacks.last()->text() != text)
            showErrorSnackBar(window, text);
    });
}

} // namespace ostreva::settingsparts
