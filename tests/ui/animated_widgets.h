#pragma once
// The widgets that animate when the desktop lets them: the charge needle and the power-flow dot.

#include "ui/widgets/power_flow_indicator.h"
#include "ui/widgets/radial_gauge.h"

#include <QWidget>

namespace ostreva::testsupport {

struct AnimatedWidgets {
    RadialGauge* gauge;
    PowerFlowIndicator* flow;
};

// A needle and a power-flow dot on `screen`, shown where they would animate; they belong to it.
inline AnimatedWidgets showAnimatedWidgets(QWidget* screen) {
    auto* gauge = new RadialGauge(screen);
    auto* flow = new PowerFlowIndicator(screen);
    gauge->setGeometry(0, 60, 160, 160);
    flow->setGeometry(0, 240, 320, 44);
    gauge->show();
    flow->show();
    return {gauge, flow};
}

} // namespace ostreva::testsupport
