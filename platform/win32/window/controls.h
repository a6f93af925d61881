// The native controls of the panel's control kinds: the drop-down list, the push button, the
// one-line edit and the static label, each on its standard Windows class.
#pragma once

#include <windows.h>

#include <string>

#include "core/elements/button.h"
#include "core/elements/combo_box.h"
#include "core/elements/edit.h"
#include "core/elements/label.h"
#include "platform/win32/window/window.h"

namespace elements::win {

class ComboBox : public Window {
 public:
  explicit ComboBox(THIComboBox& list) : Window(list), list_(list) {}

  void onCommand(WORD code) override;
  void addItem(const std::wstring& item) override;
  void selectItem(int index) override;
  int selectedIndex() const override;
  std::wstring selectedText() const override;
  void postSelection() override;

 protected:
  CreateArgs createArgs() const override;
  void afterCreate() override;
  LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override;

 private:
  void fitClosedHeight();
  void fitDropDownHeight();
  THIComboBox& list_;
};

class Button : public Window {
 public:
  explicit Button(THIButton& button) : Window(button), button_(button) {}
  ~Button() override;

  void onCommand(WORD code) override;
  HBRUSH controlColour(HDC, UINT) override { return nullptr; }  // the system's button colours
  void letGoOfPointer(bool wasHeld) override;

 protected:
  CreateArgs createArgs() const override;
  void afterCreate() override;
  LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override;

 private:
  void releaseOwnCapture();
  THIButton& button_;
  // Mouse buttons pressed on this button and not yet released (double-click presses included).
  unsigned down_ = 0;
  // Set while the capture changes by this button's own doing, which loses no release.
  bool ownCaptureChange_ = false;
};

class Edit : public Window {
 public:
  explicit Edit(THIEdit& edit) : Window(edit), edit_(edit), shownColour_(edit.textColour()) {}

  void onCommand(WORD code) override;
  void showText(const std::wstring& text) override;
  std::wstring text() const override;

 protected:
  CreateArgs createArgs() const override;
  void afterCreate() override;

 private:
  THIEdit& edit_;
  Colour shownColour_;  // the colour the text was last shown in
};

class Label : public Window {
 public:
  explicit Label(THILabel& label) : Window(label), label_(label) {}

  void showCaption() override;
  bool measure(const std::wstring& text, int& width, int& height) override;
  void resize(int width, int height) override;

 protected:
  CreateArgs createArgs() const override;

 private:
  THILabel& label_;
};

}  // namespace elements::win
