// The panel's controls on GTK 3: the drop-down list, the push button, the one-line edit and the
// static label, each on GTK's own widget of that kind.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "core/values/event.h"
#include "core/elements/held_buttons.h"
#include "core/elements/sent_text.h"
#include "platform/linux/window/mainform.h"
#include "platform/linux/window/thiwin.h"

namespace elements::gtk {

// A control of a main window: registers itself with the window, which places it and tells it
// when the program loses the focus.
class THIControl : public THIWin {
 public:
  explicit THIControl(THIMainForm& form) : THIWin(&form), form_(form) { form.addControl(this); }
  ~THIControl() override { form_.removeControl(this); }

 protected:
  THIMainForm& form_;
};

class THIComboBox : public THIControl, public ComboBoxSettings {
 public:
  explicit THIComboBox(THIMainForm& form) : THIControl(form) {}
  ~THIComboBox() override;

  THI_Event onSelect;
  // Answers the index of the item selected now, whatever it is given.
  void doCurrentIndex(TData& value, std::uint16_t index);

  ControlKind kind() const override { return ControlKind::DropDownList; }

 protected:
  CreateArgs createArgs() override;
  void afterCreate() override;
  std::string extraCss() const override;

 private:
  static void onChanged(GtkComboBox*, gpointer self);
  static void onMenuActivate(GtkWidget* menu, const gchar* path, gpointer self);
  void postSelection();
  static gboolean onSelectionMade(gpointer self);
  void select(int index);
  bool selectingBySelf_ = false;
  guint pending_ = 0;  // the posted selection event, not yet handled
};

class THIButton : public THIControl, public ButtonSettings {
 public:
  explicit THIButton(THIMainForm& form) : THIControl(form) {}

  THI_Event onMouseDown;  // 0 left, 1 right, 2 middle
  THI_Event onMouseUp;
  THI_Event onDblClick;
  THI_Event onClick;

  ControlKind kind() const override { return ControlKind::PushButton; }
  void onAppDeactivated() override;

  // Whether a mouse-down has fired with no mouse-up since, for any mouse button.
  bool held() const { return held_.any(); }

 protected:
  CreateArgs createArgs() override;
  std::string extraCss() const override;
  bool themeColours() const override { return true; }  // the theme's button colours

 private:
  static gboolean onPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean onRelease(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean onTouch(GtkWidget*, GdkEventTouch* event, gpointer self);
  static gboolean onGrabBroken(GtkWidget*, GdkEventGrabBroken*, gpointer self);
  static void onGrabNotify(GtkWidget*, gboolean wasGrabbed, gpointer self);
  static void onClicked(GtkButton*, gpointer self);
  static gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer self);
  void fireButton(const THI_Event& ev, int button);
  void reportLostRelease();
  HeldButtons held_;
};

class THIEdit : public THIControl, public EditSettings {
 public:
  explicit THIEdit(THIMainForm& form) : THIControl(form) {}

  THI_Event onChange;
  // Replaces the whole text by the value's string form; the caret stays where it was and the
  // change event does not fire for it. The text is shown in the font colour when a written
  // count equal to its length in bytes arrived since the previous doText, else in unsentColour.
  void doText(TData& value, std::uint16_t index);
  // Takes the byte count of a write (its integer form) for the next doText.
  void doWritten(TData& value, std::uint16_t index);
  // Makes the value's string form, read as UTF-8 (a system's message may be in any language),
  // the field's tooltip; the empty text takes the tooltip away.
  void doHint(TData& value, std::uint16_t index);

  ControlKind kind() const override { return ControlKind::SingleLineEdit; }

 protected:
  CreateArgs createArgs() override;
  void afterCreate() override;
  std::string extraCss() const override;
  Colour textColour() const override { return shownUnsent_ ? unsentColour : font.colour; }

 private:
  static void onChanged(GtkEditable*, gpointer self);
  bool settingText_ = false;
  SentText sent_;
  bool shownUnsent_ = false;
};

class THILabel : public THIControl, public LabelSettings {
 public:
  explicit THILabel(THIMainForm& form) : THIControl(form) {}

  void setCaption(const std::wstring& text);
  ControlKind kind() const override { return ControlKind::Label; }

 protected:
  CreateArgs createArgs() override;
  void afterCreate() override;
  std::string extraCss() const override;

 private:
  void fitToText();
};

}  // namespace elements::gtk
