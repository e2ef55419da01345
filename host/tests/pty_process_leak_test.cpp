// Descriptors, threads and zombies: many terminal sessions and processes
// started and ended leave the host where it was, and no descriptor of the host
// reaches a program it starts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

#include "bridge/command_table.hpp"
#include "commands/process_commands.hpp"
#include "pty/pty_commands.hpp"
#include "support/proc_stat.hpp"

namespace tvr {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs real programs through the command table and compares what the process holds before and
// after, as counted from /proc. A test takes a baseline, repeats start and end many times, then
// lets settleTo poll until the counts are back or time runs out. The last test instead lists the
// open descriptors of a started child. Each test gets its own table and maps from the LeakTest
// fixture, and every command goes through call, which turns the callback answer into a return
// value.
std::size_t countEntries(const std::string& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++n;
    return n;
}

std::size_t zombieChildren() {
    std::size_t n = 0;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        if (entry.path().filename().string().find_first_not_of("0123456789") != std::string::npos) continue;
        std::string text = tvr::test::readProcStat((entry.path() / "stat").string());
        // The program name sits in parentheses and may itself hold spaces or ')', so parsing
        // starts after the last one: "42 (a) b) Z 7" gives state Z and parent 7. Text without ')'
        // is skipped.
        auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::string state, parent;
        fields >> state >> parent;
        if (state == "Z" && parent == self) ++n;
    }
    return n;
}

struct HostResources {
    std::size_t descriptors, threads, zombies;
    // Holds only if all three counts do, so two measurements can each fail it against the other:
    // 10 descriptors with 3 threads, and 9 with 4.
    bool operator<=(const HostResources& o) const {
        return descriptors <= o.descriptors && threads <= o.threads && zombies <= o.zombies;
    }
};

HostResources measure() {
    // Listing /proc/self/fd opens a descriptor that is counted too; it is in every measurement, so
    // comparisons cancel it.
    return {countEntries("/proc/self/fd"), countEntries("/proc/self/task"), zombieChildren()};
}

// Reader and reaper threads finish on their own shortly after a kill.
HostResources settleTo(const HostResources& baseline) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    HostResources now = measure();
    while (!(now <= baseline) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        now = measure();
    }
    // After a timeout this is the last, still too high measurement, so the caller's expectations
    // show which count stayed up.
    return now;
}

class LeakTest : public ::testing::Test {
protected:
    LeakTest() {
        registerPtyCommands(table, ptys);
        registerProcessCommands(table, processes);
        // Copied into a string because setenv may invalidate the pointer; left empty if SHELL was
        // unset, so the destructor unsets it again.
        if (const char* shell = std::getenv("SHELL")) oldShell = shell;
        ::setenv("SHELL", "/bin/sh", 1);
    }
    ~LeakTest() override {
        if (oldShell) ::setenv("SHELL", oldShell->c_str(), 1);
        else ::unsetenv("SHELL");
    }

    // Blocks until the callback has run, on this thread or another, which keeps the captured
    // locals alive for it. There is no time limit.
    CommandResult call(const std::string& name, const Json& args) {
        std::optional<CommandResult> answer;
        std::mutex m;
        std::condition_variable cv;
        table.dispatch(name, args, [&](CommandResult r) {
            std::lock_guard lock(m);
            answer.emplace(std::move(r));
            // Notified under the lock, so the waiter cannot return and destroy cv during this
            // call.
            cv.notify_all();
        });
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return answer.has_value(); });
        return std::move(*answer);
    }
    // The terminal's echo shows "pid-$$", which has no digits and cannot match; only the shell's
    // own "pid-4711" does. Gives -1 after 500 tries, about five seconds.
    pid_t shellPid(std::uint32_t id) {
        EXPECT_TRUE(call("write_pty", {{"id", id}, {"data", "echo pid-$$\n"}}).ok());
        std::string output;
        std::smatch match;
        for (int i = 0; i < 500 && !std::regex_search(output, match, std::regex("pid-([0-9]+)")); ++i) {
            output += call("read_pty", {{"id", id}}).value()["output"].get<std::string>();
            std::this_thread::sleep_for(10ms);
        }
        return match.empty() ? -1 : std::stoi(match[1]);
    }

    ProcessMap processes;
    PtyMap ptys;
    CommandTable table;
    std::optional<std::string> oldShell;
};

TEST_F(LeakTest, TwoHundredTerminalSessionsLeaveNothingBehind) {
    // Anything the first session sets up once for the whole host would otherwise count as a leak.
    auto warmUp = call("spawn_pty", {{"cols", 80}, {"rows", 24}});
    ASSERT_TRUE(warmUp.ok()) << warmUp.error();
    ASSERT_TRUE(call("kill_pty", {{"id", warmUp.value()}}).ok());
    HostResources baseline = settleTo(measure());

    for (int i = 0; i < 200; ++i) {
        auto id = call("spawn_pty", {{"cols", 80}, {"rows", 24}});
        ASSERT_TRUE(id.ok()) << id.error();
        if (i % 2) {  // half of the shells have ended before the kill
            ASSERT_TRUE(call("write_pty", {{"id", id.value()}, {"data", "exit\n"}}).ok());
        }
        ASSERT_TRUE(call("read_pty", {{"id", id.value()}}).ok());
        ASSERT_TRUE(call("kill_pty", {{"id", id.value()}}).ok());
    }
    HostResources after = settleTo(baseline);
    EXPECT_EQ(after.descriptors, baseline.descriptors);
    EXPECT_EQ(after.threads, baseline.threads);
    EXPECT_EQ(after.zombies, baseline.zombies);
}

TEST_F(LeakTest, TwoHundredProcessesLeaveNothingBehind) {
    HostResources baseline = settleTo(measure());
    for (int i = 0; i < 200; ++i) {
        auto pid = call("spawn_process", {{"program", "sleep"}, {"args", {"30"}}});
        ASSERT_TRUE(pid.ok()) << pid.error();
        ASSERT_EQ(call("is_process_running", {{"pid", pid.value()}}).value(), true);
        ASSERT_TRUE(call("kill_process", {{"pid", pid.value()}}).ok());
    }
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(call("run_command", {{"program", "true"}, {"args", Json::array()}}).ok());
        // A failed start must release its resources as well.
        ASSERT_FALSE(call("run_command", {{"program", "tvr-no-such-program"}, {"args", Json::array()}}).ok());
    }
    HostResources after = settleTo(baseline);
    EXPECT_EQ(after.descriptors, baseline.descriptors);
    EXPECT_EQ(after.threads, baseline.threads);
    EXPECT_EQ(after.zombies, baseline.zombies);
}

// Entries read like "0 -> /dev/pts/3". Throws if the process has gone.
std::vector<std::string> descriptorTargets(pid_t pid) {
    std::vector<std::string> targets;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        targets.push_back(entry.path().filename().string() + " -> " + fs::read_symlink(entry.path()).string());
    return targets;
}

TEST_F(LeakTest, ProgramsSeeNoDescriptorOfTheHost) {
    // Stand-ins for descriptors some library of the host left inheritable.
    int strayFile = ::open("/dev/null", O_RDONLY);
    // Neither open nor pipe sets close-on-exec here, so these descriptors reach a started program
    // unless the host prevents it.
    int strayPipe[2];
    ASSERT_EQ(::pipe(strayPipe), 0);

    auto id = call("spawn_pty", {{"cols", 80}, {"rows", 24}});
    ASSERT_TRUE(id.ok()) << id.error();
    pid_t shell = shellPid(id.value());
    ASSERT_GT(shell, 0);
    for (const auto& target : descriptorTargets(shell)) {  // the shell may open its terminal again
        bool terminal = target.find(" -> /dev/pts/") != std::string::npos || target.ends_with(" -> /dev/tty");
        EXPECT_TRUE(terminal) << target;
    }
    ASSERT_TRUE(call("kill_pty", {{"id", id.value()}}).ok());

    auto pid = call("spawn_process", {{"program", "sleep"}, {"args", {"30"}}});
    ASSERT_TRUE(pid.ok()) << pid.error();
    // Before exec the child can still hold the host's close-on-exec descriptors, which would be
    // listed too.
    std::this_thread::sleep_for(100ms);  // past exec
    auto targets = descriptorTargets(pid.value().get<pid_t>());
    // Standard input, output and error only.
    EXPECT_EQ(targets.size(), 3u) << ::testing::PrintToString(targets);
    ASSERT_TRUE(call("kill_process", {{"pid", pid.value()}}).ok());

    ::close(strayFile);
    ::close(strayPipe[0]);
    ::close(strayPipe[1]);
}

}  // namespace
}  // namespace tvr
