// THILabel: a static text. With auto size it takes the size of its caption, its top-left corner
// staying where it is.
#pragma once

#include <string>

#include "core/elements/main_form.h"

namespace elements {

class THILabel : public THIControl, public LabelSettings {
 public:
  explicit THILabel(THIMainForm& form) : THIControl(form) {}
  ~THILabel() override { dropNative(); }

  void init() override;
  void setCaption(const std::wstring& text);
  ControlKind kind() const override { return ControlKind::Label; }

 private:
  void fitToText();
};

}  // namespace elements
