/*
 * Shows a message box as a plain GTK window (a label and one OK button) and blocks in a private
 * GMainLoop until any of the dismiss signals quits it. The window is then destroyed. The loop
 * pointer is the shared state every handler quits. preferPlainX11 only has effect when called
 * before GTK is initialised.
 */
#include "platform/linux/error_box/basic.h"

#include <gtk/gtk.h>

namespace elements::gtk {

void preferPlainX11() {
  g_setenv("GDK_GL", "disable", FALSE);
  // X11 is listed first, and "*" keeps every other backend as a fallback.
  gdk_set_allowed_backends("x11,*");
}

void showMessageBox(const char* text, const char* caption) {
  GtkWidget* box = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(box), caption);
  gtk_window_set_resizable(GTK_WINDOW(box), FALSE);
  gtk_window_set_modal(GTK_WINDOW(box), TRUE);
  gtk_window_set_type_hint(GTK_WINDOW(box), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
  gtk_container_set_border_width(GTK_CONTAINER(column), 16);
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_selectable(GTK_LABEL(label), FALSE);
  GtkWidget* ok = gtk_button_new_with_label("OK");
  gtk_widget_set_halign(ok, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(ok, 88, -1);
  gtk_box_pack_start(GTK_BOX(column), label, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(column), ok, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(box), column);

  // Enter and Escape dismiss it, as they do a Windows message box; so do OK and the close box.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
  // can cast.
  auto quit = +[](GtkWidget*, gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); };
  g_signal_connect(ok, "clicked", G_CALLBACK(quit), loop);
  g_signal_connect(box, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer l) -> gboolean {
                     g_main_loop_quit(static_cast<GMainLoop*>(l));
                     // TRUE stops GTK's default handler from destroying the window, so it is
                     // destroyed only once, after the loop.
                     return TRUE;
                   }),
                   loop);
  g_signal_connect(box, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer l) -> gboolean {
                     if (e->keyval != GDK_KEY_Escape && e->keyval != GDK_KEY_Return &&
                         e->keyval != GDK_KEY_KP_Enter)
                       return FALSE;
                     g_main_loop_quit(static_cast<GMainLoop*>(l));
                     return TRUE;
                   }),
                   loop);
  gtk_widget_grab_focus(ok);
  gtk_widget_show_all(box);
  gtk_window_present(GTK_WINDOW(box));
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  gtk_widget_destroy(box);
  // Runs the pending events so the destroyed window actually leaves the screen before returning.
  while (g_main_context_pending(nullptr))
    g_main_context_iteration(nullptr, FALSE);
}

}  // namespace elements::gtk
