#include "core/elements/main_form.h"

#include <algorithm>

#include "core/elements/window_port.h"

namespace elements {

THIMainForm::THIMainForm() : THIWin(nullptr) {
  runtime().addStartProcedure(&THIMainForm::startProcedure, this);
}

THIMainForm::~THIMainForm() {
  dropNative();
}

void THIMainForm::init() {
  THIWin::init();
}

void THIMainForm::removeControl(THIWin* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

void THIMainForm::startProcedure(void* self) {
  auto* form = static_cast<THIMainForm*>(self);
  TData none;
  fire(form->onStart, none);
  if (form->visible && form->exists()) form->native()->showWindow();
}

bool THIMainForm::requestClose(bool fromUser) {
  // The position-save name is empty: nothing to save.
  if (acceptClose(fromUser)) port::postQuit();
  return closeAccepted();
}

void THIMainForm::endSession() {
  letGo(Road::ThroughTheWindows);
  // Every window goes and the process ends with exit code 0, unless a stop could not be sent
  // (the program's ending says so).
  if (exists()) native()->destroyWindow();
  port::exitProcess(runtime().finishEnding(0));
}

void THIMainForm::displayLost() {
  letGo(Road::NoWindows);
}

void THIMainForm::appDeactivated() {
  letGoOfHeldButtons();
  windowDeactivated();
}

void THIMainForm::windowDeactivated() {
  if (navigation) navigation->panelDeactivated();
}

bool THIMainForm::windowFocused() {
  if (!navigation) return false;
  navigation->windowFocused();
  return true;
}

void THIMainForm::letGoOfHeldButtons() {
  for (THIWin* c : controls_)
    c->appDeactivated();
}

}  // namespace elements
