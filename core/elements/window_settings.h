// The window elements' settings as the scheme writes them: plain fields with their values at
// construction, written once right after an element is constructed and turned into a native
// control by its init(). A settings struct is a base of its element.
//
// Also here: the key stroke that keyboard focus navigation sees.
#pragma once

#include <cstdint>
#include <string>

#include "core/elements/colour_font.h"

namespace elements {

// A key as keyboard focus navigation sees it. The code tells a key's release from another's.
struct KeyStroke {
  enum class Phase : std::uint8_t { Down, Up, Char };
  enum class Key : std::uint8_t { Tab, Left, Right, Up, Down, PageUp, PageDown, Other };
  Phase phase = Phase::Down;
  Key key = Key::Other;
  unsigned code = 0;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool tabCharacter = false;  // Char: the character is a Tab
};

// How a control takes the navigation keys.
enum class ControlKind : std::uint8_t { Form, PushButton, SingleLineEdit, DropDownList, Label };

// The 3-D frame mode of a window element: the settings' numbers are kept behind the names.
enum class FrameMode : std::uint8_t {
  Sunken = 0,  // the sunken 3-D edge in place of a plain border
  Plain = 1,   // a plain one-pixel border in place of the sunken edge
  AsKind = 2,  // the frame the control kind makes
};

// With FrameMode::Sunken, what is done to the extended frame last.
enum class ExtraFrame : std::uint8_t {
  Keep = 0,
  NoExtendedStyle = 1,    // every extra edge removed, the sunken one included
  StaticEdge = 2,         // a thin static edge
  DialogFrame = 3,        // a dialog frame
  SunkenDialogFrame = 4,  // the sunken edge and a dialog frame
};

// Settings that a window element accepts and that have no effect in this program. The scheme
// leaves every one at the value that means "none", so each would only matter to another scheme:
// kept here, in one place, so that a reader does not look for code behind them.
struct SettingsWithoutEffect {
  std::uint8_t sideAlignment = 0;  // docking to a side of the parent; 0 none
  // Whether the element captures the mouse from a press to the release. Off: the buttons hold
  // the mouse from a press to the last release in any case, for every mouse button.
  bool captureOption = false;
  // Main window: the name under which the position would be restored and saved; empty: neither.
  std::wstring positionSaveName;
  // Label: the text colour and underline while the mouse is over it; 0 and false: no change.
  Colour hoverColour = 0;
  bool hoverUnderline = false;
};

// The settings every window element has.
struct WindowSettings {
  std::int32_t left = 0, top = 0;
  std::int32_t width = 0, height = 0;  // outer size; 0 or less keeps the control kind's own
  std::int32_t tabOrder = 0;
  Colour colour = 0;  // background; a control starts with its main window's colour
  TFontRec font;
  bool parentFont = false;
  FrameMode frame3dMode = FrameMode::AsKind;
  ExtraFrame extraFrame = ExtraFrame::Keep;
  std::wstring hint;  // tooltip text; empty: no tooltip
  bool transparent = false;
  bool visible = true;
  bool enabled = true;
  std::int32_t cursor = 0;
  bool flatLook = false;
  SettingsWithoutEffect withoutEffect;
};

// The main window's border style; the number is the setting's.
enum class BorderStyle : std::uint8_t {
  Sizable = 0,  // an ordinary window the operator can resize; every value but Dialog gives it
  Dialog = 3,   // title bar, system menu and close box; not sizable, no minimise or maximise box
};

// The main window's settings besides the common ones (its icon is the port's own kind of value).
struct MainFormSettings {
  std::wstring caption;
  BorderStyle borderStyle = BorderStyle::Sizable;
  std::uint8_t taskbarOption = 0;  // 1: a tool window, without a taskbar entry
  bool dragByClientArea = false;
  std::uint8_t opacity = 255;     // below 255: translucent by that much
  std::uint8_t initialState = 0;  // 0 normal, 1 minimised, 2 maximised
  bool clientSizeFlag = false;    // false: width and height are the outer size; true: the client
                                  // area's
};

// What the list's selection event carries; the number is the setting's.
enum class SelectionValueKind : std::uint8_t { Index = 0, Text = 1 };

struct ComboBoxSettings {
  bool editable = false;
  bool sorted = false;
  std::wstring itemListText;  // items separated by CR LF
  SelectionValueKind selectionValueKind = SelectionValueKind::Index;
};

struct ButtonSettings {
  std::wstring caption;
  bool defaultButton = false;
};

struct EditSettings {
  std::wstring text;
  bool password = false;
  bool readOnly = false;
  std::uint8_t alignment = 0;    // 0 left, 1 right, 2 centred
  std::int32_t lengthLimit = 0;  // 0: the platform's maximum
  // Colour of a text whose bytes did not all go out (0: none, the text keeps the font colour).
  Colour unsentColour = 0;
};

struct LabelSettings {
  std::wstring caption;
  bool autoSize = false;
  std::uint8_t alignment = 0;
};

}  // namespace elements
