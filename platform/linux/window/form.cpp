#include "platform/linux/window/form.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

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

Form::~Form() {
  formGone(form_);
  if (themeWatch_) {
    g_signal_handlers_disconnect_by_data(themeWatch_, this);
    g_object_unref(themeWatch_);
  }
}

void Form::applyDecorations() {
  GdkWindow* window = handle() ? gtk_widget_get_window(handle()) : nullptr;
  if (!window) return;  // applied again when the window is realized
  if (form_.borderStyle == BorderStyle::Dialog) {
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

void Form::create() {
  if (handle()) return;
  const THIMainForm& f = form_;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), utf8(f.caption).c_str());
  client_ = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window), client_);
  g_signal_connect_after(client_, "size-allocate", G_CALLBACK(&Form::onClientAllocated), this);
  gtk_widget_show(client_);
  adoptWidget(window);

  g_signal_connect(window, "delete-event", G_CALLBACK(&Form::onDelete), this);
  g_signal_connect(window, "destroy-event", G_CALLBACK(&Form::onDestroyedFromOutside), this);
  g_signal_connect(window, "key-press-event", G_CALLBACK(&Form::onKeyPress), this);
  g_signal_connect(window, "key-release-event", G_CALLBACK(&Form::onKeyRelease), this);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(&Form::onFocusIn), this);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(&Form::onFocusOut), this);
  g_signal_connect(window, "set-focus", G_CALLBACK(&Form::onSetFocus), this);
  g_signal_connect(window, "move-focus", G_CALLBACK(&Form::onMoveFocus), this);
  g_signal_connect(window, "realize", G_CALLBACK(&Form::onRealize), this);
  g_signal_connect(window, "style-updated", G_CALLBACK(&Form::onStyleUpdated), this);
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
  g_signal_connect(themeWatch_, "changed", G_CALLBACK(&Form::onThemeChanged), this);
  g_signal_connect(window, "button-press-event", G_CALLBACK(&Form::onButtonPress), this);
  // Border style Dialog: title bar, system menu and close box, and a size the operator cannot
  // change (the decorations follow when the window is realized).
  gtk_window_set_resizable(GTK_WINDOW(window), f.borderStyle == BorderStyle::Dialog ? FALSE : TRUE);
  if (f.icon)
    gtk_window_set_icon_list(GTK_WINDOW(window), static_cast<Icon>(const_cast<void*>(f.icon)));
  if (f.taskbarOption == 1) {
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_UTILITY);
  }
  // The client area the same window has inside the classic Windows frame, unless the size is
  // given as the client area's. The position given, not one the window manager picks: with
  // north-west gravity (GTK's default) it is where the frame's outer corner goes.
  int clientWidth = f.width, clientHeight = f.height;
  if (!f.clientSizeFlag) {
    clientWidth -= 2 * kFrameWidth;
    clientHeight -= 2 * kFrameWidth + kCaptionHeight;
  }
  gtk_widget_set_size_request(client_, clientWidth > 0 ? clientWidth : -1,
                              clientHeight > 0 ? clientHeight : -1);
  gtk_window_set_gravity(GTK_WINDOW(window), GDK_GRAVITY_NORTH_WEST);
  gtk_window_move(GTK_WINDOW(window), f.left, f.top);
  if (f.opacity < 255) gtk_widget_set_opacity(window, f.opacity / 255.0);
  if (!f.enabled) gtk_widget_set_sensitive(window, FALSE);
  applyStyle(window);
  // Hidden until the start step.
}

void Form::showWindow() {
  GtkWidget* window = handle();
  if (!window) return;
  if (form_.initialState == 1) gtk_window_iconify(GTK_WINDOW(window));
  if (form_.initialState == 2) gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show(window);
  gtk_window_present(GTK_WINDOW(window));
  // The window's focus goes to the current control now, also where no window manager gives the
  // window the keyboard focus at once.
  form_.windowFocused();
}

void Form::destroyWindow() {
  if (GtkWidget* w = handle()) gtk_widget_destroy(w);
}

void Form::relayout() {
  for (THIWin* element : form_.controls()) {
    Widget* c = of(*element);
    GtkWidget* placed = c ? c->placed() : nullptr;
    if (!placed || gtk_widget_get_parent(placed) != client_) continue;
    GdkRectangle b = c->box();
    gtk_fixed_move(GTK_FIXED(client_), placed, b.x, b.y);
    gtk_widget_set_size_request(placed, b.width > 0 ? b.width : -1, b.height > 0 ? b.height : -1);
  }
}

void Form::onClientAllocated(GtkWidget* client, GdkRectangle* area, gpointer self) {
  // Each control gets exactly its box, as a window gets the size it is created with, also where
  // the theme would want a control a pixel larger for its font: the box is the setting.
  auto* form = static_cast<Form*>(self);
  for (THIWin* element : form->form_.controls()) {
    Widget* c = of(*element);
    GtkWidget* placed = c ? c->placed() : nullptr;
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

gboolean Form::onDestroyedFromOutside(GtkWidget*, GdkEvent*, gpointer self) {
  // Another client destroyed the window: a close as the owner's, not asked about. GTK would
  // destroy the widget here; the loop's termination does that instead.
  static_cast<Form*>(self)->form_.requestClose(false);
  return TRUE;
}

gboolean Form::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<Form*>(self)->form_.requestClose(true);
  return TRUE;  // the window is not destroyed here; the loop's termination does that
}

bool Form::filterKey(GdkEventKey* event, KeyStroke::Phase phase) {
  if (!form_.navigation) return false;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(handle()));
  THIWin* control = focus ? fromWidget(focus) : nullptr;
  if (!control || control == &form_) return false;
  KeyStroke key;
  key.phase = phase;
  key.key = keyOf(event->keyval);
  key.code = event->hardware_keycode;
  key.shift = (event->state & GDK_SHIFT_MASK) != 0;
  key.ctrl = (event->state & GDK_CONTROL_MASK) != 0;
  key.alt = (event->state & GDK_MOD1_MASK) != 0;
  return control->keyStroke(key);
}

gboolean Form::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* form = static_cast<Form*>(self);
  // Alt+F4 closes the window wherever the focus is, as on Windows, also where no window manager
  // takes the key first.
  if (event->keyval == GDK_KEY_F4 && (event->state & GDK_MOD1_MASK) &&
      !(event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK))) {
    form->form_.requestClose(true);
    return TRUE;
  }
  // Before the focused control and before GTK's own key bindings.
  return form->filterKey(event, KeyStroke::Phase::Down) ? TRUE : FALSE;
}

gboolean Form::onKeyRelease(GtkWidget*, GdkEventKey* event, gpointer self) {
  return static_cast<Form*>(self)->filterKey(event, KeyStroke::Phase::Up) ? TRUE : FALSE;
}

gboolean Form::onFocusIn(GtkWidget*, GdkEventFocus*, gpointer self) {
  static_cast<Form*>(self)->form_.windowFocused();
  return FALSE;
}

gboolean Form::onFocusOut(GtkWidget*, GdkEventFocus*, gpointer self) {
  // Another program has the keyboard now: a button held down may see its release there.
  static_cast<Form*>(self)->form_.appDeactivated();
  return FALSE;
}

void Form::onSetFocus(GtkWindow*, GtkWidget* widget, gpointer self) {
  auto* form = static_cast<Form*>(self);
  if (!widget) return;
  THIWin* control = fromWidget(widget);
  if (control && control != &form->form_) control->focused();
}

void Form::onMoveFocus(GtkWindow* window, GtkDirectionType, gpointer) {
  // The keys that move the focus are the panel's navigation's alone: GTK's own moves (arrows,
  // Tab, Ctrl+Tab) would move it where the navigation's rules say they must not.
  g_signal_stop_emission_by_name(window, "move-focus");
}

void Form::onRealize(GtkWidget* widget, gpointer self) {
  static_cast<Form*>(self)->applyDecorations();
#ifdef GDK_WINDOWING_X11
  // GDK ends each frame of a top-level window by asking whether the window manager wants to be
  // told when frames are drawn. Where no window manager runs (a kiosk, a bare X server) that
  // answer is never kept, so every frame, two for each command, waits on a round trip to the X
  // server for nothing. Where the screen cannot take part in frame timing when the window is
  // made, the window goes without it; drawing is the same either way.
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window && GDK_IS_X11_WINDOW(window) &&
      !gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(window),
                                           gdk_atom_intern_static_string("_NET_WM_FRAME_DRAWN")))
    gdk_x11_window_set_frame_sync_enabled(window, FALSE);
#endif
}

void Form::onStyleUpdated(GtkWidget*, gpointer self) {
  static_cast<Form*>(self)->restyleAll();
}

void Form::onThemeChanged(GtkStyleContext*, gpointer self) {
  forgetThemeColours();
  static_cast<Form*>(self)->restyleAll();
}

void Form::restyleAll() {
  // The theme or the screen's styles changed: each style is made again, with the system colours
  // as the theme now gives them (onThemeChanged forgets the ones looked up before).
  restyle();
  for (THIWin* element : form_.controls()) {
    if (Widget* c = of(*element)) c->restyle();
  }
}

gboolean Form::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* form = static_cast<Form*>(self);
  if (!form->form_.dragByClientArea || event->type != GDK_BUTTON_PRESS || event->button != 1)
    return FALSE;
  gtk_window_begin_move_drag(GTK_WINDOW(form->handle()), 1, static_cast<gint>(event->x_root),
                             static_cast<gint>(event->y_root), event->time);
  return TRUE;
}

}  // namespace elements::gtk
