/*
 * Holds one process-wide flag, false until setReduced overwrites it; nobody is notified.
 */
#include "ui/widgets/motion.h"

namespace ostreva::motion {

namespace {
bool g_reduced = false;
}

bool reduced() {
    return g_reduced;
}

void setReduced(bool reduced) {
    g_reduced = reduced;
}

} // namespace ostreva::motion
