// The program's resources where the platform has no resource section: its icon group "ASMA",
// compiled in from chassis.ico and registered with the window port by name.
#pragma once

namespace panel {

void registerResources();

}  // namespace panel
