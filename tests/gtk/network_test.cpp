// The command network of the running panel on GTK, driven by real X input: the shared cases
// (tests/support/network_cases.h) over XTest presses, releases and keys, and what only GTK shows
// — a double click that is two presses, a grab taken away, the list's popup menu and its keys,
// GTK's own notification of the echo's new text, the window manager's close.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/gtk/gtk_panel.h"
#include "tests/support/network_cases.h"

namespace gtktest {
namespace {

using Strings = std::vector<std::string>;
using testsupport::Mouse;
using testsupport::Place;

constexpr unsigned kLeft = 1, kMiddle = 2, kRight = 3;

unsigned xButton(Mouse b) {
  return b == Mouse::Left ? kLeft : b == Mouse::Right ? kRight : kMiddle;
}

// The list's popup menu, attached to the combo box.
GtkWidget* popupMenuOf(GtkWidget* list) {
  GList* menus = gtk_menu_get_for_attach_widget(list);
  return menus ? GTK_WIDGET(menus->data) : nullptr;
}

// The panel driven by XTest: the pointer moves and the buttons and keys go down and up in the X
// server, which routes them (to the window under the pointer, or to the grab) as it routes a
// real mouse's and keyboard's.
class NetworkTest : public GtkPanelTest, public testsupport::NetworkDriver {
 protected:
  void SetUp() override {
    GtkPanelTest::SetUp();
    // Every press and release that reaches a command button, counted after the kit's own
    // handler (connected when the button was made) and before GTK's, which ends the emission.
    for (Ctl c : kButtons) {
      for (const char* signal : {"button-press-event", "button-release-event"}) {
        g_signal_connect(widgetOf(c), signal,
                         G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer n) -> gboolean {
                           ++*static_cast<int*>(n);
                           return FALSE;
                         }),
                         &buttonEvents_);
      }
    }
  }

  void TearDown() override {
    other_.reset();
    GtkPanelTest::TearDown();
  }

  void press(Ctl c, Mouse b) override {
    // Two presses of one mouse button in quick succession are a double click.
    auto& last = lastPress_[static_cast<int>(b)];
    auto since = std::chrono::steady_clock::now() - last;
    if (since < kApart) std::this_thread::sleep_for(kApart - since);
    pressed_ = c;
    pointAt(c);
    int seen = buttonEvents_;
    op.press(xButton(b));
    arrived(seen);
    last = std::chrono::steady_clock::now();
  }
  void release(Mouse b, Place at) override {
    switch (at) {
      case Place::TheButton:
        pointAt(pressed_);
        break;
      case Place::AnotherButton:
        pointAt(pressed_ == Ctl::SpeedButton ? Ctl::LeftButton : Ctl::SpeedButton);
        break;
      case Place::Background: {
        GdkRectangle box = screenBox(Ctl::BackButton);
        op.moveTo(box.x + 10, box.y + box.height + 60);
        break;
      }
      case Place::Label: {
        GdkRectangle box = screenBox(Ctl::CommandLabel);
        op.moveTo(box.x + box.width / 2, box.y + box.height / 2);
        break;
      }
      case Place::OutsideThePanel:
        op.moveTo(kOutside.x, kOutside.y);
        break;
    }
    int seen = buttonEvents_;
    op.release(xButton(b));
    arrived(seen);
  }
  void moveOverThePressedButton() override {
    GdkRectangle box = screenBox(pressed_);
    for (int i = 0; i < 10; ++i)
      op.moveTo(box.x + 10 + i, box.y + 10);
  }
  // The wheel, its tilt, and the back and forward buttons.
  void otherMouseInput(Ctl c) override {
    pointAt(c);
    for (unsigned button : {4u, 5u, 6u, 7u, 8u, 9u}) {
      op.press(button);
      op.release(button);
    }
  }
  // Space clicks the focused button, Enter presses none.
  void keyboardClick(Ctl c) override {
    elementOf(*scheme, c)->takeFocus();
    settle();
    ASSERT_EQ(focused(), nameOf(c));
    int clicks = 0;
    gulong id = g_signal_connect(
        widgetOf(c), "clicked",
        G_CALLBACK(+[](GtkButton*, gpointer n) { ++*static_cast<int*>(n); }), &clicks);
    op.key(XK_space);
    EXPECT_EQ(clicks, 1) << "Space is the keyboard's click";
    op.key(XK_Return);
    op.key(XK_KP_Enter);
    EXPECT_EQ(clicks, 1) << "Enter presses no button";
    g_signal_handler_disconnect(widgetOf(c), id);
  }
  void typeIntoTheEcho(const std::string& text) override {
    scheme->CommandEcho->takeFocus();
    settle();
    for (char c : text)
      op.key(XStringToKeysym(std::string(1, c).c_str()));
  }

  // GTK's list reports a changed selection only: the entry shown already is chosen again in the
  // open list, with the mouse.
  void choosePort(int index) override {
    if (gtk_combo_box_get_active(GTK_COMBO_BOX(widgetOf(Ctl::PortList))) == index)
      chooseWithTheMouse(index);
    else
      GtkPanelTest::choosePort(index);
  }
  std::size_t opensDuringTheListsNotification(int index) override {
    GtkComboBox* list = GTK_COMBO_BOX(widgetOf(Ctl::PortList));
    struct Watch {
      const FakeSerialDevice* device;
      std::size_t seen;
    } watch{&device, std::numeric_limits<std::size_t>::max()};
    gulong id =
        g_signal_connect_after(list, "changed", G_CALLBACK(+[](GtkComboBox*, gpointer data) {
                                 auto* w = static_cast<Watch*>(data);
                                 w->seen = w->device->callsOf(FakeSerialDevice::Op::Open).size();
                               }),
                               &watch);
    gtk_combo_box_set_active(list, index);
    g_signal_handler_disconnect(list, id);
    return watch.seen;
  }
  void takePosted() override { settle(); }
  int chosenEntry() const override {
    return gtk_combo_box_get_active(GTK_COMBO_BOX(widgetOf(Ctl::PortList)));
  }
  bool portOpen() const override { return scheme->ComPort->isOpen(); }

  // Another X client's window takes the keyboard focus; it stays where the pointer goes outside
  // the panel, so that a release there comes over it.
  void loseTheFocus() override {
    other_ = std::make_unique<OtherClientWindow>(mainWindow(), kOutside.x - 20, kOutside.y - 20);
    settle();
  }
  // Alt+F4 in the panel's window, which has the keyboard by then.
  void close() override {
    if (!gtk_window_has_toplevel_focus(GTK_WINDOW(mainWindow()))) giveFocus();
    op.key(XK_F4, {XK_Alt_L});
  }
  bool loopGoesOn() override { return elements::gtk::drainMessages(); }
  bool closeAccepted() const override { return scheme->MainForm->closeAccepted(); }
  bool gateOpen() const override { return elements::runtime().gateOpen(); }
  bool windowExists() const override { return GTK_IS_WINDOW(mainWindow()); }
  void destroyTheScheme() override {
    scheme.reset();
    settle();
  }
  bool schemeExists() const override { return scheme != nullptr; }
  void restart() override {
    TearDown();
    device = EchoWatchingDevice();
    SetUp();
  }

  std::string echo() const override { return elements::gtk::cp1251FromUtf8(echoText()); }
  // The colour is up to date once GTK has drawn the next frame.
  std::string echoColour() const override {
    settle();
    GtkStyleContext* ctx = gtk_widget_get_style_context(widgetOf(Ctl::CommandEcho));
    GdkRGBA c;
    gtk_style_context_get_color(ctx, gtk_style_context_get_state(ctx), &c);
    auto b = [](double v) { return std::to_string(static_cast<int>(v * 255 + 0.5)); };
    return b(c.red) + "," + b(c.green) + "," + b(c.blue);
  }
  bool echoEditable() const override {
    return gtk_editable_get_editable(GTK_EDITABLE(widgetOf(Ctl::CommandEcho)));
  }
  int caret() const override {
    return gtk_editable_get_position(GTK_EDITABLE(widgetOf(Ctl::CommandEcho)));
  }
  void setCaret(int position) override {
    gtk_editable_set_position(GTK_EDITABLE(widgetOf(Ctl::CommandEcho)), position);
  }
  // GTK takes the tooltip in UTF-8. Without a text the field must not ask for a tooltip at all.
  std::string echoHint() const override {
    GtkWidget* echo = widgetOf(Ctl::CommandEcho);
    gchar* text = gtk_widget_get_tooltip_text(echo);
    std::string out = text ? text : "";
    g_free(text);
    if (out.empty() && gtk_widget_get_has_tooltip(echo)) return "(an empty tooltip)";
    return out;
  }

  bool held(Ctl c) const override {
    return static_cast<elements::THIButton*>(elementOf(*scheme, c))->held();
  }
  // Whether a grab of the panel's holds the pointer, the implicit grab of a press included, as
  // another X client finds it: the server refuses that client a grab of its own then.
  bool holdsThePointer() const override {
    Display* probe = XOpenDisplay(nullptr);
    if (!probe) {
      ADD_FAILURE() << "no second connection to the display";
      return false;
    }
    int status = XGrabPointer(probe, DefaultRootWindow(probe), False, ButtonPressMask,
                              GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime);
    if (status == GrabSuccess) XUngrabPointer(probe, CurrentTime);
    XCloseDisplay(probe);
    settle();
    return status == AlreadyGrabbed;
  }

  EchoWatchingDevice& fake() override { return device; }

  // Choosing with the mouse: a click opens the list's menu, a click on an item chooses it.
  void chooseWithTheMouse(int index) {
    GtkWidget* menu = popupMenuOf(widgetOf(Ctl::PortList));
    ASSERT_NE(menu, nullptr) << "the combo box has its popup menu";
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
  }

 private:
  // A loaded machine may bring an event later than a quiet moment: until the command buttons
  // have seen one more than `seen`, or a while (a release that goes to another program's window
  // never comes here).
  void arrived(int seen) {
    settleUntil([&] { return buttonEvents_ > seen; }, std::chrono::seconds(2));
  }

  // Longer than GTK's double-click time.
  static constexpr std::chrono::milliseconds kApart{450};
  // A point beside the panel's window.
  static constexpr struct { int x, y; } kOutside{900, 600};

  Ctl pressed_ = Ctl::ForwardButton;
  std::chrono::steady_clock::time_point lastPress_[3] = {};
  std::unique_ptr<OtherClientWindow> other_;
  int buttonEvents_ = 0;
};

// ---- what only GTK shows ------------------------------------------------------------------------

class Network : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    GtkPanelTest::choosePort(3);
    ASSERT_EQ(opens(), std::vector<std::int32_t>{3});
  }
};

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

TEST_F(Network, KeysInTheListChooseAndReopen) {
  scheme->PortList->takeFocus();
  settle();
  ASSERT_EQ(focused(), "PortList");
  op.key(XK_Down);
  EXPECT_EQ(opens(), (std::vector<std::int32_t>{3, 4}));
  op.key(XK_Up);
  op.key(XK_Up);
  EXPECT_EQ(opens(), (std::vector<std::int32_t>{3, 4, 3, 2}));
}

// The element's own change event does not fire for a set-text; GTK's notification does, and
// the element drops it (nothing is linked to read it anyway).
TEST_F(Network, GtksNotificationOfTheEchosNewTextIsDropped) {
  int changes = 0;
  gulong id = g_signal_connect(
      widgetOf(Ctl::CommandEcho), "changed",
      G_CALLBACK(+[](GtkEditable*, gpointer n) { ++*static_cast<int*>(n); }), &changes);
  pointAt(Ctl::ForwardButton);
  op.press(kLeft);
  op.release(kLeft);
  g_signal_handler_disconnect(widgetOf(Ctl::CommandEcho), id);
  EXPECT_EQ(writes(), (Strings{"1\n", "5\n"}));
  EXPECT_EQ(changes, 2) << "GTK notified both replacements";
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

namespace testsupport {
INSTANTIATE_TYPED_TEST_SUITE_P(Gtk, NetworkCases, gtktest::NetworkTest);
}  // namespace testsupport
