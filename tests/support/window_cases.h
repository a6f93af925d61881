// The panel's window on every window port, written once over a small driver: each control's box
// in the main window's client area and its text, no two controls overlapping, and the port list
// holding its entries with the first chosen and nothing fired. Each kit's window test reads its
// real controls back (HWNDs on Win32, GTK widgets) and instantiates the cases:
//
//   class PanelWindow : public PanelTest<FakeSerialDevice>, public WindowDriver {...};
//   INSTANTIATE_TYPED_TEST_SUITE_P(Win32, WindowCases, paneltest::PanelWindow);
//
// What each port makes of a control (its window class or widget kind, its font, frame and
// colours, the window's frame and hints) stays in that kit's file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/support/controls.h"

namespace testsupport {

// A box in the main window's client area.
struct ClientBox {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const ClientBox&) const = default;
  bool overlaps(const ClientBox& o) const {
    return left < o.left + o.width && o.left < left + width && top < o.top + o.height &&
           o.top < top + height;
  }
};
inline void PrintTo(const ClientBox& b, std::ostream* os) {
  *os << "(" << b.left << "," << b.top << " " << b.width << "x" << b.height << ")";
}

// Where each control is, what it says and the font it is shown in (bold, at the character height
// of its size in points; each port's window test checks the font its own way). The label's size is
// its text's (each port measures it in its own way), so it is -1 here.
struct ControlPlace {
  Ctl control;
  int left, top, width, height;
  const char* text;
  const char* face;
  int points;
};
inline constexpr ControlPlace kPlaces[] = {
    {Ctl::PortList, 35, 20, 255, 21, "ПОРТ НЕ ОПРЕДЕЛЁН", "Arial", 8},
    {Ctl::CommandLabel, 65, 55, -1, -1, "СИМВОЛ ПЕРЕДАЧИ КОМАНДЫ", "MS Sans Serif", 8},
    {Ctl::CommandEcho, 155, 75, 30, 40, "", "MS Sans Serif", 23},
    {Ctl::SpeedButton, 40, 150, 245, 50, "СКОРОСТЬ", "MS Sans Serif", 8},
    {Ctl::ForwardButton, 125, 210, 75, 65, "ВПЕРЁД", "MS Sans Serif", 8},
    {Ctl::LeftButton, 40, 285, 75, 65, "ВЛЕВО", "MS Sans Serif", 8},
    {Ctl::RightButton, 210, 285, 75, 65, "ВПРАВО", "MS Sans Serif", 8},
    {Ctl::BackButton, 125, 360, 75, 65, "НАЗАД", "MS Sans Serif", 8},
};

// What the shared cases need of a panel built and started over the recording fake.
class WindowDriver {
 public:
  virtual ~WindowDriver() = default;
  // Control `c`'s box in the main window's client area, and its text in UTF-8 (the port list's:
  // the entry it shows).
  virtual ClientBox clientBoxOf(Ctl c) const = 0;
  virtual std::string controlText(Ctl c) const = 0;
  // The port list's entries in UTF-8, and the one chosen.
  virtual std::vector<std::string> portEntries() const = 0;
  virtual int chosenEntry() const = 0;
  // The recording serial device's calls (FakeSerialDevice::log).
  virtual std::vector<std::string> deviceLog() const = 0;
};

template <class Kit>
class WindowCases : public Kit {
  static_assert(std::is_base_of_v<WindowDriver, Kit>);

 protected:
  const WindowDriver& window() const { return *this; }
};
TYPED_TEST_SUITE_P(WindowCases);

TYPED_TEST_P(WindowCases, EachControlHasItsBoxAndText) {
  const WindowDriver& window = this->window();
  for (const ControlPlace& p : kPlaces) {
    SCOPED_TRACE(nameOf(p.control));
    ClientBox box = window.clientBoxOf(p.control);
    EXPECT_EQ(box.left, p.left);
    EXPECT_EQ(box.top, p.top);
    if (p.width > 0) {
      EXPECT_EQ(box.width, p.width);
      EXPECT_EQ(box.height, p.height);
    }
    EXPECT_EQ(window.controlText(p.control), p.text);
  }
}

TYPED_TEST_P(WindowCases, NoTwoControlsOverlapAndTheLowestEndsAt425) {
  const WindowDriver& window = this->window();
  int lowest = 0;
  for (Ctl a : kAllControls) {
    ClientBox ra = window.clientBoxOf(a);
    lowest = std::max(lowest, ra.top + ra.height);
    for (Ctl b : kAllControls) {
      if (a == b) continue;
      EXPECT_FALSE(ra.overlaps(window.clientBoxOf(b))) << nameOf(a) << " and " << nameOf(b);
    }
  }
  EXPECT_EQ(lowest, 425);
}

TYPED_TEST_P(WindowCases, PortListHoldsItsItemsWithTheFirstSelectedAndNothingFired) {
  const WindowDriver& window = this->window();
  std::vector<std::string> expected{"ПОРТ НЕ ОПРЕДЕЛЁН"};
  for (int n = 1; n <= 20; ++n)
    expected.push_back("COM " + std::to_string(n));
  EXPECT_EQ(window.portEntries(), expected);
  EXPECT_EQ(window.chosenEntry(), 0);
  EXPECT_TRUE(window.deviceLog().empty()) << "the selection made at start fires nothing";
  EXPECT_EQ(window.controlText(Ctl::CommandEcho), "");
}

REGISTER_TYPED_TEST_SUITE_P(WindowCases, EachControlHasItsBoxAndText,
                            NoTwoControlsOverlapAndTheLowestEndsAt425,
                            PortListHoldsItsItemsWithTheFirstSelectedAndNothingFired);

}  // namespace testsupport
