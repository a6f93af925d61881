#include "platform/linux/window/widget.h"

#include <utility>

#include "platform/linux/window/text.h"

namespace elements::gtk {

namespace {

constexpr char kElementKey[] = "panel-element";

// The named cursor for a Windows cursor identifier, or none for one this kit does not know.
const char* cursorName(std::int32_t id) {
  switch (id) {
    case 32512:
      return "default";
    case 32513:
      return "text";
    case 32514:
      return "wait";
    case 32515:
      return "crosshair";
    case 32642:
      return "nwse-resize";
    case 32643:
      return "nesw-resize";
    case 32644:
      return "ew-resize";
    case 32645:
      return "ns-resize";
    case 32646:
      return "move";
    case 32648:
      return "not-allowed";
    case 32649:
      return "pointer";
    case 32650:
      return "progress";
    case 32651:
      return "help";
    default:
      return nullptr;
  }
}

void setCursorOnRealize(GtkWidget* box, gpointer name) {
  GdkWindow* window = gtk_widget_get_window(box);
  GdkCursor* c =
      gdk_cursor_new_from_name(gtk_widget_get_display(box), static_cast<const char*>(name));
  gdk_window_set_cursor(window, c);
  if (c) g_object_unref(c);
}

// Every widget of a control, its internal parts included.
void forEachPart(GtkWidget* widget, void (*visit)(GtkWidget*, gpointer), gpointer data) {
  visit(widget, data);
  if (GTK_IS_CONTAINER(widget)) {
    struct Walk {
      void (*visit)(GtkWidget*, gpointer);
      gpointer data;
    } walk{visit, data};
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer w) {
          auto* on = static_cast<Walk*>(w);
          forEachPart(child, on->visit, on->data);
        },
        &walk);
  }
}

}  // namespace

Widget::~Widget() {
  if (GtkWidget* w = std::exchange(widget_, nullptr)) {
    // The widget outlives the element only when the element goes first (a test, an early end):
    // unhook it before it goes, the element is half gone already.
    g_signal_handlers_disconnect_by_data(w, this);
    g_object_set_data(G_OBJECT(w), kElementKey, nullptr);
    if (placed_) gtk_widget_destroy(placed_);
    g_object_unref(w);
  }
  if (style_) g_object_unref(style_);
}

THIWin* Widget::fromWidget(GtkWidget* widget) {
  for (GtkWidget* w = widget; w; w = gtk_widget_get_parent(w)) {
    if (auto* native = static_cast<Widget*>(g_object_get_data(G_OBJECT(w), kElementKey)))
      return &native->element_;
  }
  return nullptr;
}

bool Widget::isFocusCandidate() const {
  return widget_ && tabStop_ && gtk_widget_is_sensitive(widget_) && gtk_widget_get_visible(widget_);
}

void Widget::takeFocus() {
  if (widget_) gtk_widget_grab_focus(widget_);
}

void Widget::adoptWidget(GtkWidget* widget) {
  // The native control keeps a reference of its own, so that the widget object stays readable
  // until it has seen it destroyed.
  widget_ = GTK_WIDGET(g_object_ref_sink(widget));
  placed_ = widget_;
  g_object_set_data(G_OBJECT(widget), kElementKey, this);
  g_signal_connect(widget, "destroy", G_CALLBACK(&Widget::onDestroy), this);
}

void Widget::onDestroy(GtkWidget* widget, gpointer data) {
  // The window is gone (the loop's end releases every window): recorded, so that the element's
  // own destruction later leaves the widget alone and the element knows it has none.
  auto* self = static_cast<Widget*>(data);
  if (self->widget_ != widget) return;
  g_signal_handlers_disconnect_by_data(widget, self);
  g_object_set_data(G_OBJECT(widget), kElementKey, nullptr);
  self->widget_ = nullptr;
  self->placed_ = nullptr;
  g_object_unref(widget);
}

void Widget::setBox(GdkRectangle box) {
  box_ = box;
  if (THIWin* parent = element_.parentElement(); parent && parent->native())
    of(*parent)->relayout();
}

std::string Widget::css() const {
  const THIWin& e = element_;
  std::string rules;
  if (!themeColours()) {
    rules += "color: " + cssColour(e.textColour()) + ";";
    if (e.transparent) {
      rules += " background-color: transparent; background-image: none;";
    } else {
      rules += " background-color: " + cssColour(resolveBackground(e.colour, e.font.colour)) +
               "; background-image: none;";
    }
  }
  rules += " " + cssFont(e.shownFont());
  switch (frame_) {
    case Frame::Own:
      break;
    case Frame::Bare:
      rules += " border: none; border-radius: 0; box-shadow: none;";
      break;
    case Frame::Sunken:
      // The classic sunken edge: two pixels, dark above and left, light below and right.
      rules +=
          " border-style: inset; border-width: 2px; border-color: rgb(160,160,160);"
          " border-radius: 0; box-shadow: none;";
      break;
    case Frame::StaticEdge:
      rules +=
          " border-style: inset; border-width: 1px; border-color: rgb(160,160,160);"
          " border-radius: 0; box-shadow: none;";
      break;
    case Frame::DialogFrame:
      rules +=
          " border-style: outset; border-width: 3px; border-color: rgb(212,208,200);"
          " border-radius: 0; box-shadow: none;";
      break;
    case Frame::Both:
      rules +=
          " border-style: outset; border-width: 5px; border-color: rgb(212,208,200);"
          " border-radius: 0; box-shadow: none;";
      break;
  }
  // A change shows at once, as on Windows: no theme animation between two colours.
  rules += " transition: none;";
  return "* { " + rules + " }\n" + extraCss();
}

void Widget::applyStyle(GtkWidget* root) {
  if (!style_) style_ = gtk_css_provider_new();
  restyle();
  forEachPart(
      root,
      [](GtkWidget* part, gpointer provider) {
        gtk_style_context_add_provider(gtk_widget_get_style_context(part),
                                       GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      },
      style_);
}

void Widget::restyle() {
  if (!style_) return;
  // Only a change is loaded: loading restyles the widget, and a restyle of the main window is
  // what calls this again (Form::onStyleUpdated).
  std::string next = css();
  if (next == loadedCss_) return;
  loadedCss_ = std::move(next);
  gtk_css_provider_load_from_data(style_, loadedCss_.c_str(), -1, nullptr);
}

void Widget::create() {
  const THIWin& e = element_;
  CreateArgs args = createArgs();
  if (!args.widget) return;
  adoptWidget(args.widget);
  GtkWidget* w = widget_;
  tabStop_ = e.tabOrder > 0 || (e.tabOrder == 0 && args.tabStop);
  frame_ = decideFrame(e.frame3dMode, e.extraFrame, args.startsWith3d, args.startsFramed);

  box_ = {e.left, e.top, e.width, e.height};
  placed_ = w;
  Widget* parent = e.parentElement() ? of(*e.parentElement()) : nullptr;
  if (GtkWidget* client = parent ? parent->clientArea() : nullptr) {
    // Each control sits in a box of its own in the client area, where it has no siblings: GTK
    // restyles every later sibling of a widget whose state changes (the theme's rules may look
    // at siblings), so each press and release of a button would restyle the controls placed
    // after it, not the button alone. The box takes the control's box and gives it whole to the
    // control. It has no window unless the control has a cursor of its own: a cursor belongs
    // to a window, and a box with one gives it to this control only.
    const char* name = cursorName(e.cursor);
    GtkWidget* box = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), name ? TRUE : FALSE);
    gtk_container_add(GTK_CONTAINER(box), w);
    if (name)
      g_signal_connect(box, "realize", G_CALLBACK(setCursorOnRealize), const_cast<char*>(name));
    gtk_widget_show(w);
    placed_ = box;
    gtk_fixed_put(GTK_FIXED(client), placed_, e.left, e.top);
  }

  if (!tabStop_) {
    forEachPart(
        w, [](GtkWidget* part, gpointer) { gtk_widget_set_can_focus(part, FALSE); }, nullptr);
  }
  gtk_widget_set_sensitive(w, e.enabled ? TRUE : FALSE);
  if (!e.hint.empty()) gtk_widget_set_tooltip_text(w, utf8(e.hint).c_str());

  applyStyle(w);

  afterCreate();
  if (parent) parent->relayout();
  if (e.visible) {
    gtk_widget_show_all(placed_);
  }
}

void Widget::showHint() {
  if (!widget_) return;
  // NULL, not "", takes the tooltip away.
  const std::wstring& hint = element_.hint;
  gtk_widget_set_tooltip_text(widget_, hint.empty() ? nullptr : utf8(hint).c_str());
}

}  // namespace elements::gtk
