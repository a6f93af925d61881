// The panel's controls: the drop-down list, the push button, the one-line edit and the static
// label, each on its standard Windows class.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "core/values/event.h"
#include "core/elements/held_buttons.h"
#include "core/elements/sent_text.h"
#include "platform/win32/window/mainform.h"
#include "platform/win32/window/thiwin.h"

namespace elements::win {

// A control of a main window: registers itself with the window so that it gets its colour and
// command notifications.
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

  THI_Event onSelect;
  // Answers the index of the item selected now, whatever it is given.
  void doCurrentIndex(TData& value, std::uint16_t index);

  ControlKind kind() const override { return ControlKind::DropDownList; }
  void onCommand(WORD code) override;

 protected:
  CreateArgs createArgs() const override;
  void afterCreate() override;
  LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override;

 private:
  void fitClosedHeight();
  void fitDropDownHeight();
};

class THIButton : public THIControl, public ButtonSettings {
 public:
  explicit THIButton(THIMainForm& form) : THIControl(form) {}
  ~THIButton() override;

  THI_Event onMouseDown;  // 0 left, 1 right, 2 middle
  THI_Event onMouseUp;
  THI_Event onDblClick;
  THI_Event onClick;

  ControlKind kind() const override { return ControlKind::PushButton; }
  void onCommand(WORD code) override;
  void onAppDeactivated() override;
  HBRUSH controlColour(HDC, UINT) override { return nullptr; }  // the system's button colours

  // Whether a mouse-down has fired with no mouse-up since, for any mouse button.
  bool held() const { return held_.any(); }

 protected:
  CreateArgs createArgs() const override;
  void afterCreate() override;
  LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override;

 private:
  void fireButton(const THI_Event& ev, int button);
  void reportLostRelease();
  void releaseOwnCapture();
  HeldButtons held_;
  // Mouse buttons pressed on this button and not yet released (double-click presses included).
  unsigned down_ = 0;
  // Set while the capture changes by this button's own doing, which loses no release.
  bool ownCaptureChange_ = false;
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
  void onCommand(WORD code) override;
  HBRUSH controlColour(HDC dc, UINT msg) override;

 protected:
  CreateArgs createArgs() const override;
  void afterCreate() override;

 private:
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
  CreateArgs createArgs() const override;
  void afterCreate() override;

 private:
  void fitToText();
};

}  // namespace elements::win
