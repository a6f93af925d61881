/* The floor of the native panel: its nine widgets (the window, the port list, the caption, the
 * echo field and the five buttons) at the same places and sizes, with the same fonts and CSS,
 * written straight on GTK 3 with nothing behind them. GTK's own defaults otherwise: what the
 * panel does beyond them (no GL probe, its own arrow) is what it gains on this floor. */
#include "bench/native/gtk_floor.h"

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = floor_window("ПУЛЬТ УПРАВЛЕНИЯ ШАССИ", 338, 677);
  GtkWidget* fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window), fixed);

  GtkWidget* list = gtk_combo_box_text_new();
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(list), "ПОРТ НЕ ОПРЕДЕЛЁН");
  for (int i = 1; i <= 20; ++i) {
    char item[16];
    g_snprintf(item, sizeof item, "COM %d", i);
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(list), item);
  }
  gtk_combo_box_set_active(GTK_COMBO_BOX(list), 0);
  gtk_widget_set_size_request(list, 255, 21);
  gtk_fixed_put(GTK_FIXED(fixed), list, 35, 20);
  floor_style(list,
              "* { color: rgb(0,0,128); background-color: rgb(255,255,225); background-image: none;"
              " font-family: \"Arial\"; font-size: 11px; font-weight: bold; font-style: normal;"
              " transition: none; }\n" FLOOR_NO_MINIMUM
              "button { padding-top: 0; padding-bottom: 0; padding-left: 4px;"
              " padding-right: 4px; }\n");

  GtkWidget* caption = gtk_label_new("СИМВОЛ ПЕРЕДАЧИ КОМАНДЫ");
  gtk_label_set_single_line_mode(GTK_LABEL(caption), TRUE);
  gtk_label_set_xalign(GTK_LABEL(caption), 0.0f);
  gtk_label_set_yalign(GTK_LABEL(caption), 0.0f);
  gtk_fixed_put(GTK_FIXED(fixed), caption, 65, 55);
  floor_style(caption,
              "* { color: rgb(0,0,128); background-color: rgb(192,220,192); background-image: none;"
              " font-family: \"MS Sans Serif\"; font-size: 11px; font-weight: bold;"
              " font-style: normal; border: none; border-radius: 0; box-shadow: none;"
              " transition: none; }\n" FLOOR_NO_MINIMUM "* { padding: 0; }\n");

  floor_echo(fixed, 155, 75, 30, 40);
  floor_button(fixed, "СКОРОСТЬ", 40, 150, 245, 50);
  floor_button(fixed, "ВПЕРЁД", 125, 210, 75, 65);
  floor_button(fixed, "ВЛЕВО", 40, 285, 75, 65);
  floor_button(fixed, "ВПРАВО", 210, 285, 75, 65);
  floor_button(fixed, "НАЗАД", 125, 360, 75, 65);

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
