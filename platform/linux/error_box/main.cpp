// panel-error-box CAPTION TEXT: shows a box for the panel, which starts this program when it can
// no longer show a window itself (the runtime-error report, a stop that could not be sent at an
// ending), and waits for it to end. CAPTION and TEXT are UTF-8. The box alone: none of the window
// kit, which a program that shows one box does not need.
#include <gtk/gtk.h>

#include "platform/linux/error_box/basic.h"

int main(int argc, char** argv) {
  if (argc < 3) return 1;
  elements::gtk::preferPlainX11();
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  elements::gtk::showMessageBox(argv[2], argv[1]);
  return 0;
}
