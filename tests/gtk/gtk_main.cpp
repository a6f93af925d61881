// Test main of the GTK tests: GTK on the display the test runs on, the program's resources
// registered as program main registers them.
#include <cstdio>

#include <gtest/gtest.h>

#include "platform/linux/window/app.h"
#include "core/panel/resources.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!elements::gtk::startLibraries()) {
    std::fprintf(stderr,
                 "no X display for the GTK tests (`python3 -m panelwine on-display` starts one)\n");
    return 1;
  }
  panel::registerResources();
  return RUN_ALL_TESTS();
}
