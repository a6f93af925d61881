/* press_floor PTY [X]: the floor of a press on the native panel. One GTK button that writes
 * "1\n" to the pseudo-terminal PTY when pressed and "5\n" when released, and shows what it wrote
 * in an echo field like the panel's (same size, font and CSS); nothing else. The window stands
 * at X pixels from the left (0 if not given), so that it can run beside the panel. */
#include <stdlib.h>
#include <fcntl.h>
#include <unistd.h>

#include "bench/native/gtk_floor.h"

static int port = -1;
static GtkWidget* echo;

static void send_command(const char* command) {
  if (write(port, command, 2) != 2) gtk_entry_set_text(GTK_ENTRY(echo), "!");
  gtk_entry_set_text(GTK_ENTRY(echo), command);
}

static gboolean on_press(GtkWidget* button, GdkEventButton* event, gpointer data) {
  (void)button, (void)data;
  if (event->type == GDK_BUTTON_PRESS) send_command("1\n");
  return FALSE;
}

static gboolean on_release(GtkWidget* button, GdkEventButton* event, gpointer data) {
  (void)button, (void)event, (void)data;
  send_command("5\n");
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2 || (port = open(argv[1], O_WRONLY | O_NOCTTY)) < 0) return 2;
  GtkWidget* window = floor_window("press floor", 338, 677);
  if (argc > 2) gtk_window_move(GTK_WINDOW(window), atoi(argv[2]), 0);
  GtkWidget* fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window), fixed);
  echo = floor_echo(fixed, 155, 75, 30, 40);
  /* The command's line feed drawn as nothing, as the panel draws it: set once, since every
   * command has it at the same place. */
  PangoAttrList* attributes = pango_attr_list_new();
  PangoRectangle none = {0, 0, 0, 0};
  PangoAttribute* shape = pango_attr_shape_new(&none, &none);
  shape->start_index = 1;
  shape->end_index = 2;
  pango_attr_list_insert(attributes, shape);
  gtk_entry_set_attributes(GTK_ENTRY(echo), attributes);
  pango_attr_list_unref(attributes);
  GtkWidget* button = floor_button(fixed, "ВПЕРЁД", 125, 210, 75, 65);
  g_signal_connect(button, "button-press-event", G_CALLBACK(on_press), NULL);
  g_signal_connect(button, "button-release-event", G_CALLBACK(on_release), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
