/*
 * Uses GApplication's registration to find out whether this process is the first with its
 * identifier. A later process activates the first one and marks itself handed over, while the
 * first one's "activate" signal runs the handler set by onStartedAgain(). If the check itself
 * cannot be made, the app starts as if it were alone.
 */
#include "shell/gtk/single_instance.hpp"

#include <cstdio>

namespace tvr::gtk {

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& identifier) {
    auto instance = std::unique_ptr<SingleInstance>(new SingleInstance());
    if (!g_application_id_is_valid(identifier.c_str())) {
        std::fprintf(stderr, "Not a valid application identifier, so no single-instance check: %s\n",
                     identifier.c_str());
        return instance;
    }
    instance->app_ = g_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    // The signal keeps the object's bare address, which stays valid when the unique_ptr is moved
    // to the caller. Activations before a handler is set do nothing.
    g_signal_connect(instance->app_, "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                         auto* self = static_cast<SingleInstance*>(data);
                         if (self->startedAgain_) self->startedAgain_();
                     }),
                     instance.get());
    // Without a session bus this still succeeds, as an instance of its own.
    GError* error = nullptr;
    if (!g_application_register(instance->app_, nullptr, &error)) {
        std::fprintf(stderr, "Single-instance check failed, starting anyway: %s\n", error->message);
        g_error_free(error);
        return instance;
    }
    if (g_application_get_is_remote(instance->app_)) {
        instance->handedOver_ = true;
        g_application_activate(instance->app_);
        // The request must leave before this process ends.
        if (GDBusConnection* bus = instance->bus()) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    return instance;
}

SingleInstance::~SingleInstance() {
    if (app_) g_object_unref(app_);
}

GDBusConnection* SingleInstance::bus() const {
    // Null also when the identifier was invalid, since no application object was made then.
    return app_ ? g_application_get_dbus_connection(app_) : nullptr;
}

void SingleInstance::onStartedAgain(std::function<void()> handler) { startedAgain_ = std::move(handler); }

}  // namespace tvr::gtk
