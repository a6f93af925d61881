// panel-error-box CAPTION TEXT: shows a box for the panel, which starts this program when it can
// no longer show a window itself (the runtime-error report, a stop that could not be sent at an
// ending), and waits for it to end. CAPTION and TEXT are UTF-8.
#include <glib.h>

#include <string>

#include "elements/gtk/app.h"

namespace {
std::wstring wide(const char* utf8) {
  glong length = 0;
  gunichar* chars = g_utf8_to_ucs4_fast(utf8, -1, &length);
  std::wstring text(chars, chars + length);
  g_free(chars);
  return text;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || !elements::gtk::startLibraries()) return 1;
  elements::gtk::messageBox(wide(argv[2]), wide(argv[1]));
  return 0;
}
