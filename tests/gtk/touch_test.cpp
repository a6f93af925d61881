// Fingers on the running panel under GTK: the shared touch cases (tests/support/touch_cases.h)
// and what only GTK's touches can show, a cancelled touch and a second finger.
//
// The touches are GDK events put on the display's queue, as the X server's touch events arrive:
// every event of a touch goes to the window it began on, wherever the finger is by then, and the
// first finger down is the one that emulates the pointer. Xvfb has no touch device, so the
// events come from the seat's touch device if it has one, else from its pointer; GTK takes a
// touch by its event type and sequence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gtk/gtk_panel.h"
#include "tests/support/touch_cases.h"

namespace gtktest {
namespace {

using Strings = std::vector<std::string>;
using testsupport::LiftAt;

// The window a widget takes its input in: a button's own input window, not its parent's.
GdkWindow* inputWindowOf(GtkWidget* widget) {
  GdkWindow* found = nullptr;
  GList* children = gdk_window_get_children(gtk_widget_get_window(widget));
  for (GList* c = children; c && !found; c = c->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(c->data), &owner);
    if (owner == widget) found = GDK_WINDOW(c->data);
  }
  g_list_free(children);
  return found ? found : gtk_widget_get_window(widget);
}

GdkDevice* touchDevice() {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  GList* touch = gdk_seat_get_slaves(seat, GDK_SEAT_CAPABILITY_TOUCH);
  GdkDevice* device = touch ? GDK_DEVICE(touch->data) : gdk_seat_get_pointer(seat);
  g_list_free(touch);
  return device;
}

class TouchTest : public GtkPanelTest, public testsupport::TouchDriver {
 protected:
  struct Finger {
    GdkWindow* window;
    GdkEventSequence* sequence;
    Ctl button;
  };

  void SetUp() override {
    GtkPanelTest::SetUp();
    choosePort(3);
    ASSERT_EQ(opens(), std::vector<std::int32_t>{3});
  }

  // A finger comes down at the middle of command button `c`.
  Finger begin(Ctl c) {
    Finger f{inputWindowOf(widgetOf(c)), reinterpret_cast<GdkEventSequence*>(++lastSequence_), c};
    GdkRectangle b = screenBox(c);
    send(GDK_TOUCH_BEGIN, f, b.x + b.width / 2, b.y + b.height / 2);
    return f;
  }
  // The finger's touch ends (GDK_TOUCH_END, or GDK_TOUCH_CANCEL) with the finger at `at`.
  void end(const Finger& f, LiftAt at, GdkEventType type = GDK_TOUCH_END) {
    GdkRectangle b = screenBox(at == LiftAt::AnotherButton ? Ctl::SpeedButton
                               : at == LiftAt::Background  ? Ctl::BackButton
                                                           : f.button);
    int x = b.x + b.width / 2, y = b.y + b.height / 2;
    if (at == LiftAt::Background) y = b.y + b.height + 60;
    if (at == LiftAt::OutsideThePanel) x = 900, y = 600;
    send(type, f, x, y);
  }

  void fingerDown(Ctl c) override { finger_ = begin(c); }
  void liftAt(LiftAt at) override { end(finger_, at); }
  void loseTheFocus() override {
    { OtherClientWindow other(mainWindow(), 600, 600); }
    settle();
  }
  Strings sent() const override { return writes(); }

 private:
  // One event of the finger's touch, at screen point (x, y), to the window the touch began on.
  // The first finger down is the one that emulates the pointer.
  void send(GdkEventType type, const Finger& f, int x, int y) {
    if (type == GDK_TOUCH_BEGIN) down_.push_back(f.sequence);
    bool emulating = !down_.empty() && down_.front() == f.sequence;
    if (type != GDK_TOUCH_BEGIN && type != GDK_TOUCH_UPDATE) std::erase(down_, f.sequence);
    int ox = 0, oy = 0;
    gdk_window_get_origin(f.window, &ox, &oy);
    GdkEvent* e = gdk_event_new(type);
    e->touch.window = GDK_WINDOW(g_object_ref(f.window));
    e->touch.send_event = FALSE;
    e->touch.time = GDK_CURRENT_TIME;
    e->touch.x = x - ox;
    e->touch.y = y - oy;
    e->touch.x_root = x;
    e->touch.y_root = y;
    e->touch.sequence = f.sequence;
    e->touch.emulating_pointer = emulating;
    GdkDevice* from = touchDevice();
    gdk_event_set_device(e, from);
    gdk_event_set_source_device(e, from);
    gdk_event_put(e);
    gdk_event_free(e);
    settle();
  }

  Finger finger_{};
  std::uintptr_t lastSequence_ = 0x100;
  std::vector<GdkEventSequence*> down_;
};

// The system may take a touch back (a gesture of its own, a palm): the press is let go of then,
// and the touch's end, if it still comes, writes no second stop.
TEST_F(TouchTest, ACancelledTouchLetsGo) {
  Finger f = begin(Ctl::ForwardButton);
  ASSERT_EQ(writes(), Strings{"1\n"});
  end(f, LiftAt::TheButton, GDK_TOUCH_CANCEL);
  EXPECT_EQ(writes(), (Strings{"1\n", "5\n"}));
  EXPECT_FALSE(scheme->ForwardButton->held());
  end(f, LiftAt::TheButton);
  EXPECT_EQ(writes(), (Strings{"1\n", "5\n"}));
}

// A second finger while one holds a button is a press of its own, as a second mouse button is:
// its button's command at once, a stop at its lift, and the first finger's lift still stops.
TEST_F(TouchTest, ASecondFingerIsAPressOfItsOwnAndEveryLiftStops) {
  const struct {
    const char* name;
    Ctl second;
    Strings whileBothHeld;
  } cases[] = {
      {"on another button", Ctl::RightButton, {"1\n", "3\n"}},
      {"on the same button", Ctl::ForwardButton, {"1\n", "1\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t before = writes().size();
    auto added = [&] {
      Strings all = writes();
      return Strings(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    };
    Finger first = begin(Ctl::ForwardButton);
    Finger second = begin(c.second);
    EXPECT_EQ(added(), c.whileBothHeld);
    end(second, LiftAt::OutsideThePanel);
    Strings expected = c.whileBothHeld;
    expected.push_back("5\n");
    EXPECT_EQ(added(), expected) << "the second finger's lift";
    EXPECT_TRUE(scheme->ForwardButton->held()) << "the first finger still holds its button";
    end(first, LiftAt::TheButton);
    expected.push_back("5\n");
    EXPECT_EQ(added(), expected) << "the first finger's lift";
    EXPECT_FALSE(scheme->ForwardButton->held());
    EXPECT_FALSE(scheme->RightButton->held());
  }
}

}  // namespace
}  // namespace gtktest

namespace testsupport {
INSTANTIATE_TYPED_TEST_SUITE_P(Gtk, TouchCases, gtktest::TouchTest);
}  // namespace testsupport
