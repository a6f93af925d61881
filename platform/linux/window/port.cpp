// What the GTK 3 port gives the elements (core/elements/window_port.h): the native control of
// each kind, the loop, boxes, icons and the texts' conversions.
#include "core/elements/window_port.h"

#include <cstdlib>

#include "platform/linux/window/app.h"
#include "platform/linux/window/controls.h"
#include "platform/linux/window/form.h"
#include "platform/linux/window/text.h"

namespace elements::port {

namespace {
// Builds the native control of type Native around the element seen as its concrete class Element,
// then has create() make its widget; the static_cast holds only because makeNative picks Element
// from the element's own kind().
template <class Native, class Element>
std::unique_ptr<NativeControl> made(THIWin& element) {
  auto native = std::make_unique<Native>(static_cast<Element&>(element));
  native->create();
  return native;
}
}  // namespace

// Picks the GTK control class from kind(), so each ControlKind case must pair with the element
// class that reports that kind.
std::unique_ptr<NativeControl> makeNative(THIWin& element) {
  switch (element.kind()) {
    case ControlKind::Form:
      return made<gtk::Form, THIMainForm>(element);
    case ControlKind::DropDownList:
      return made<gtk::ComboBox, THIComboBox>(element);
    case ControlKind::PushButton:
      return made<gtk::Button, THIButton>(element);
    case ControlKind::SingleLineEdit:
      return made<gtk::Edit, THIEdit>(element);
    case ControlKind::Label:
      return made<gtk::Label, THILabel>(element);
  }
  // Reached for a kind with no case above: the element then gets no native control.
  return nullptr;
}

void startStep() {
  gtk::startStep();
}

void runMessageLoop(THIMainForm& form) {
  gtk::runMessageLoop(form);
}

void postQuit() {
  gtk::postQuitMessage();
}

// std::exit runs static destructors and atexit handlers but not the destructors of objects on the
// stack.
void exitProcess(int code) {
  std::exit(code);
}

void messageBox(const std::wstring& text, const std::wstring& caption) {
  gtk::messageBox(text, caption);
}

const void* loadIcon(const wchar_t* name) {
  return gtk::loadIcon(name);
}

// Goes through UTF-8 in two steps; no byte is lost, since every Windows-1251 byte has a character.
std::wstring widen1251(std::string_view bytes) {
  return gtk::wideFromUtf8(gtk::utf8From1251(bytes));
}

// A character the code page lacks comes out as '?', so "é" (U+00E9) narrows to a single '?'.
std::string narrow1251(std::wstring_view text) {
  return gtk::cp1251FromUtf8(gtk::utf8(text));
}

std::wstring widenUtf8(std::string_view text) {
  return gtk::wideFromUtf8(text);
}

}  // namespace elements::port
