// panel-error-box CAPTION TEXT: shows the runtime-error report's box for the panel, which
// starts this program when it can no longer show a window itself, and waits for it to end.
#include <string>

#include "elements/gtk/app.h"

int main(int argc, char** argv) {
  if (argc < 3 || !elements::gtk::startLibraries()) return 1;
  // The report is plain ASCII.
  std::string caption = argv[1], text = argv[2];
  elements::gtk::messageBox(std::wstring(text.begin(), text.end()),
                            std::wstring(caption.begin(), caption.end()));
  return 0;
}
