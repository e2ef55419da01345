// The process runner through the command table, with real programs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "bridge/command_table.hpp"
#include "commands/process_commands.hpp"
#include "support/proc_stat.hpp"
#include "sys/fd_io.hpp"
#include "sys/process_launch.hpp"

namespace tvr {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// True while `pid` exists and is not a zombie (whoever its parent is).
bool isAlive(pid_t pid) {
    std::string text = tvr::test::readProcStat("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may itself contain spaces or a closing one, so
    // the state is found from the last: in "42 (a) b) S 1" it is the S, two characters on. Text
    // without a parenthesis counts as not alive.
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

bool becomesDead(pid_t pid) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (isAlive(pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    // Asked once more, so a process that ends right at the deadline still counts. A zombie is dead
    // here, so nobody has to have collected the process yet.
    return !isAlive(pid);
}

class ProcessCommandsTest : public ::testing::Test {
protected:
    ProcessCommandsTest() { registerProcessCommands(table, processes); }
    // Ends whatever a test left running, for example after a fatal assertion skipped its own kill.
    ~ProcessCommandsTest() override { killChildrenAtExit(processes); }

    CommandResult call(const std::string& name, const Json& args) {
        // Shared with the callback, because an answer may arrive after the 30 seconds are over and
        // this function has returned; the promise must still exist then.
        auto answer = std::make_shared<std::promise<CommandResult>>();
        auto future = answer->get_future();
        table.dispatch(name, args, [answer](CommandResult r) { answer->set_value(std::move(r)); });
        if (future.wait_for(30s) != std::future_status::ready) return fail("no answer within 30 s");
        return future.get();
    }
    CommandResult run(const std::string& program, std::vector<std::string> args) {
        return call("run_command", {{"program", program}, {"args", args}});
    }

    // Declared before the table, so it is destroyed after it: the commands registered in the table
    // were given this map.
    ProcessMap processes;
    CommandTable table;
};

TEST_F(ProcessCommandsTest, RunCommandAnswersCollectedLinesOfTheRightStream) {
    struct Case {
        std::vector<std::string> command;
        bool ok;
        // The expected value when ok is true, otherwise the expected error text, which is what the
        // program wrote to standard error.
        std::string text;
    };
    const Case cases[] = {
        {{"printf", "one\\ntwo\\n"}, true, "one\ntwo\n"},
        {{"printf", "one\\n\\ntwo"}, true, "one\n\ntwo\n"},   // last line gets its line feed
        {{"true"}, true, ""},
        {{"cat"}, true, ""},                                   // input ends at once
        {{"printf", "\\377ok"}, true, "\xEF\xBF\xBDok\n"},     // invalid UTF-8 replaced
        {{"sh", "-c", "echo out; exit 1"}, false, ""},         // stdout dropped on failure
        {{"sh", "-c", "echo out; echo err >&2; exit 2"}, false, "err\n"},
        {{"sh", "-c", "printf dying >&2; kill -9 $$"}, false, "dying\n"},
        // Both pipes fill past their capacity: only concurrent draining finishes.
        {{"sh", "-c", "head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 300000 /dev/zero | tr '\\0' o; echo"},
         true, std::string(300000, 'o') + "\n"},
    };
    for (const auto& c : cases) {
        // The first word is the program and the rest its arguments; for a single word such as
        // "true" the range is empty.
        auto result = run(c.command[0], {c.command.begin() + 1, c.command.end()});
        ASSERT_EQ(result.ok(), c.ok) << c.command.back();
        EXPECT_EQ(result.ok() ? result.value().get<std::string>() : result.error(), c.text) << c.command.back();
    }
}

TEST_F(ProcessCommandsTest, ArgumentsArriveUnchangedWithoutAShell) {
    // printf repeats its format for each further argument, so the six after "%s|" each end in a
    // bar and the empty one shows as two bars in a row. A shell would have expanded * and $HOME
    // and cut the last one at the semicolon. The final line feed comes from the line collecting.
    std::vector<std::string> args = {"%s|", "two words", "\"quoted\" 'single'", "*", "$HOME", "", "a;b"};
    auto result = run("printf", args);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), "two words|\"quoted\" 'single'|*|$HOME||a;b|\n");
}

TEST_F(ProcessCommandsTest, ProgramsThatCannotStartFailWithTheSystemsReason) {
    fs::path notExecutable = fs::temp_directory_path() / ("tvr-not-exec-" + std::to_string(::getpid()));
    // Created without an execute bit, which is what makes starting it fail with EACCES. The
    // temporary stream closes the file at the end of this statement.
    std::ofstream(notExecutable) << "#!/bin/sh\n";
    const std::pair<std::string, std::string> cases[] = {
        {"tvr-no-such-program", std::strerror(ENOENT)},
        {"/nonexistent/dir/program", std::strerror(ENOENT)},
        {notExecutable.string(), std::strerror(EACCES)},
    };
    for (const auto& [program, reason] : cases) {
        EXPECT_EQ(run(program, {}).error(), reason) << program;
        // The same reason comes back from both commands, but only spawn_process puts the program's
        // name in front of it.
        EXPECT_EQ(call("spawn_process", {{"program", program}, {"args", Json::array()}}).error(),
                  "Failed to spawn " + program + ": " + reason);
    }
    // A failed start must leave no entry behind, as there is no process it could stand for.
    EXPECT_TRUE(processes.children.empty());
    fs::remove(notExecutable);
}

// Programs get the host's environment less the service key and the app's
// own settings; anything else, the launching terminal's TERM included, stays.
TEST_F(ProcessCommandsTest, ProgramsNeverSeeTheServiceKeyOrTheAppsSettings) {
    ::setenv("ANTHROPIC_API_KEY", "sk-never-in-a-program", 1);
    ::setenv("TVR_COMPOSITING", "off", 1);
    ::setenv("TVR28_COURSE_SETTING", "kept", 1);
    fs::path written = fs::temp_directory_path() / ("tvr-spawned-env-" + std::to_string(::getpid()));
    fs::remove(written);

    auto ran = run("env", {});
    // Written under another name and then renamed, so the file appears under its final name only
    // when complete. Without that, the wait below could end on a half-written environment.
    auto spawned = call("spawn_process", {{"program", "sh"}, {"args", {"-c", "env > '" + written.string() + ".part' && mv '" +
                                                                           written.string() + ".part' '" + written.string() + "'"}}});
    ASSERT_TRUE(ran.ok()) << ran.error();
    ASSERT_TRUE(spawned.ok()) << spawned.error();
    // spawn_process answers once the program has started, not when it has ended, so the file has
    // to be waited for.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(written) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    std::ifstream file(written);
    const std::string fromSpawned((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The line feed in front lets the searches for "\nNAME=" also match a variable on the first
    // line, and keeps them from matching the tail of a longer name.
    for (const std::string& environment : {"\n" + ran.value().get<std::string>(), "\n" + fromSpawned}) {
        EXPECT_NE(environment.find("\nTVR28_COURSE_SETTING=kept\n"), std::string::npos) << environment;
        EXPECT_NE(environment.find("\nPATH="), std::string::npos) << environment;
        EXPECT_EQ(environment.find("ANTHROPIC_API_KEY"), std::string::npos) << environment;
        // Looks for the value as well, in case it got through under a different name.
        EXPECT_EQ(environment.find("sk-never"), std::string::npos) << environment;
        EXPECT_EQ(environment.find("TVR_COMPOSITING"), std::string::npos) << environment;
    }
    EXPECT_STREQ(std::getenv("ANTHROPIC_API_KEY"), "sk-never-in-a-program");  // the host keeps it
    for (const char* name : {"ANTHROPIC_API_KEY", "TVR_COMPOSITING", "TVR28_COURSE_SETTING"}) ::unsetenv(name);
    fs::remove(written);
}

TEST_F(ProcessCommandsTest, SpawnedProcessLifecycle) {
    auto spawned = call("spawn_process", {{"program", "sleep"}, {"args", {"30"}}});
    ASSERT_TRUE(spawned.ok()) << spawned.error();
    std::uint32_t pid = spawned.value();
    EXPECT_EQ(call("is_process_running", {{"pid", pid}}).value(), true);
    EXPECT_EQ(call("kill_process", {{"pid", pid}}).value(), nullptr);
    // The end is polled for rather than expected at once, since a signalled process takes a moment
    // to disappear.
    EXPECT_TRUE(becomesDead(static_cast<pid_t>(pid)));
    EXPECT_EQ(call("is_process_running", {{"pid", pid}}).value(), false);  // entry gone
    EXPECT_EQ(call("kill_process", {{"pid", pid}}).value(), nullptr);       // nothing to do
}

TEST_F(ProcessCommandsTest, EndedProcessStaysListedUntilKilledWithoutASignal) {
    auto spawned = call("spawn_process", {{"program", "true"}, {"args", Json::array()}});
    ASSERT_TRUE(spawned.ok()) << spawned.error();
    std::uint32_t pid = spawned.value();
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (call("is_process_running", {{"pid", pid}}).value() == true && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    {
        // The lock has a scope of its own so that it is released before the next command, which
        // may need the same mutex.
        std::lock_guard lock(processes.mutex);
        // Fatal, because at() below would throw if the entry were missing.
        ASSERT_EQ(processes.children.count(pid), 1u);
        EXPECT_TRUE(processes.children.at(pid).endSeen);
    }
    EXPECT_EQ(call("is_process_running", {{"pid", pid}}).value(), false);
    EXPECT_EQ(call("kill_process", {{"pid", pid}}).value(), nullptr);
    EXPECT_TRUE(processes.children.empty());
}

TEST_F(ProcessCommandsTest, ProcessesTheHostDidNotStartAreNeverTouched) {
    LaunchRequest request;
    request.program = "sleep";
    request.args = {"30"};
    // Started directly and not through the command table, so the process map knows nothing of it
    // although it is a child of this same program.
    auto stranger = launchProcess(request);
    ASSERT_TRUE(stranger.ok()) << stranger.error();
    std::uint32_t pid = static_cast<std::uint32_t>(stranger.value());
    EXPECT_EQ(call("is_process_running", {{"pid", pid}}).value(), false);
    EXPECT_EQ(call("kill_process", {{"pid", pid}}).value(), nullptr);
    // Gives a signal sent by mistake time to take effect. The process would then be a zombie, as
    // nobody has waited for it, and isAlive reports that as dead.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(isAlive(stranger.value()));
    ::kill(stranger.value(), SIGKILL);
    ::waitpid(stranger.value(), nullptr, 0);
    EXPECT_FALSE(call("is_process_running", {{"pid", -1}}).ok());  // refused by argument decoding
}

// tvr-commands at end of input runs the window's exit handling.
TEST(ProcessExitHandling, QuittingTvrCommandsKillsRunningChildren) {
    auto input = openPipe();
    auto output = openPipe();
    ASSERT_TRUE(input.ok() && output.ok());
    LaunchRequest request;
    request.program = TVR_COMMANDS_BIN;
    request.stdinFd = input.value().read.get();
    request.stdoutFd = output.value().write.get();
    auto host = launchProcess(request);
    ASSERT_TRUE(host.ok()) << host.error();
    input.value().read.reset();
    // This program's copy of the write end has to go, or the read loop below would never see the
    // end of the output.
    output.value().write.reset();

    std::string calls =
        R"({"id":1,"cmd":"spawn_process","args":{"program":"sleep","args":["300"]}})" "\n"
        R"({"id":2,"cmd":"spawn_process","args":{"program":"sleep","args":["301"]}})" "\n";
    ASSERT_TRUE(writeAll(input.value().write.get(), calls).ok());
    input.value().write.reset();  // end of input: the host quits

    std::string answers;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(output.value().read.get(), chunk, sizeof chunk)) > 0) answers.append(chunk, n);
    int status = 0;
    ::waitpid(host.value(), &status, 0);
    // A normal exit with code 0 shows that the host quit in order and was not ended by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::vector<pid_t> children;
    std::istringstream lines(answers);
    // Each answer line carries the new process id under "ok". The order of the answers does not
    // matter, since both children are checked alike.
    for (std::string line; std::getline(lines, line);) children.push_back(Json::parse(line)["ok"].get<pid_t>());
    ASSERT_EQ(children.size(), 2u) << answers;
    // The programs would sleep for 300 seconds or more, so ending within the 5 seconds allowed
    // means they were killed. They are not children of this test, which is why the check reads
    // /proc instead of waiting on them.
    for (pid_t child : children) EXPECT_TRUE(becomesDead(child)) << child;
}

}  // namespace
}  // namespace tvr
