// The GTK 3 port's native controls of the panel's kinds: the drop-down list, the push button, the
// one-line edit and the static label, each on GTK's own widget of that kind.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "core/elements/button.h"
#include "core/elements/combo_box.h"
#include "core/elements/edit.h"
#include "core/elements/label.h"
#include "platform/linux/window/widget.h"

namespace elements::gtk {

class ComboBox : public Widget {
 public:
  explicit ComboBox(THIComboBox& element) : Widget(element), list_(element) {}
  ~ComboBox() override;

  void addItem(const std::wstring& item) override;
  void selectItem(int index) override;
  int selectedIndex() const override;
  std::wstring selectedText() const override;
  void postSelection() override;

 protected:
  CreateArgs createArgs() override;
  void afterCreate() override;
  std::string extraCss() const override;

 private:
  static void onChanged(GtkComboBox*, gpointer self);
  static void onMenuActivate(GtkWidget* menu, const gchar* path, gpointer self);
  static gboolean onSelectionMade(gpointer self);
  THIComboBox& list_;
  bool selectingBySelf_ = false;
  guint pending_ = 0;  // the posted selection event, not yet handled
};

class Button : public Widget {
 public:
  explicit Button(THIButton& element) : Widget(element), button_(element) {}

  void letGoOfPointer(bool wasHeld) override;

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
  THIButton& button_;
};

class Edit : public Widget {
 public:
  explicit Edit(THIEdit& element) : Widget(element), edit_(element) {}

  void showText(const std::wstring& text) override;
  std::wstring text() const override;

 protected:
  CreateArgs createArgs() override;
  void afterCreate() override;
  std::string extraCss() const override;

 private:
  static void onChanged(GtkEditable*, gpointer self);
  THIEdit& edit_;
  bool drawnUnsent_ = false;  // the colour the text is drawn in now is the unsent one
};

class Label : public Widget {
 public:
  explicit Label(THILabel& element) : Widget(element), label_(element) {}

  void showCaption() override;
  bool measure(const std::wstring& text, int& width, int& height) override;
  void resize(int width, int height) override;

 protected:
  CreateArgs createArgs() override;
  std::string extraCss() const override;

 private:
  THILabel& label_;
};

}  // namespace elements::gtk
