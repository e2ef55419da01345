/*
 * Validates a notification request before handing it to the shell's notifier. The checks run in
 * order and the first that fails is the answer, so the notifier never sees an empty title or a tag
 * of the wrong length.
 */
#include "commands/notification_command.hpp"

namespace tvr {
namespace {

// Tags are the page's own short keys; anything longer is a mistake.
constexpr size_t kLongestTag = 256;

}  // namespace

void registerNotificationCommand(CommandTable& table, const DesktopNotifier& notify) {
    table.add({"show_notification",
               {{"tag", ArgType::String}, {"title", ArgType::String}, {"body", ArgType::String}},
               RunsOn::MainThread,
               [&notify](const Arguments& args) -> CommandResult {
                   const std::string& tag = args.text("tag");
                   // size() counts bytes: a tag of 100 three-byte characters is 300 and is
                   // refused.
                   if (tag.empty() || tag.size() > kLongestTag)
                       return fail("Invalid notification: the tag must have 1 to 256 bytes");
                   // An empty body is accepted.
                   if (args.text("title").empty()) return fail("Invalid notification: the title is empty");
                   if (!notify) return fail("Desktop notifications are unavailable");
                   auto shown = notify(tag, args.text("title"), args.text("body"));
                   if (!shown) return fail(shown.error());
                   return Json(nullptr);
               }});
}

}  // namespace tvr
