/* What the native floor programs share: the panel's look written straight on GTK 3, with the
 * same CSS the window kit gives each control, applied as the kit applies it (to the widget and
 * every part of it, at application priority). */
#ifndef BENCH_GTK_FLOOR_H
#define BENCH_GTK_FLOOR_H

#include <gtk/gtk.h>

static void floor_add_provider(GtkWidget* part, gpointer provider) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(part), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  if (GTK_IS_CONTAINER(part))
    gtk_container_forall(GTK_CONTAINER(part), floor_add_provider, provider);
}

static void floor_style(GtkWidget* widget, const char* css) {
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, NULL);
  floor_add_provider(widget, provider);
  g_object_unref(provider);
}

static GtkWidget* floor_window(const char* title, int width, int height) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_widget_set_size_request(window, width, height);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  floor_style(window,
              "* { color: rgb(0,0,128); background-color: rgb(192,220,192); background-image: none;"
              " font-family: \"Arial Black\"; font-size: 11px; font-weight: bold;"
              " font-style: normal; transition: none; }\n");
  return window;
}

#define FLOOR_NO_MINIMUM "* { min-height: 0; min-width: 0; }\n"

static const char kFloorEchoCss[] =
    "* { color: rgb(0,0,255); background-color: rgb(255,255,225); background-image: none;"
    " font-family: \"MS Sans Serif\"; font-size: 31px; font-weight: bold; font-style: normal;"
    " border-style: inset; border-width: 2px; border-color: rgb(160,160,160); border-radius: 0;"
    " box-shadow: none; transition: none; }\n" FLOOR_NO_MINIMUM "* { padding: 0 1px; }\n";

static const char kFloorButtonCss[] =
    "* { font-family: \"MS Sans Serif\"; font-size: 11px; font-weight: bold; font-style: normal;"
    " transition: none; }\n" FLOOR_NO_MINIMUM
    "* { background-image: none; box-shadow: none; text-shadow: none; -gtk-icon-shadow: none;"
    " border-radius: 0; border: 1px solid @borders; background-color: @theme_bg_color; }\n"
    "*:active { background-color: shade(@theme_bg_color, 0.8); }\n"
    "label { border: none; background-color: transparent; }\n";

static GtkWidget* floor_button(GtkWidget* fixed, const char* caption, int x, int y, int w, int h) {
  GtkWidget* button = gtk_button_new();
  GtkWidget* label = gtk_label_new(caption);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_container_add(GTK_CONTAINER(button), label);
  gtk_widget_set_size_request(button, w, h);
  gtk_fixed_put(GTK_FIXED(fixed), button, x, y);
  floor_style(button, kFloorButtonCss);
  return button;
}

static GtkWidget* floor_echo(GtkWidget* fixed, int x, int y, int w, int h) {
  GtkWidget* echo = gtk_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(echo), 0);
  gtk_editable_set_editable(GTK_EDITABLE(echo), FALSE);
  gtk_widget_set_size_request(echo, w, h);
  gtk_fixed_put(GTK_FIXED(fixed), echo, x, y);
  floor_style(echo, kFloorEchoCss);
  return echo;
}

#endif
