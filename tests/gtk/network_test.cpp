// The command network of the running panel on GTK, driven by real X input: presses and releases
// of every mouse button on every command button, releases away from the button, the lost
// release, the keyboard, the port list's posted selection event and the close.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/gtk/gtk_panel.h"

namespace gtktest {
namespace {

using Strings = std::vector<std::string>;

constexpr unsigned kLeft = 1, kMiddle = 2, kRight = 3;

class Network : public GtkPanelTest {
 protected:
  void SetUp() override {
    GtkPanelTest::SetUp();
    choosePort(3);
    ASSERT_EQ(opens(), Strings{"\\\\.\\Com3"});
  }
};

TEST_F(Network, EveryButtonWithEveryMouseButtonWritesItsCommandThenStop) {
  Strings expected;
  for (std::size_t i = 0; i < std::size(kButtons); ++i) {
    for (unsigned button : {kLeft, kRight, kMiddle}) {
      pointAt(kButtons[i]);
      op.press(button);
      expected.push_back(pressCommand(kButtons[i]));
      EXPECT_EQ(writes(), expected) << nameOf(kButtons[i]) << " button " << button;
      EXPECT_EQ(echoText(), pressCommand(kButtons[i]));
      op.release(button);
      expected.push_back("5\n");
      EXPECT_EQ(writes(), expected) << nameOf(kButtons[i]) << " button " << button;
      EXPECT_EQ(echoText(), "5\n");
      // Apart in time, so that no two presses make a double click.
      op.moveTo(1000, 1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(450));
    }
  }
  // The serial write always comes first: at each write the echo still shows the previous one.
  ASSERT_EQ(device.echoAtWrite.size(), expected.size());
  EXPECT_EQ(device.echoAtWrite[0], "");
  for (std::size_t i = 1; i < expected.size(); ++i)
    EXPECT_EQ(device.echoAtWrite[i], expected[i - 1]) << i;
  EXPECT_TRUE(device.misuse.empty());
}

// Wherever the pointer is when the button is let go — on the button, elsewhere on the panel,
// outside the window — the release comes to the pressed button and writes the stop once.
TEST_F(Network, TheReleaseReachesThePressedButtonWhereverThePointerIs) {
  struct Place {
    const char* name;
    std::function<void()> go;
  };
  const Place places[] = {
      {"on the button", [] {}},
      {"on another button", [&] { pointAt(Ctl::SpeedButton); }},
      {"on the panel's background",
       [&] {
         GdkRectangle b = screenBox(Ctl::BackButton);
         op.moveTo(b.x + 10, b.y + b.height + 60);
       }},
      {"outside the window", [&] { op.moveTo(900, 600); }},
  };
  for (const Place& place : places) {
    for (unsigned button : {kLeft, kRight, kMiddle}) {
      std::size_t before = writes().size();
      pointAt(Ctl::ForwardButton);
      op.press(button);
      place.go();
      op.release(button);
      // A loaded machine may bring the release later than a quiet moment: wait for the stop.
      settleUntil([&] { return writes().size() >= before + 2; });
      Strings all = writes();
      Strings added(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
      EXPECT_EQ(added, (Strings{"1\n", "5\n"})) << place.name << ", button " << button;
      op.moveTo(1000, 1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(450));
    }
  }
}

TEST_F(Network, OtherMouseButtonsTheWheelAndTheKeyboardWriteNothing) {
  pointAt(Ctl::ForwardButton);
  for (unsigned button : {4u, 5u, 6u, 7u, 8u, 9u}) {
    op.press(button);
    op.release(button);
  }
  EXPECT_EQ(writes(), Strings{}) << "wheel, tilt, back and forward";

  // The keyboard: Space clicks the focused button, Enter presses none; neither sends.
  scheme->ForwardButton->takeFocus();
  settle();
  ASSERT_EQ(focused(), "ForwardButton");
  int clicks = 0;
  gulong id = g_signal_connect(widgetOf(Ctl::ForwardButton), "clicked",
                               G_CALLBACK(+[](GtkButton*, gpointer n) { ++*static_cast<int*>(n); }),
                               &clicks);
  op.key(XK_space);
  EXPECT_EQ(clicks, 1) << "Space is the keyboard's click";
  op.key(XK_Return);
  op.key(XK_KP_Enter);
  EXPECT_EQ(clicks, 1) << "Enter presses no button";
  g_signal_handler_disconnect(widgetOf(Ctl::ForwardButton), id);
  EXPECT_EQ(writes(), Strings{});
}

TEST_F(Network, HoldingWritesThePressOnceAndMouseUpsAreIndependent) {
  pointAt(Ctl::LeftButton);
  op.press(kLeft);
  for (int i = 0; i < 10; ++i)
    op.moveTo(screenBox(Ctl::LeftButton).x + 10 + i, screenBox(Ctl::LeftButton).y + 10);
  EXPECT_EQ(writes(), Strings{"4\n"});
  // A second mouse button on the same button while the first is held: its own press and
  // release, and the first one's release still stops.
  op.press(kRight);
  op.release(kRight);
  op.release(kLeft);
  EXPECT_EQ(writes(), (Strings{"4\n", "4\n", "5\n", "5\n"}));
}

// GTK reports the second press of a quick double click as a press, followed by a double-click
// notification; the press writes its command like any other.
TEST_F(Network, ADoubleClickIsTwoPressesAndTwoReleases) {
  pointAt(Ctl::RightButton);
  int doubles = 0;
  gulong id =
      g_signal_connect(widgetOf(Ctl::RightButton), "button-press-event",
                       G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer n) -> gboolean {
                         if (e->type == GDK_2BUTTON_PRESS) ++*static_cast<int*>(n);
                         return FALSE;
                       }),
                       &doubles);
  // However slow a loaded machine makes the two clicks, they make one double click.
  GtkSettings* settings = gtk_settings_get_default();
  int time = 0;
  g_object_get(settings, "gtk-double-click-time", &time, nullptr);
  g_object_set(settings, "gtk-double-click-time", 10000, nullptr);
  op.press(kLeft);
  op.release(kLeft);
  op.press(kLeft);
  op.release(kLeft);
  g_object_set(settings, "gtk-double-click-time", time, nullptr);
  g_signal_handler_disconnect(widgetOf(Ctl::RightButton), id);
  EXPECT_EQ(doubles, 1) << "the window system reported a double click";
  EXPECT_EQ(writes(), (Strings{"3\n", "5\n", "3\n", "5\n"}));
}

TEST_F(Network, ALostGrabReportsTheReleaseAtOnce) {
  pointAt(Ctl::BackButton);
  op.press(kRight);
  ASSERT_EQ(writes(), Strings{"2\n"});
  // Something else takes the pointer while the button is held: a grab of another window of the
  // program. (Another program cannot take it: X refuses a grab while a button holds one.)
  GtkWidget* other = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_move(GTK_WINDOW(other), 700, 700);
  gtk_widget_set_size_request(other, 20, 20);
  gtk_widget_show(other);
  settle();
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  GdkGrabStatus status =
      gdk_seat_grab(seat, gtk_widget_get_window(other), GDK_SEAT_CAPABILITY_POINTER, FALSE, nullptr,
                    nullptr, nullptr, nullptr);
  // GDK takes the grab as made with the next event from the server: the pointer moves on.
  pointAt(Ctl::BackButton, 20, 20);
  EXPECT_EQ(status, GDK_GRAB_SUCCESS);
  EXPECT_EQ(writes(), (Strings{"2\n", "5\n"})) << "the stop as soon as the grab was lost";
  gdk_seat_ungrab(seat);
  gtk_widget_destroy(other);
  op.release(kRight);
  settle();
  EXPECT_FALSE(scheme->BackButton->held());
}

TEST_F(Network, LosingTheFocusToAnotherProgramReportsTheRelease) {
  pointAt(Ctl::SpeedButton);
  op.press(kLeft);
  ASSERT_EQ(writes(), Strings{"6\n"});
  // Another X client's window takes the keyboard focus.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), 600, 600, 50, 50, 0, 0, 0);
  XMapWindow(other, w);
  XSync(other, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  XSetInputFocus(other, w, RevertToParent, CurrentTime);
  XSync(other, False);
  EXPECT_TRUE(settleUntil([&] { return writes().size() == 2; }));
  EXPECT_EQ(writes(), (Strings{"6\n", "5\n"}));
  // The release then comes over the other program's window: it is that program's, and the
  // panel writes no second stop.
  op.moveTo(620, 620);
  op.release(kLeft);
  XDestroyWindow(other, w);
  XCloseDisplay(other);
  settle();
  EXPECT_EQ(writes(), (Strings{"6\n", "5\n"}));
}

TEST_F(Network, TheSelectionEventComesFromThePostedEventNotFromTheNotification) {
  // The list's own change notification alone does not reopen the port; the posted event does.
  GtkComboBox* list = GTK_COMBO_BOX(widgetOf(Ctl::PortList));
  std::size_t opened = opens().size();
  std::size_t opensInsideNotification = 0;
  struct Watch {
    const FakeSerialDevice* device;
    std::size_t* seen;
  } watch{&device, &opensInsideNotification};
  gulong id = g_signal_connect_after(list, "changed", G_CALLBACK(+[](GtkComboBox*, gpointer data) {
                                       auto* w = static_cast<Watch*>(data);
                                       *w->seen =
                                           w->device->callsOf(FakeSerialDevice::Op::Open).size();
                                     }),
                                     &watch);
  gtk_combo_box_set_active(list, 7);
  EXPECT_EQ(opensInsideNotification, opened) << "nothing opened inside the notification";
  EXPECT_EQ(opens().size(), opened) << "nor before the posted event was taken";
  settle();
  g_signal_handler_disconnect(list, id);
  EXPECT_EQ(opens(), (Strings{"\\\\.\\Com3", "\\\\.\\Com7"}));
}

// The list's popup menu, attached to the combo box.
GtkWidget* popupMenuOf(GtkWidget* list) {
  GList* menus = gtk_menu_get_for_attach_widget(list);
  return menus ? GTK_WIDGET(menus->data) : nullptr;
}

// Choosing with the mouse: a click opens the list's menu, a click on an item chooses it. On
// Windows every choice in the open list is a selection event, the entry chosen already included,
// and the port is opened afresh on each: closed (with the stop first, when one is owed), opened
// and configured again.
TEST_F(Network, EveryChoiceWithTheMouseReopensThePortTheChosenEntryIncluded) {
  GtkWidget* list = widgetOf(Ctl::PortList);
  GtkWidget* menu = popupMenuOf(list);
  ASSERT_NE(menu, nullptr) << "the combo box has its popup menu";
  auto clickItem = [&](int index) {
    pointAt(Ctl::PortList);
    op.press(kLeft);
    op.release(kLeft);
    EXPECT_TRUE(settleUntil([&] { return gtk_widget_get_mapped(menu); })) << "the menu opened";
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    GtkWidget* item = GTK_WIDGET(g_list_nth_data(items, static_cast<guint>(index)));
    g_list_free(items);
    ASSERT_NE(item, nullptr);
    GtkAllocation a;
    gtk_widget_get_allocation(item, &a);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(item, gtk_widget_get_toplevel(item), a.width / 2, a.height / 2,
                                     &x, &y);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(item)), &ox, &oy);
    // Apart in time from the click that opened the menu: a menu takes a release within half a
    // second of opening as the end of the click that opened it, not as a choice.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    op.moveTo(ox + x, oy + y);
    op.press(kLeft);
    op.release(kLeft);
    EXPECT_TRUE(settleUntil([&] { return !gtk_widget_get_mapped(menu); })) << "the menu closed";
    settle();
  };
  struct Row {
    const char* what;
    int index;
    bool stopOwed;  // the last stop failed: the chassis may still be moving
  };
  const Row rows[] = {
      {"the chosen entry", 3, false},
      {"the chosen entry while a stop is owed", 3, true},
      {"another entry", 5, false},
      {"the chosen entry after a change", 5, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.stopOwed) {
      pointAt(Ctl::ForwardButton);
      op.press(kLeft);
      device.failWrite = true;
      op.release(kLeft);
      device.failWrite = false;
    }
    const std::string old = std::to_string(scheme->ComPort->portHandle.get());
    device.calls.clear();
    clickItem(row.index);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(list)), row.index);
    // Before the new open: the stop, if one is owed, then the old port let go of.
    Strings expected;
    if (row.stopOwed) expected.push_back("write " + old + " 5\n");
    expected.push_back("close " + old);
    Strings log = device.log();
    auto open = std::find_if(log.begin(), log.end(),
                             [](const std::string& line) { return line.rfind("open ", 0) == 0; });
    EXPECT_EQ(Strings(log.begin(), open), expected);
    EXPECT_EQ(opens(), Strings{"\\\\.\\Com" + std::to_string(row.index)}) << "opened once";
    EXPECT_EQ(device.callsOf(FakeSerialDevice::Op::SetState).size(), 1u) << "configured again";
    EXPECT_EQ(device.callsOf(FakeSerialDevice::Op::SetTimeouts).size(), 1u);
    EXPECT_TRUE(scheme->ComPort->isOpen());
    op.moveTo(1000, 1000);
  }
}

TEST_F(Network, KeysInTheListChooseAndReopen) {
  scheme->PortList->takeFocus();
  settle();
  ASSERT_EQ(focused(), "PortList");
  op.key(XK_Down);
  EXPECT_EQ(opens(), (Strings{"\\\\.\\Com3", "\\\\.\\Com4"}));
  op.key(XK_Up);
  op.key(XK_Up);
  EXPECT_EQ(opens(), (Strings{"\\\\.\\Com3", "\\\\.\\Com4", "\\\\.\\Com3", "\\\\.\\Com2"}));
}

TEST_F(Network, TypedEchoTextGoesNowhereAndTheNextCommandReplacesItKeepingTheCaret) {
  int changes = 0;
  scheme->CommandEcho->takeFocus();
  settle();
  op.key(XK_a);
  op.key(XK_b);
  op.key(XK_c);
  EXPECT_EQ(echoText(), "abc");
  EXPECT_EQ(writes(), Strings{});
  gtk_editable_set_position(GTK_EDITABLE(widgetOf(Ctl::CommandEcho)), 1);
  gulong id = g_signal_connect(
      widgetOf(Ctl::CommandEcho), "changed",
      G_CALLBACK(+[](GtkEditable*, gpointer n) { ++*static_cast<int*>(n); }), &changes);
  pointAt(Ctl::ForwardButton);
  op.press(kLeft);
  EXPECT_EQ(echoText(), "1\n") << "the line feed is part of the text";
  EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(widgetOf(Ctl::CommandEcho))), 1);
  op.release(kLeft);
  g_signal_handler_disconnect(widgetOf(Ctl::CommandEcho), id);
  EXPECT_EQ(writes(), (Strings{"1\n", "5\n"}));
  // The element's own change event does not fire for a set-text; GTK's notification does, and
  // the element drops it (nothing is linked to read it anyway).
  EXPECT_EQ(changes, 2) << "GTK notified both replacements";
}

TEST_F(Network, CloseWhileHeldStopsBeforeTheGateClosesAndNothingIsSentAfterwards) {
  pointAt(Ctl::ForwardButton);
  op.press(kLeft);
  ASSERT_EQ(writes(), Strings{"1\n"});
  op.key(XK_F4, {XK_Alt_L});
  EXPECT_TRUE(scheme->MainForm->closeAccepted());
  EXPECT_FALSE(elements::runtime().gateOpen());
  EXPECT_EQ(writes(), (Strings{"1\n", "5\n"})) << "the stop before letting go";
  EXPECT_FALSE(elements::gtk::drainMessages()) << "the quit request";
  op.release(kLeft);
  pointAt(Ctl::BackButton);
  op.press(kLeft);
  op.release(kLeft);
  EXPECT_EQ(writes(), (Strings{"1\n", "5\n"}));
}

TEST_F(Network, TheWindowManagersCloseIsAcceptedLikeAltF4) {
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(mainWindow())));
  gtk_main_do_event(event);
  gdk_event_free(event);
  EXPECT_TRUE(scheme->MainForm->closeAccepted());
  EXPECT_TRUE(GTK_IS_WINDOW(mainWindow())) << "the window stays until the loop ends";
  EXPECT_FALSE(elements::gtk::drainMessages());
}

}  // namespace
}  // namespace gtktest
