#pragma once

#include "ui/update/glass_container.h"

class QLabel;

namespace ostreva {

// The installer is in place and about to be started; the program will close. When the installer
// is refused the card says why in place of that promise, and can be closed.
class InstallingCard : public GlassContainer {
    Q_OBJECT
public:
    explicit InstallingCard(QWidget* parent = nullptr);

    void showError(const QString& text) override;

private:
    QLabel* m_text;
};

} // namespace ostreva
