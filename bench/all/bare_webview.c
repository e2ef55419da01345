// The floor for the desktop binary's start-up and memory: a bare GTK 3 window
// of the same size holding a WebKitGTK 4.1 web view with the sandbox on and
// every other setting at its default, showing one address.
//   bare_webview <url>
// With BARE_COMPOSITING=off the view draws without compositing, as the app
// does on a machine without a hardware GL.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        g_printerr("usage: bare_webview <url>\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    const char* compositing = g_getenv("BARE_COMPOSITING");
    if (compositing && g_str_equal(compositing, "off"))
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
