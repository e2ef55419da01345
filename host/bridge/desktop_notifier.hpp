#pragma once

#include <functional>
#include <string>

#include "bridge/result.hpp"

namespace tvr {

// Shows a desktop notification; a click on it comes back to the page as the
// event "notification-clicked" with its `tag`. Main thread only.
using DesktopNotifier =
    std::function<Result<bool>(const std::string& tag, const std::string& title, const std::string& body)>;

}  // namespace tvr
