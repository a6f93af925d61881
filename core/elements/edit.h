// THIEdit: the one-line field that echoes each command. Its text is replaced whole by each
// command; a command that did not go out whole shows in the unsent colour, and the reason why
// the port is closed or a command failed is its tooltip.
#pragma once

#include <cstdint>

#include "core/elements/main_form.h"
#include "core/elements/sent_text.h"
#include "core/values/event.h"

namespace elements {

class THIEdit : public THIControl, public EditSettings {
 public:
  explicit THIEdit(THIMainForm& form) : THIControl(form) {}
  ~THIEdit() override { dropNative(); }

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
  Colour textColour() const override { return shownUnsent_ ? unsentColour : font.colour; }
  // Whether the text shown now is one that did not go out whole.
  bool shownUnsent() const { return shownUnsent_; }

  // Events from the port: the operator changed the text.
  void textEdited();

 private:
  bool settingText_ = false;
  SentText sent_;
  bool shownUnsent_ = false;
};

}  // namespace elements
