#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace ostreva {

// The dialog that reports how sending the Wi-Fi credentials ended: the title and the message
// centred, one centred "OK" button that closes it. Shown through Dialogs::run.
QDialog* makeWifiResultDialog(QWidget* parent, const QString& title, const QString& message);

} // namespace ostreva
