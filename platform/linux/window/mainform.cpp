#include "platform/linux/window/mainform.h"

#include <algorithm>
#include <cstdlib>

#include "platform/linux/window/app.h"
#include "platform/linux/window/text.h"

namespace elements::gtk {

namespace {

KeyStroke::Key keyOf(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab:
      return KeyStroke::Key::Tab;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return KeyStroke::Key::Left;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return KeyStroke::Key::Right;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return KeyStroke::Key::Up;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return KeyStroke::Key::Down;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      return KeyStroke::Key::PageUp;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      return KeyStroke::Key::PageDown;
    default:
      return KeyStroke::Key::Other;
  }
}

}  // namespace

THIMainForm::THIMainForm() : THIWin(nullptr) {
  runtime().addStartProcedure(&THIMainForm::startProcedure, this);
}

THIMainForm::~THIMainForm() {
  formGone(*this);
  if (themeWatch_) {
    g_signal_handlers_disconnect_by_data(themeWatch_, this);
    g_object_unref(themeWatch_);
  }
}

void THIMainForm::removeControl(THIWin* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

void THIMainForm::applyDecorations() {
  GdkWindow* window = handle() ? gtk_widget_get_window(handle()) : nullptr;
  if (!window) return;  // applied again when the window is realized
  if (borderStyle == BorderStyle::Dialog) {
    // The window manager is asked for a title bar with its menu and a close box, without the
    // minimise and maximise boxes and without a resize handle; a manager that honours these
    // hints offers only moving and closing.
    gdk_window_set_decorations(
        window, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
    gdk_window_set_functions(window, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
  } else {
    gdk_window_set_decorations(window, GDK_DECOR_ALL);
    gdk_window_set_functions(window, GDK_FUNC_ALL);
  }
}

void THIMainForm::init() {
  if (handle()) return;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), utf8(caption).c_str());
  client_ = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window), client_);
  g_signal_connect_after(client_, "size-allocate", G_CALLBACK(&THIMainForm::onClientAllocated),
                         this);
  gtk_widget_show(client_);
  adoptWidget(window);

  g_signal_connect(window, "delete-event", G_CALLBACK(&THIMainForm::onDelete), this);
  g_signal_connect(window, "destroy-event", G_CALLBACK(&THIMainForm::onDestroyedFromOutside), this);
  g_signal_connect(window, "key-press-event", G_CALLBACK(&THIMainForm::onKeyPress), this);
  g_signal_connect(window, "key-release-event", G_CALLBACK(&THIMainForm::onKeyRelease), this);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(&THIMainForm::onFocusIn), this);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(&THIMainForm::onFocusOut), this);
  g_signal_connect(window, "set-focus", G_CALLBACK(&THIMainForm::onSetFocus), this);
  g_signal_connect(window, "move-focus", G_CALLBACK(&THIMainForm::onMoveFocus), this);
  g_signal_connect(window, "realize", G_CALLBACK(&THIMainForm::onRealize), this);
  g_signal_connect(window, "style-updated", G_CALLBACK(&THIMainForm::onStyleUpdated), this);
  // The system colours come from the theme's styles for other widgets (a tooltip, a button),
  // which no widget of the panel shows: a style context of a tooltip tells when they change.
  themeWatch_ = gtk_style_context_new();
  GtkWidgetPath* path = gtk_widget_path_new();
  gtk_widget_path_append_type(path, GTK_TYPE_WINDOW);
  gtk_widget_path_iter_set_object_name(path, -1, "tooltip");
  gtk_widget_path_iter_add_class(path, -1, "background");
  gtk_style_context_set_path(themeWatch_, path);
  gtk_widget_path_unref(path);
  if (GdkScreen* screen = gdk_screen_get_default())
    gtk_style_context_set_screen(themeWatch_, screen);
  g_signal_connect(themeWatch_, "changed", G_CALLBACK(&THIMainForm::onThemeChanged), this);
  g_signal_connect(window, "button-press-event", G_CALLBACK(&THIMainForm::onButtonPress), this);
  // Border style Dialog: title bar, system menu and close box, and a size the operator cannot
  // change (the decorations follow when the window is realized).
  gtk_window_set_resizable(GTK_WINDOW(window), borderStyle == BorderStyle::Dialog ? FALSE : TRUE);
  if (icon) gtk_window_set_icon_list(GTK_WINDOW(window), icon);
  if (taskbarOption == 1) {
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_UTILITY);
  }
  // The client area the same window has inside the classic Windows frame, unless the size is
  // given as the client area's. The position given, not one the window manager picks: with
  // north-west gravity (GTK's default) it is where the frame's outer corner goes.
  int clientWidth = width, clientHeight = height;
  if (!clientSizeFlag) {
    clientWidth -= 2 * kFrameWidth;
    clientHeight -= 2 * kFrameWidth + kCaptionHeight;
  }
  gtk_widget_set_size_request(client_, clientWidth > 0 ? clientWidth : -1,
                              clientHeight > 0 ? clientHeight : -1);
  gtk_window_set_gravity(GTK_WINDOW(window), GDK_GRAVITY_NORTH_WEST);
  gtk_window_move(GTK_WINDOW(window), left, top);
  if (opacity < 255) gtk_widget_set_opacity(window, opacity / 255.0);
  if (!enabled) gtk_widget_set_sensitive(window, FALSE);
  applyStyle(window);
  // Hidden until the start step.
}

void THIMainForm::relayout() {
  for (THIWin* c : controls_) {
    GtkWidget* placed = c->placed();
    if (!placed || gtk_widget_get_parent(placed) != client_) continue;
    GdkRectangle b = c->box();
    gtk_fixed_move(GTK_FIXED(client_), placed, b.x, b.y);
    gtk_widget_set_size_request(placed, b.width > 0 ? b.width : -1, b.height > 0 ? b.height : -1);
  }
}

void THIMainForm::onClientAllocated(GtkWidget* client, GdkRectangle* area, gpointer self) {
  // Each control gets exactly its box, as a window gets the size it is created with, also where
  // the theme would want a control a pixel larger for its font: the box is the setting.
  auto* form = static_cast<THIMainForm*>(self);
  for (THIWin* c : form->controls_) {
    GtkWidget* placed = c->placed();
    if (!placed || gtk_widget_get_parent(placed) != client || !gtk_widget_get_visible(placed))
      continue;
    GtkRequisition natural;
    gtk_widget_get_preferred_size(placed, nullptr, &natural);
    GdkRectangle b = c->box();
    GtkAllocation a{area->x + b.x, area->y + b.y, b.width > 0 ? b.width : natural.width,
                    b.height > 0 ? b.height : natural.height};
    gtk_widget_size_allocate(placed, &a);
  }
}

void THIMainForm::startProcedure(void* self) {
  auto* form = static_cast<THIMainForm*>(self);
  TData none;
  fire(form->onStart, none);
  GtkWidget* window = form->handle();
  if (!form->visible || !window) return;
  if (form->initialState == 1) gtk_window_iconify(GTK_WINDOW(window));
  if (form->initialState == 2) gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show(window);
  gtk_window_present(GTK_WINDOW(window));
  // The window's focus goes to the current control now, also where no window manager gives the
  // window the keyboard focus at once.
  if (form->navigation) form->navigation->windowFocused();
}

bool THIMainForm::requestClose(bool fromUser) {
  // The position-save name is empty: nothing to save.
  if (acceptClose(fromUser)) postQuitMessage();
  return closeAccepted();
}

void THIMainForm::endSession() {
  beforeLettingGo();
  runtime().closeGate();
  // Every window goes and the process ends with exit code 0, unless a stop could not be sent
  // (the program's ending says so).
  if (GtkWidget* w = handle()) gtk_widget_destroy(w);
  std::exit(runtime().finishEnding(0));
}

void THIMainForm::displayLost() {
  runtime().closeGate();
  beforeLettingGo();
}

void THIMainForm::letGoOfHeldButtons() {
  for (THIWin* c : controls_)
    c->onAppDeactivated();
}

gboolean THIMainForm::onDestroyedFromOutside(GtkWidget*, GdkEvent*, gpointer self) {
  // Another client destroyed the window: a close as the owner's, not asked about. GTK would
  // destroy the widget here; the loop's termination does that instead.
  static_cast<THIMainForm*>(self)->requestClose(false);
  return TRUE;
}

gboolean THIMainForm::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<THIMainForm*>(self)->requestClose(true);
  return TRUE;  // the window is not destroyed here; the loop's termination does that
}

bool THIMainForm::filterKey(GdkEventKey* event, KeyStroke::Phase phase) {
  if (!navigation) return false;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(handle()));
  THIWin* control = focus ? THIWin::fromWidget(focus) : nullptr;
  if (!control || control == this) return false;
  KeyStroke key;
  key.phase = phase;
  key.key = keyOf(event->keyval);
  key.code = event->hardware_keycode;
  key.shift = (event->state & GDK_SHIFT_MASK) != 0;
  key.ctrl = (event->state & GDK_CONTROL_MASK) != 0;
  key.alt = (event->state & GDK_MOD1_MASK) != 0;
  return navigation->filterKey(*control, key);
}

gboolean THIMainForm::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* form = static_cast<THIMainForm*>(self);
  // Alt+F4 closes the window wherever the focus is, as on Windows, also where no window manager
  // takes the key first.
  if (event->keyval == GDK_KEY_F4 && (event->state & GDK_MOD1_MASK) &&
      !(event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK))) {
    form->requestClose(true);
    return TRUE;
  }
  // Before the focused control and before GTK's own key bindings.
  return form->filterKey(event, KeyStroke::Phase::Down) ? TRUE : FALSE;
}

gboolean THIMainForm::onKeyRelease(GtkWidget*, GdkEventKey* event, gpointer self) {
  return static_cast<THIMainForm*>(self)->filterKey(event, KeyStroke::Phase::Up) ? TRUE : FALSE;
}

gboolean THIMainForm::onFocusIn(GtkWidget*, GdkEventFocus*, gpointer self) {
  auto* form = static_cast<THIMainForm*>(self);
  if (form->navigation) form->navigation->windowFocused();
  return FALSE;
}

gboolean THIMainForm::onFocusOut(GtkWidget*, GdkEventFocus*, gpointer self) {
  auto* form = static_cast<THIMainForm*>(self);
  // Another program has the keyboard now: a button held down may see its release there.
  form->letGoOfHeldButtons();
  if (form->navigation) form->navigation->panelDeactivated();
  return FALSE;
}

void THIMainForm::onSetFocus(GtkWindow*, GtkWidget* widget, gpointer self) {
  auto* form = static_cast<THIMainForm*>(self);
  if (!form->navigation || !widget) return;
  THIWin* control = THIWin::fromWidget(widget);
  if (control && control != form) form->navigation->controlFocused(*control);
}

void THIMainForm::onMoveFocus(GtkWindow* window, GtkDirectionType, gpointer) {
  // The keys that move the focus are the panel's navigation's alone: GTK's own moves (arrows,
  // Tab, Ctrl+Tab) would move it where the navigation's rules say they must not.
  g_signal_stop_emission_by_name(window, "move-focus");
}

void THIMainForm::onRealize(GtkWidget*, gpointer self) {
  static_cast<THIMainForm*>(self)->applyDecorations();
}

void THIMainForm::onStyleUpdated(GtkWidget*, gpointer self) {
  static_cast<THIMainForm*>(self)->restyleAll();
}

void THIMainForm::onThemeChanged(GtkStyleContext*, gpointer self) {
  static_cast<THIMainForm*>(self)->restyleAll();
}

void THIMainForm::restyleAll() {
  // The theme or the screen's styles changed: the system colours are looked up again.
  restyle();
  for (THIWin* c : controls_)
    c->restyle();
}

gboolean THIMainForm::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* form = static_cast<THIMainForm*>(self);
  if (!form->dragByClientArea || event->type != GDK_BUTTON_PRESS || event->button != 1)
    return FALSE;
  gtk_window_begin_move_drag(GTK_WINDOW(form->handle()), 1, static_cast<gint>(event->x_root),
                             static_cast<gint>(event->y_root), event->time);
  return TRUE;
}

}  // namespace elements::gtk
