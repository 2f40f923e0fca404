#pragma once

#include "ui/update/glass_container.h"

class QLabel;

namespace ostreva {

// The installer is being downloaded: a green bar on a light grey track and the percentage.
class ProgressCard : public GlassContainer {
    Q_OBJECT
public:
    explicit ProgressCard(QWidget* parent = nullptr);

    // 0.0 to 1.0.
    void setProgress(double fraction);
    double progress() const { return m_progress; }

private:
    class Bar;
    Bar* m_bar;
    QLabel* m_percent;
    double m_progress = 0.0;
};

} // namespace ostreva
