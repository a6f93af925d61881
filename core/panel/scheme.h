// The panel scheme: nineteen elements, created in a fixed order and destroyed in the reverse
// one, and the twenty-two links between them.
#pragma once

#include <memory>

#include "core/elements/button.h"
#include "core/elements/combo_box.h"
#include "core/elements/edit.h"
#include "core/elements/label.h"
#include "core/elements/main_form.h"
#include "core/values/hub.h"
#include "core/values/strcat.h"
#include "core/panel/focus_navigation.h"
#include "core/serial/com.h"
#include "core/serial/serial_device.h"

namespace panel {

using elements::THIButton;
using elements::THIComboBox;
using elements::THIEdit;
using elements::THIHub;
using elements::THILabel;
using elements::THIMainForm;
using elements::THIStrCat;
using serial::THICOM;

class TClassMainForm_20978D0 {
 public:
  // Builds the whole scheme with the event gate closed: elements, then links, then keyboard
  // navigation. The serial element works through `device`.
  static std::unique_ptr<TClassMainForm_20978D0> create(serial::SerialDevice& device);
  virtual ~TClassMainForm_20978D0();

  // Creation order.
  std::unique_ptr<THIMainForm> MainForm;
  std::unique_ptr<THICOM> ComPort;
  std::unique_ptr<THIHub> SendHub;
  std::unique_ptr<THIComboBox> PortList;
  std::unique_ptr<THIButton> ForwardButton;
  std::unique_ptr<THIEdit> CommandEcho;
  std::unique_ptr<THIHub> ReleaseHub;
  std::unique_ptr<THIStrCat> StopCmd;
  std::unique_ptr<THIHub> OutputHub;
  std::unique_ptr<THIStrCat> ForwardCmd;
  std::unique_ptr<THIButton> BackButton;
  std::unique_ptr<THIStrCat> BackCmd;
  std::unique_ptr<THIButton> RightButton;
  std::unique_ptr<THIStrCat> RightCmd;
  std::unique_ptr<THIButton> LeftButton;
  std::unique_ptr<THIStrCat> LeftCmd;
  std::unique_ptr<THIButton> SpeedButton;
  std::unique_ptr<THIStrCat> SpeedCmd;
  std::unique_ptr<THILabel> CommandLabel;

  FocusNavigation* navigation() const { return navigation_.get(); }

  // The stop a runtime error makes before its report (set in the link block).
  elements::Hook stopOnRuntimeError;

  // Called with each element's name just before it is destroyed; lets a test watch the order.
  static inline void (*destructionWatcher)(const char* name) = nullptr;

 private:
  TClassMainForm_20978D0() = default;
  void createElements(serial::SerialDevice& device);
  void setLinks();
  std::unique_ptr<FocusNavigation> navigation_;
};

// The process-wide scheme reference, for tests and a debugger (no element reads it): set first
// thing by create, cleared when the scheme is destroyed.
extern TClassMainForm_20978D0* theScheme;

}  // namespace panel
