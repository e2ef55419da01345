// `show_notification`: what reaches the notifier, and what is refused before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/notification_command.hpp"

namespace tvr {
namespace {

// Relies on the answer arriving before dispatch returns; if none has, value() throws.
CommandResult call(const CommandTable& table, const Json& args) {
    std::optional<CommandResult> answer;
    table.dispatch("show_notification", args, [&](CommandResult result) { answer = std::move(result); });
    return answer.value();
}

TEST(ShowNotification, PassesValidNotificationsOnAndRefusesOthersWithAReason) {
    std::vector<std::string> shown;
    DesktopNotifier notify;  // none yet: as before the window exists
    CommandTable table;
    // Registered while `notify` is still empty. The assignment further down takes effect without a
    // new registration, so the command has to look at this variable on each call, and the variable
    // has to outlive the table's use.
    registerNotificationCommand(table, notify);
    Json good = {{"tag", "class-live:python-live"}, {"title", "Your class is live."}, {"body", "Python <b>"}};

    auto early = call(table, good);
    ASSERT_FALSE(early.ok());
    EXPECT_EQ(early.error(), "Desktop notifications are unavailable");

    // The tag "fails" gives an error before anything is recorded, so `shown` holds just the
    // notifications that went through.
    notify = [&](const std::string& tag, const std::string& title, const std::string& body) -> Result<bool> {
        if (tag == "fails") return fail("Desktop notifications are unavailable: no session bus");
        shown.push_back(tag + "|" + title + "|" + body);
        return true;
    };
    auto answered = call(table, good);
    ASSERT_TRUE(answered.ok()) << answered.error();
    // The notifier's `true` is not passed on; success is answered with null.
    EXPECT_EQ(answered.value(), Json(nullptr));
    EXPECT_EQ(shown, std::vector<std::string>{"class-live:python-live|Your class is live.|Python <b>"});

    struct Case {
        Json args;
        const char* error;
    };
    // 257 bytes is one past the limit. The last case has an empty body and still reaches the
    // notifier, so an empty body is accepted while a missing one is not.
    const Case refused[] = {
        {{{"tag", ""}, {"title", "t"}, {"body", ""}}, "the tag must have 1 to 256 bytes"},
        {{{"tag", std::string(257, 'x')}, {"title", "t"}, {"body", ""}}, "the tag must have 1 to 256 bytes"},
        {{{"tag", "a"}, {"title", ""}, {"body", "b"}}, "the title is empty"},
        {{{"tag", "a"}, {"title", "t"}}, "body"},
        {{{"tag", "fails"}, {"title", "t"}, {"body", ""}}, "no session bus"},
    };
    for (const Case& c : refused) {
        auto result = call(table, c.args);
        ASSERT_FALSE(result.ok()) << c.args.dump();
        EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
    }
    EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
}  // namespace tvr
