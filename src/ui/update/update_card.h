#pragma once

#include "ui/update/glass_container.h"

namespace ostreva {

class UpdateButton;

// The update notice: a newer version is out; update now, download it in the browser, read
// the changelog, or put the notice away.
class UpdateCard : public GlassContainer {
    Q_OBJECT
public:
    explicit UpdateCard(const QString& version, QWidget* parent = nullptr);

signals:
    void updateClicked();
    void downloadClicked();
    void changelogClicked();
    void cancelClicked();
};

} // namespace ostreva
