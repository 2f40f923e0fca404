#pragma once

namespace ostreva::motion {

// Whether the desktop asks for reduced animation. The application root keeps it as the desktop
// says; the gauge's needle and the power flow's dot then jump to their value instead of moving.
bool reduced();
void setReduced(bool reduced);

} // namespace ostreva::motion
