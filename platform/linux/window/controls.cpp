#include "platform/linux/window/controls.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/linux/window/text.h"

namespace elements::gtk {

namespace {

// The mouse button number the events carry: 0 left, 1 right, 2 middle; -1 for any other.
int buttonNumber(guint button) {
  switch (button) {
    case 1:
      return 0;
    case 3:
      return 1;
    case 2:
      return 2;
    default:
      return -1;
  }
}

// Whether the event being handled now is a touch. GTK turns the first finger's touch into a
// press and a release of the left mouse button for the widget it touches, and emits them while
// it handles the touch itself; a button takes every touch as a touch, so those are not presses
// of their own.
bool handlingTouch() {
  GdkEvent* event = gtk_get_current_event();
  if (!event) return false;
  GdkEventType type = event->type;
  gdk_event_free(event);
  return type == GDK_TOUCH_BEGIN || type == GDK_TOUCH_UPDATE || type == GDK_TOUCH_END ||
         type == GDK_TOUCH_CANCEL;
}

// Line breaks in an entry's text are drawn as nothing: GTK would draw each as a wide box, which
// in a field as narrow as the echo pushes the command's digit out of sight. The attributes are
// set only when they differ from those the entry has: setting them asks the window for a new
// size, and a window that cannot be resized waits on the X server for it, at every command.
void hideLineBreaks(GtkEntry* entry) {
  const char* text = gtk_entry_get_text(entry);
  PangoAttrList* list = pango_attr_list_new();
  for (guint i = 0; text[i]; ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    PangoRectangle none{0, 0, 0, 0};
    PangoAttribute* shape = pango_attr_shape_new(&none, &none);
    shape->start_index = i;
    shape->end_index = i + 1;
    pango_attr_list_insert(list, shape);
  }
  PangoAttrList* shown = gtk_entry_get_attributes(entry);
  if (!shown || !pango_attr_list_equal(shown, list)) gtk_entry_set_attributes(entry, list);
  pango_attr_list_unref(list);
}

// GTK's entry, while it is being made, picks the character it would hide a password with by
// laying one out in the font the screen's styles give entries at that moment, before the
// control's own style is added. With no rule for entries there, that is the theme's default
// font, which no control of the panel shows: loading it for that alone costs a start about a
// millisecond and most of a megabyte. Entries are given the font of the first control made with
// one (an edit control, or a list one can type in) from the screen instead, below the controls'
// own styles, which give every control its font as before.
void offerEntryFont(const TFontRec& font) {
  static bool offered = false;
  GdkScreen* screen = gdk_screen_get_default();
  if (offered || !screen) return;
  offered = true;
  GtkCssProvider* provider = gtk_css_provider_new();
  const std::string css = "entry { " + cssFont(font) + " }";
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_SETTINGS);
  g_object_unref(provider);
}

// The list's arrow, drawn here as GTK draws the theme's icon for it, Adwaita's pan-down-symbolic
// (the triangle below on a 16-unit square), in the arrow's colour: rendered on a square of the
// arrow's smaller side, but no smaller than the 8 pixels the theme's icon comes at, and that
// square centred on the arrow. GTK would load the icon as SVG, and its SVG loader is the
// largest library the panel would map, for an arrow a few pixels wide.
constexpr int kSmallestArrow = 8;

gboolean drawArrow(GtkWidget* arrow, cairo_t* cr, gpointer) {
  int width = gtk_widget_get_allocated_width(arrow);
  int height = gtk_widget_get_allocated_height(arrow);
  if (width <= 0 || height <= 0) return FALSE;
  int size = std::max(std::min(width, height), kSmallestArrow);
  GtkStyleContext* style = gtk_widget_get_style_context(arrow);
  GdkRGBA colour;
  gtk_style_context_get_color(style, gtk_style_context_get_state(style), &colour);
  cairo_surface_t* icon = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* icr = cairo_create(icon);
  cairo_scale(icr, size / 16.0, size / 16.0);
  cairo_move_to(icr, 13.996094, 5);
  cairo_line_to(icr, 8, 11);
  cairo_line_to(icr, 1.996188, 5);
  cairo_close_path(icr);
  gdk_cairo_set_source_rgba(icr, &colour);
  cairo_fill(icr);
  cairo_destroy(icr);
  cairo_set_source_surface(cr, icon, (width - size) / 2.0, (height - size) / 2.0);
  cairo_paint(cr);
  cairo_surface_destroy(icon);
  return FALSE;
}

// The arrow part of a combo box (GTK's own widget, whose style node is named "arrow").
GtkWidget* arrowOf(GtkWidget* widget) {
  const char* name = gtk_widget_path_iter_get_object_name(
      gtk_style_context_get_path(gtk_widget_get_style_context(widget)), -1);
  if (name && std::strcmp(name, "arrow") == 0) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkWidget* found = nullptr;
  struct Search {
    GtkWidget** found;
  } search{&found};
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        GtkWidget** out = static_cast<Search*>(data)->found;
        if (!*out) *out = arrowOf(child);
      },
      &search);
  return found;
}

// Lets a control be as small as its box: the theme's minimum sizes are for free layouts.
constexpr char kNoMinimum[] = "* { min-height: 0; min-width: 0; }\n";

}  // namespace

// ---- ComboBox ----------------------------------------------------------------------------

ComboBox::~ComboBox() {
  if (pending_) g_source_remove(pending_);
}

Widget::CreateArgs ComboBox::createArgs() {
  CreateArgs a;
  if (list_.editable) offerEntryFont(list_.shownFont());
  a.widget = list_.editable ? gtk_combo_box_text_new_with_entry() : gtk_combo_box_text_new();
  // A list given its width shows the chosen item in that width: the cell showing it need not
  // measure every item to be as wide as the widest, which it does by default all over again
  // for each item added.
  GtkWidget* shown = gtk_bin_get_child(GTK_BIN(a.widget));
  if (list_.width > 0 && shown && GTK_IS_CELL_VIEW(shown))
    gtk_cell_view_set_fit_model(GTK_CELL_VIEW(shown), FALSE);
  a.tabStop = true;
  a.startsFramed = true;  // the closed box draws its own edge
  return a;
}

std::string ComboBox::extraCss() const {
  return std::string(kNoMinimum) +
         "button { padding-top: 0; padding-bottom: 0; padding-left: 4px; padding-right: 4px; }\n"
         // The arrow is drawn by drawArrow, without the theme's SVG icon.
         "arrow { -gtk-icon-source: none; }\n";
}

void ComboBox::selectItem(int index) {
  if (!handle()) return;
  // A selection made by the program fires no selection event.
  selectingBySelf_ = true;
  gtk_combo_box_set_active(GTK_COMBO_BOX(handle()), index);
  selectingBySelf_ = false;
}

void ComboBox::addItem(const std::wstring& text) {
  if (!handle()) return;
  GtkComboBoxText* box = GTK_COMBO_BOX_TEXT(handle());
  std::string item = utf8(text);
  int at = -1;
  if (list_.sorted) {
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(box));
    int n = gtk_tree_model_iter_n_children(model, nullptr);
    at = 0;
    GtkTreeIter iter;
    for (bool more = gtk_tree_model_get_iter_first(model, &iter); more && at < n;
         more = gtk_tree_model_iter_next(model, &iter), ++at) {
      gchar* shown = nullptr;
      gtk_tree_model_get(model, &iter, 0, &shown, -1);
      gchar* a = g_utf8_casefold(item.c_str(), -1);
      gchar* b = g_utf8_casefold(shown ? shown : "", -1);
      bool before = g_utf8_collate(a, b) < 0;
      g_free(a);
      g_free(b);
      g_free(shown);
      if (before) break;
    }
  }
  gtk_combo_box_text_insert_text(box, at, item.c_str());
}

void ComboBox::afterCreate() {
  g_signal_connect(handle(), "changed", G_CALLBACK(&ComboBox::onChanged), this);
  if (GtkWidget* arrow = arrowOf(handle()))
    g_signal_connect_after(arrow, "draw", G_CALLBACK(&drawArrow), nullptr);
  // The combo box reports only a changed selection, but Windows reports every choice made in the
  // open list, the entry chosen already included, and the port is opened afresh on each. The
  // popup menu (GTK's tree menu, attached to the box) tells of every item activated.
  for (GList* m = gtk_menu_get_for_attach_widget(handle()); m; m = m->next) {
    if (g_signal_lookup("menu-activate", G_OBJECT_TYPE(m->data)))
      g_signal_connect(m->data, "menu-activate", G_CALLBACK(&ComboBox::onMenuActivate), this);
  }
}

void ComboBox::postSelection() {
  if (pending_) return;
  // High priority: before input that is already waiting, as a posted message comes before input
  // on Windows.
  pending_ = g_idle_add_full(G_PRIORITY_HIGH, &ComboBox::onSelectionMade, this, nullptr);
}

void ComboBox::onChanged(GtkComboBox*, gpointer data) {
  auto* self = static_cast<ComboBox*>(data);
  if (self->selectingBySelf_) return;
  self->list_.choiceMade();
}

void ComboBox::onMenuActivate(GtkWidget*, const gchar*, gpointer data) {
  auto* self = static_cast<ComboBox*>(data);
  // A click on an item: one choice, whether or not it changed the selection. The combo box sets
  // the item active in a handler of this same signal, and a change posts the event from there;
  // whichever of the two runs first posts it and the other finds it pending. An item activated
  // from the keyboard is left to the change alone, as before.
  GdkEvent* event = gtk_get_current_event();
  bool byMouse = event && (event->type == GDK_BUTTON_PRESS || event->type == GDK_BUTTON_RELEASE);
  if (event) gdk_event_free(event);
  if (byMouse) self->list_.choiceMade();
}

gboolean ComboBox::onSelectionMade(gpointer data) {
  auto* self = static_cast<ComboBox*>(data);
  self->pending_ = 0;
  self->list_.selectionMade();
  return G_SOURCE_REMOVE;
}

int ComboBox::selectedIndex() const {
  return handle() ? gtk_combo_box_get_active(GTK_COMBO_BOX(handle())) : -1;
}

std::wstring ComboBox::selectedText() const {
  if (!handle()) return {};
  gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(handle()));
  std::wstring shown = wideFromUtf8(text ? text : "");
  g_free(text);
  return shown;
}

// ---- Button ------------------------------------------------------------------------------

Widget::CreateArgs Button::createArgs() {
  CreateArgs a;
  GtkWidget* button = gtk_button_new();
  // The caption centred, wrapping onto further lines when it is too wide.
  GtkWidget* label = gtk_label_new(utf8(button_.caption).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_container_add(GTK_CONTAINER(button), label);
  if (button_.defaultButton) gtk_widget_set_can_default(button, TRUE);
  g_signal_connect(button, "button-press-event", G_CALLBACK(&Button::onPress), this);
  g_signal_connect(button, "button-release-event", G_CALLBACK(&Button::onRelease), this);
  // GtkButton asks for touch events itself; every finger on it comes here.
  g_signal_connect(button, "touch-event", G_CALLBACK(&Button::onTouch), this);
  g_signal_connect(button, "grab-broken-event", G_CALLBACK(&Button::onGrabBroken), this);
  g_signal_connect(button, "grab-notify", G_CALLBACK(&Button::onGrabNotify), this);
  g_signal_connect(button, "clicked", G_CALLBACK(&Button::onClicked), this);
  g_signal_connect(button, "key-press-event", G_CALLBACK(&Button::onKey), this);
  a.widget = button;
  a.tabStop = true;
  a.startsWith3d = true;
  return a;
}

std::string Button::extraCss() const {
  std::string css = kNoMinimum;
  if (button_.flatLook) {
    // A flat face: the theme's button colours without gradients, shadows or rounding, a plain
    // edge, and a darker face while held.
    css +=
        "* { background-image: none; box-shadow: none; text-shadow: none;"
        " -gtk-icon-shadow: none; border-radius: 0; border: 1px solid @borders;"
        " background-color: @theme_bg_color; }\n"
        "*:active { background-color: shade(@theme_bg_color, 0.8); }\n"
        "label { border: none; background-color: transparent; }\n";
  }
  return css;
}

gboolean Button::onPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<Button*>(data);
  int button = buttonNumber(event->button);
  if (button < 0 || handlingTouch()) return FALSE;
  // GTK reports the second press of a double click as a press and then as a double click, so
  // the press fires mouse-down and the double-click event follows it.
  if (event->type == GDK_BUTTON_PRESS) {
    self->button_.pressed(button);
  } else if (event->type == GDK_2BUTTON_PRESS) {
    self->button_.doubleClicked(button);
  }
  return FALSE;  // the button's own handling goes on
}

gboolean Button::onRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<Button*>(data);
  int button = buttonNumber(event->button);
  if (button < 0 || event->type != GDK_BUTTON_RELEASE || handlingTouch()) return FALSE;
  // The press's implicit grab brings the release here wherever the pointer is.
  self->button_.released(button);
  return FALSE;
}

gboolean Button::onTouch(GtkWidget*, GdkEventTouch* event, gpointer data) {
  auto* self = static_cast<Button*>(data);
  // Each touch comes to the widget it began on until it ends, wherever the finger goes: a second
  // finger is a touch of its own, on the button it came down on.
  auto touch = reinterpret_cast<HeldButtons::TouchId>(event->sequence);
  switch (event->type) {
    case GDK_TOUCH_BEGIN:
      self->button_.touchBegan(touch);
      break;
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
      // A cancelled touch (the system took it for a gesture of its own) is let go of as a lift.
      self->button_.touchEnded(touch);
      break;
    default:
      break;
  }
  return FALSE;  // the button's own handling goes on
}

gboolean Button::onGrabBroken(GtkWidget*, GdkEventGrabBroken*, gpointer data) {
  // Another grab took the pointer: the release will never come here.
  static_cast<Button*>(data)->button_.releaseLost();
  return FALSE;
}

void Button::onGrabNotify(GtkWidget*, gboolean wasGrabbed, gpointer data) {
  // A grab of the program's own (a modal window) shadows the button: same as a broken grab.
  if (!wasGrabbed) static_cast<Button*>(data)->button_.releaseLost();
}

void Button::letGoOfPointer(bool wasHeld) {
  // The press's implicit grab would still bring the release here, over the program that took
  // the focus: let go of it, so that release goes to that program and writes no second stop.
  if (!wasHeld) return;
  if (GtkWidget* w = handle())
    gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(w)));
}

void Button::onClicked(GtkButton*, gpointer data) {
  static_cast<Button*>(data)->button_.clicked();
}

gboolean Button::onKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<Button*>(data);
  // Enter presses no button that is not the default one, as on Windows; GTK would activate the
  // focused button with it.
  bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
               event->keyval == GDK_KEY_ISO_Enter;
  return enter && !self->button_.defaultButton ? TRUE : FALSE;
}

// ---- Edit --------------------------------------------------------------------------------

Widget::CreateArgs Edit::createArgs() {
  CreateArgs a;
  offerEntryFont(edit_.shownFont());
  a.widget = gtk_entry_new();
  a.tabStop = true;
  return a;
}

std::string Edit::extraCss() const {
  return std::string(kNoMinimum) + "* { padding: 0 1px; }\n";
}

void Edit::afterCreate() {
  GtkEntry* entry = GTK_ENTRY(handle());
  gtk_entry_set_width_chars(entry, 0);
  gtk_entry_set_visibility(entry, edit_.password ? FALSE : TRUE);
  gtk_editable_set_editable(GTK_EDITABLE(entry), edit_.readOnly ? FALSE : TRUE);
  gtk_entry_set_alignment(entry, edit_.alignment == 1 ? 1.0f : edit_.alignment == 2 ? 0.5f : 0.0f);
  gtk_entry_set_max_length(entry, edit_.lengthLimit > 0 ? edit_.lengthLimit : 0);
  gtk_entry_set_text(entry, utf8(edit_.text).c_str());
  hideLineBreaks(entry);
  g_signal_connect(entry, "changed", G_CALLBACK(&Edit::onChanged), this);
}

void Edit::showText(const std::wstring& text) {
  GtkWidget* w = handle();
  if (!w) return;
  // The colour is the element's now: a command that did not go out whole shows in its own.
  if (edit_.shownUnsent() != drawnUnsent_) {
    drawnUnsent_ = edit_.shownUnsent();
    restyle();
  }
  gint start = 0, end = 0;
  gtk_editable_get_selection_bounds(GTK_EDITABLE(w), &start, &end);
  gtk_entry_set_text(GTK_ENTRY(w), utf8(text).c_str());
  gtk_editable_set_position(GTK_EDITABLE(w), start);
}

std::wstring Edit::text() const {
  return handle() ? wideFromUtf8(gtk_entry_get_text(GTK_ENTRY(handle()))) : std::wstring();
}

void Edit::onChanged(GtkEditable* editable, gpointer data) {
  auto* self = static_cast<Edit*>(data);
  hideLineBreaks(GTK_ENTRY(editable));
  self->edit_.textEdited();
}

// ---- Label -------------------------------------------------------------------------------

Widget::CreateArgs Label::createArgs() {
  CreateArgs a;
  GtkWidget* label = gtk_label_new(utf8(label_.caption).c_str());
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  float x = label_.alignment == 1 ? 1.0f : label_.alignment == 2 ? 0.5f : 0.0f;
  gtk_label_set_xalign(GTK_LABEL(label), x);
  gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
  a.widget = label;
  return a;
}

std::string Label::extraCss() const {
  return std::string(kNoMinimum) + "* { padding: 0; }\n";
}

void Label::showCaption() {
  if (handle()) gtk_label_set_text(GTK_LABEL(handle()), utf8(label_.caption).c_str());
}

bool Label::measure(const std::wstring& text, int& width, int& height) {
  if (!handle()) return false;
  PangoLayout* layout = gtk_widget_create_pango_layout(handle(), utf8(text).c_str());
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  return true;
}

void Label::resize(int width, int height) {
  // The top-left corner stays where it is.
  GdkRectangle b = box();
  setBox({b.x, b.y, width, height});
}

}  // namespace elements::gtk
