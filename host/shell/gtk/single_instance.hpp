#pragma once
// One instance per desktop session: the app registers its identifier on the
// session bus, and a second start asks the running one to bring its window
// forward instead of opening another (two windows would share one account
// and its terminals). Without a session bus every start runs on its own.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

namespace tvr::gtk {

class SingleInstance {
public:
    // Registers `identifier`; when another instance holds it, that one is
    // asked to come forward and handedOver() is true.
    static std::unique_ptr<SingleInstance> claim(const std::string& identifier);
    ~SingleInstance();

    bool handedOver() const { return handedOver_; }
    // The session bus the instance is registered on; null without one.
    GDBusConnection* bus() const;
    // Called on the main thread each time the app is started again.
    void onStartedAgain(std::function<void()> handler);

private:
    GApplication* app_ = nullptr;
    bool handedOver_ = false;
    std::function<void()> startedAgain_;
};

}  // namespace tvr::gtk
