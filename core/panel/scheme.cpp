#include "core/panel/scheme.h"

#include "core/elements/window_port.h"
#include "core/panel/com_settings.h"

namespace panel {

using elements::BorderStyle;
using elements::Colour;
using elements::ExtraFrame;
using elements::FrameMode;
using elements::kBold;
using elements::link;
using elements::readLink;
using elements::SelectionValueKind;
using elements::systemColour;
using elements::TFontRec;

TClassMainForm_20978D0* theScheme = nullptr;

namespace {
constexpr Colour kLightGreen = 0xC0DCC0;
constexpr Colour kNavy = 0x800000;
constexpr Colour kBlue = 0xFF0000;
constexpr Colour kRed = 0x0000FF;
constexpr Colour kBlack = 0;
// System colour 24: the background of tooltips and information pop-ups.
constexpr Colour kInfoBackground = systemColour(24);

const wchar_t kPortItems[] =
    L"ПОРТ НЕ ОПРЕДЕЛЁН\r\nCOM 1\r\nCOM 2\r\nCOM 3\r\nCOM 4\r\nCOM 5\r\nCOM 6\r\nCOM 7\r\n"
    L"COM 8\r\nCOM 9\r\nCOM 10\r\nCOM 11\r\nCOM 12\r\nCOM 13\r\nCOM 14\r\nCOM 15\r\nCOM 16\r\n"
    L"COM 17\r\nCOM 18\r\nCOM 19\r\nCOM 20";

TFontRec buttonFont() {
  return {L"MS Sans Serif", 8, kBold, kBlack, 1};
}

std::unique_ptr<THIButton> makeButton(THIMainForm& form, int left, int top, int width, int height,
                                      const wchar_t* caption) {
  auto b = std::make_unique<THIButton>(form);
  b->left = left;
  b->top = top;
  b->width = width;
  b->height = height;
  b->font = buttonFont();
  b->frame3dMode = FrameMode::Sunken;
  b->flatLook = true;
  b->caption = caption;
  b->defaultButton = false;
  b->init();
  return b;
}

std::unique_ptr<THIStrCat> makeCommand(const char* digit) {
  auto c = std::make_unique<THIStrCat>();
  c->firstPart = digit;
  c->secondPart = "\n";
  return c;
}
}  // namespace

std::unique_ptr<TClassMainForm_20978D0> TClassMainForm_20978D0::create(
    serial::SerialDevice& device) {
  std::unique_ptr<TClassMainForm_20978D0> scheme(new TClassMainForm_20978D0);
  // The process-wide reference is set here, before any element exists, and cleared by the
  // destructor: nowhere else.
  theScheme = scheme.get();
  scheme->createElements(device);
  scheme->setLinks();
  // Last building step: keyboard focus navigation between the controls.
  scheme->navigation_ = std::make_unique<FocusNavigation>(*scheme->MainForm);
  scheme->MainForm->navigation = scheme->navigation_.get();
  return scheme;
}

void TClassMainForm_20978D0::createElements(serial::SerialDevice& device) {
  MainForm = std::make_unique<THIMainForm>();
  MainForm->left = 0;
  MainForm->top = 0;
  MainForm->width = 344;
  MainForm->height = 702;
  MainForm->colour = kLightGreen;
  MainForm->font = {L"Arial Black", 8, kBold, kNavy, 204};
  MainForm->frame3dMode = FrameMode::Plain;
  MainForm->opacity = 255;
  MainForm->caption = L"ПУЛЬТ УПРАВЛЕНИЯ ШАССИ";
  MainForm->borderStyle = BorderStyle::Dialog;
  MainForm->initialState = 0;
  MainForm->icon = elements::port::loadIcon(L"ASMA");
  MainForm->taskbarOption = 0;
  MainForm->dragByClientArea = false;
  MainForm->clientSizeFlag = false;
  MainForm->withoutEffect.positionSaveName.clear();  // accepted; no effect in this program
  MainForm->init();

  ComPort = std::make_unique<THICOM>(device);
  applyComPortSettings(*ComPort);

  SendHub = std::make_unique<THIHub>(1);

  PortList = std::make_unique<THIComboBox>(*MainForm);
  PortList->left = 35;
  PortList->top = 20;
  PortList->width = 255;
  PortList->height = 21;
  PortList->colour = kInfoBackground;
  PortList->font = {L"Arial", 8, kBold, kNavy, 204};
  PortList->frame3dMode = FrameMode::Sunken;
  PortList->extraFrame = ExtraFrame::NoExtendedStyle;
  PortList->editable = false;
  PortList->sorted = false;
  PortList->itemListText = kPortItems;
  PortList->selectionValueKind = SelectionValueKind::Index;
  PortList->init();

  ForwardButton = makeButton(*MainForm, 125, 210, 75, 65, L"ВПЕРЁД");

  CommandEcho = std::make_unique<THIEdit>(*MainForm);
  CommandEcho->left = 155;
  CommandEcho->top = 75;
  CommandEcho->width = 30;
  CommandEcho->height = 40;
  CommandEcho->colour = kInfoBackground;
  CommandEcho->font = {L"MS Sans Serif", 23, kBold, kBlue, 1};
  // A command that did not go out whole is shown in red: the operator's only sign of it.
  CommandEcho->unsentColour = kRed;
  CommandEcho->frame3dMode = FrameMode::Sunken;
  CommandEcho->init();

  ReleaseHub = std::make_unique<THIHub>(1);
  StopCmd = makeCommand("5");
  OutputHub = std::make_unique<THIHub>(2);
  ForwardCmd = makeCommand("1");
  BackButton = makeButton(*MainForm, 125, 360, 75, 65, L"НАЗАД");
  BackCmd = makeCommand("2");
  RightButton = makeButton(*MainForm, 210, 285, 75, 65, L"ВПРАВО");
  RightCmd = makeCommand("3");
  LeftButton = makeButton(*MainForm, 40, 285, 75, 65, L"ВЛЕВО");
  LeftCmd = makeCommand("4");
  SpeedButton = makeButton(*MainForm, 40, 150, 245, 50, L"СКОРОСТЬ");
  SpeedCmd = makeCommand("6");

  CommandLabel = std::make_unique<THILabel>(*MainForm);
  CommandLabel->left = 65;
  CommandLabel->top = 55;
  CommandLabel->width = 210;
  CommandLabel->height = 15;
  CommandLabel->colour = kLightGreen;
  CommandLabel->font = {L"MS Sans Serif", 8, kBold, kNavy, 1};
  CommandLabel->frame3dMode = FrameMode::Plain;
  CommandLabel->caption = L"СИМВОЛ ПЕРЕДАЧИ КОМАНДЫ";
  CommandLabel->autoSize = true;
  CommandLabel->init();
}

// The scheme's table: every connection between its elements, read from the source's side.
//
// A link is a target element, one of its methods and an index. The index is the scheme's own
// data: it tells the inputs of a target apart in the drawing the scheme was made from (the
// release hub's inputs 0 and 2..5 are the five buttons, 1 the serial element's stop; the send
// hub's 0 is the stop, 1 and 3..6 the five presses). Every receiver here carries it and ignores
// it, so the numbers change nothing the panel does; they are kept so that this table and that
// drawing read the same.
//
// Names: an output, fired by its element, is `onWhat` (a THI_Event, made by link<>); a read
// link, which its element asks for a value, is `whatReadLink` (a ReadLink, made by readLink<>;
// it cannot be fired); an input, a method a link may name, is `doWhat`. The serial element's
// `reopenPort`, `writeText` and `writtenLink` keep the names they are known by. A hook (made by
// hook<>) is the program's own duty, not the operator's: it runs however the event gate stands.
void TClassMainForm_20978D0::setLinks() {
  // The road of a press: mouse-down on a button → its command ("1\n", "2\n", "3\n", "4\n",
  // "6\n") → the send hub → the output hub → the serial line first, then the echo.
  ForwardButton->onMouseDown = link<&THIStrCat::doConcatenate>(*ForwardCmd, 0);
  BackButton->onMouseDown = link<&THIStrCat::doConcatenate>(*BackCmd, 0);
  RightButton->onMouseDown = link<&THIStrCat::doConcatenate>(*RightCmd, 0);
  LeftButton->onMouseDown = link<&THIStrCat::doConcatenate>(*LeftCmd, 0);
  SpeedButton->onMouseDown = link<&THIStrCat::doConcatenate>(*SpeedCmd, 0);
  ForwardCmd->onResult = link<&THIHub::doInput>(*SendHub, 1);
  BackCmd->onResult = link<&THIHub::doInput>(*SendHub, 3);
  RightCmd->onResult = link<&THIHub::doInput>(*SendHub, 4);
  LeftCmd->onResult = link<&THIHub::doInput>(*SendHub, 5);
  SpeedCmd->onResult = link<&THIHub::doInput>(*SendHub, 6);
  SendHub->onOutput[0] = link<&THIHub::doInput>(*OutputHub, 0);
  OutputHub->onOutput[0] = link<&THICOM::writeText>(*ComPort, 3);
  OutputHub->onOutput[1] = link<&THIEdit::doText>(*CommandEcho, 1);
  // The echo learns how much of each command went out (the count arrives before the text).
  ComPort->writtenLink = link<&THIEdit::doWritten>(*CommandEcho, 0);
  // And why the port is not open or a command did not go out whole: the echo's tooltip says it.
  ComPort->onReason = link<&THIEdit::doHint>(*CommandEcho, 2);

  // The road of a let-go: every mouse-up → the release hub → the stop command "5\n" → the send
  // hub, and from there the road of a press.
  ForwardButton->onMouseUp = link<&THIHub::doInput>(*ReleaseHub, 0);
  BackButton->onMouseUp = link<&THIHub::doInput>(*ReleaseHub, 2);
  RightButton->onMouseUp = link<&THIHub::doInput>(*ReleaseHub, 3);
  LeftButton->onMouseUp = link<&THIHub::doInput>(*ReleaseHub, 4);
  SpeedButton->onMouseUp = link<&THIHub::doInput>(*ReleaseHub, 5);
  ReleaseHub->onOutput[0] = link<&THIStrCat::doConcatenate>(*StopCmd, 0);
  StopCmd->onResult = link<&THIHub::doInput>(*SendHub, 0);

  // The port choice: the list's selection reopens the serial element on the entry chosen now.
  PortList->onSelect = link<&THICOM::reopenPort>(*ComPort, 0);
  ComPort->portReadLink = readLink<&THIComboBox::doCurrentIndex>(*PortList, 2);

  // Stop before letting go of the port. The serial element itself asks for it before it closes a
  // port that may be moving (another entry chosen): the stop takes the road of a release, on
  // the hub's input that no button uses, so the echo shows it.
  ComPort->onStopNeeded = link<&THIHub::doInput>(*ReleaseHub, 1);
  // The window's close or the session's end, once accepted: the same stop, before the gate
  // closes (along the road while it is open, else straight to the port).
  MainForm->beforeLettingGo = elements::hook<&THICOM::stopBeforeLettingGo>(*ComPort);
  // A fault: straight to the port, touching no window (the program hands the main window's
  // let-go at a fault to the runtime-error report).
  MainForm->stopAtThePort = elements::hook<&THICOM::stopIfMoving>(*ComPort);
  stopOnRuntimeError = elements::hook<&THIMainForm::letGoAtFault>(*MainForm);
}

TClassMainForm_20978D0::~TClassMainForm_20978D0() {
  MainForm->navigation = nullptr;
  navigation_.reset();
  // Exactly the reverse of the creation order.
  auto destroy = [](auto& element, const char* name) {
    if (destructionWatcher) destructionWatcher(name);
    element.reset();
  };
  destroy(CommandLabel, "CommandLabel");
  destroy(SpeedCmd, "SpeedCmd");
  destroy(SpeedButton, "SpeedButton");
  destroy(LeftCmd, "LeftCmd");
  destroy(LeftButton, "LeftButton");
  destroy(RightCmd, "RightCmd");
  destroy(RightButton, "RightButton");
  destroy(BackCmd, "BackCmd");
  destroy(BackButton, "BackButton");
  destroy(ForwardCmd, "ForwardCmd");
  destroy(OutputHub, "OutputHub");
  destroy(StopCmd, "StopCmd");
  destroy(ReleaseHub, "ReleaseHub");
  destroy(CommandEcho, "CommandEcho");
  destroy(ForwardButton, "ForwardButton");
  destroy(PortList, "PortList");
  destroy(SendHub, "SendHub");
  destroy(ComPort, "ComPort");
  destroy(MainForm, "MainForm");
  if (theScheme == this) theScheme = nullptr;
}

}  // namespace panel
