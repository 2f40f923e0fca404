#pragma once

#include "ui/update/glass_container.h"

namespace ostreva {

// The installer is in place and about to be started; the program will close.
class InstallingCard : public GlassContainer {
    Q_OBJECT
public:
    explicit InstallingCard(QWidget* parent = nullptr);
};

} // namespace ostreva
