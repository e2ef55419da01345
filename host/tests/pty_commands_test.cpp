// Terminal sessions through the command table, with real shells.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <regex>
#include <thread>
#include <tuple>

#include "bridge/command_table.hpp"
#include "pty/pty_commands.hpp"
#include "pty/pty_session.hpp"
#include "pty/shell_choice.hpp"
#include "support/proc_stat.hpp"

namespace tvr {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class PtyCommandsTest : public ::testing::Test {
protected:
    PtyCommandsTest() { registerPtyCommands(table, ptys); }
    ~PtyCommandsTest() override {
        for (auto& [id, session] : std::vector(ptys.sessions.begin(), ptys.sessions.end()))
            (void)call("kill_pty", {{"id", id}});
    }

    CommandResult call(const std::string& name, const Json& args) {
        auto answer = std::make_shared<std::promise<CommandResult>>();
        auto future = answer->get_future();
        table.dispatch(name, args, [answer](CommandResult r) { answer->set_value(std::move(r)); });
        if (future.wait_for(30s) != std::future_status::ready) return fail("no answer within 30 s");
        return future.get();
    }
    std::uint32_t spawn(std::uint16_t cols = 80, std::uint16_t rows = 24) {
        auto id = call("spawn_pty", {{"cols", cols}, {"rows", rows}});
        EXPECT_TRUE(id.ok()) << id.error();
        return id.ok() ? id.value().get<std::uint32_t>() : 0;
    }
    void write(std::uint32_t id, const std::string& data) {
        auto written = call("write_pty", {{"id", id}, {"data", data}});
        ASSERT_TRUE(written.ok()) << written.error();
    }
    // Reads until `done` holds for everything read so far, or the shell ends, or time runs out.
    std::string readUntil(std::uint32_t id, const std::function<bool(const std::string&)>& done,
                          Json* last = nullptr) {
        std::string all;
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto read = call("read_pty", {{"id", id}});
            if (!read.ok()) {
                ADD_FAILURE() << read.error();
                break;
            }
            all += read.value()["output"].get<std::string>();
            if (last) *last = read.value();
            if (done(all) || !read.value()["running"].get<bool>()) break;
            std::this_thread::sleep_for(20ms);
        }
        return all;
    }
    std::string readUntilText(std::uint32_t id, const std::string& needle) {
        return readUntil(id, [&](const std::string& s) { return s.find(needle) != std::string::npos; });
    }
    pid_t shellPid(std::uint32_t id) {
        write(id, "echo pid-$$\n");
        std::smatch match;
        std::string output = readUntil(id, [&](const std::string& s) {
            return std::regex_search(s, match, std::regex("pid-([0-9]+)"));
        });
        std::regex_search(output, match, std::regex("pid-([0-9]+)"));
        return match.empty() ? -1 : std::stoi(match[1]);
    }

    PtyMap ptys;
    CommandTable table;
    ScopedEnv shell{"SHELL", "/bin/sh"};  // a small, quiet shell for every test that does not choose
};

TEST_F(PtyCommandsTest, IdsCountFromOneInSpawnOrderEvenAfterAKill) {
    EXPECT_EQ(spawn(), 1u);
    ASSERT_TRUE(call("kill_pty", {{"id", 1}}).ok());
    EXPECT_EQ(spawn(), 2u);
    EXPECT_EQ(spawn(), 3u);
}

TEST_F(PtyCommandsTest, RefusedArgumentsOpenNoTerminal) {
    for (const Json& args : {Json{{"cols", 70000}, {"rows", 24}}, Json{{"cols", -1}, {"rows", 24}},
                             Json{{"cols", 80}}}) {
        EXPECT_FALSE(call("spawn_pty", args).ok()) << args;
    }
    EXPECT_FALSE(call("read_pty", Json::object()).ok());
    EXPECT_FALSE(call("write_pty", {{"id", 1}, {"data", 5}}).ok());
    EXPECT_TRUE(ptys.sessions.empty());
    EXPECT_EQ(spawn(), 1u);  // refused calls used up no id
}

TEST_F(PtyCommandsTest, ShellComesFromTrimmedShellVariableOrTheFixedList) {
    std::string firstFixed;
    for (const char* fixed : {"/bin/zsh", "/bin/bash", "/bin/sh"})
        if (firstFixed.empty() && fs::exists(fixed)) firstFixed = fixed;
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"  /bin/sh \t", "/bin/sh"},
        {"   ", firstFixed},
        {"/nonexistent/shell", firstFixed},
        {std::nullopt, firstFixed},
        {"\xFF/bin/sh", firstFixed},  // not UTF-8: ignored
    };
    for (const auto& [value, expected] : cases) {
        ScopedEnv shellVariable("SHELL", value);
        std::uint32_t id = spawn();
        write(id, "echo \"[$0]\"\n");
        EXPECT_NE(readUntilText(id, "[/").find("[" + expected + "]"), std::string::npos) << value.value_or("unset");
        ASSERT_TRUE(call("kill_pty", {{"id", id}}).ok());
    }
}

// A shell sees the host's environment without the service key or the app's
// settings, and the page's emulator as its terminal whatever the app was
// started from (a desktop menu: no TERM; another terminal: its own identity).
TEST_F(PtyCommandsTest, ShellsGetTheEmulatorsIdentityAndNeitherKeyNorAppSettings) {
    const std::vector<std::optional<std::string>> launchingTerms = {std::nullopt, "", "screen", "dumb"};
    ScopedEnv key("ANTHROPIC_API_KEY", "sk-never-in-a-shell"), compositing("TVR_COMPOSITING", "off"),
        tmux("TMUX", "/tmp/tmux-1000/default,1234,0"), pane("TMUX_PANE", "%3"), kitty("KITTY_WINDOW_ID", "7"),
        program("TERM_PROGRAM", "tmux"), vte("VTE_VERSION", "7600"), columns("COLUMNS", "211"),
        colorTerm("COLORTERM", "24bit"), kept("TVR28_COURSE_SETTING", "kept as it is");
    for (const auto& term : launchingTerms) {
        ScopedEnv termVariable("TERM", term);
        std::uint32_t id = spawn();
        write(id, "env; echo env-$((1+1))-done\n");
        std::string output = readUntilText(id, "env-2-done");
        std::string label = term ? "TERM=" + *term : "no TERM";
        for (const char* present : {"\nTERM=xterm-256color\r", "\nCOLORTERM=truecolor\r",
                                    "\nTVR28_COURSE_SETTING=kept as it is\r"})
            EXPECT_NE(output.find(present), std::string::npos) << label << ": " << present << " in\n" << output;
        for (const char* absent : {"ANTHROPIC_API_KEY", "sk-never", "TVR_COMPOSITING", "TMUX", "KITTY_WINDOW_ID",
                                   "TERM_PROGRAM", "VTE_VERSION", "COLUMNS=211", "=screen", "=dumb", "24bit"})
            EXPECT_EQ(output.find(absent), std::string::npos) << label << ": " << absent << " in\n" << output;
        ASSERT_TRUE(call("kill_pty", {{"id", id}}).ok());
    }
    // The host itself still has the key, for the requests it makes.
    EXPECT_STREQ(std::getenv("ANTHROPIC_API_KEY"), "sk-never-in-a-shell");
}

TEST(ShellChoice, ListsEveryNonBlankPathCheckedWhenNoneExists) {
    auto chosen = resolveShell({"  ", " /nonexistent/a ", "/nonexistent/b", "", "/nonexistent/c"});
    ASSERT_FALSE(chosen.ok());
    EXPECT_EQ(chosen.error(),
              "Unable to resolve a shell for the PTY session. Checked: /nonexistent/a, /nonexistent/b, /nonexistent/c");
    EXPECT_EQ(resolveShell({"/nonexistent/a", "\t/bin/sh\n"}).value(), "/bin/sh");
}

TEST_F(PtyCommandsTest, KeystrokesAndSizeReachTheShell) {
    std::uint32_t id = spawn(80, 24);
    write(id, "echo round-$((6*7))-trip\n");
    EXPECT_NE(readUntilText(id, "round-42-trip"), "");
    ASSERT_TRUE(call("resize_pty", {{"id", id}, {"cols", 101}, {"rows", 33}}).ok());
    write(id, "stty size\n");
    EXPECT_NE(readUntilText(id, "33 101").find("33 101"), std::string::npos);
}

// Input a program does not read yet fills the terminal's queue. Writing it
// must not hold the caller (the window's thread): here the program waits for
// a gate that only this thread opens after writing, so a held write would
// never return. Everything then arrives, in order.
TEST_F(PtyCommandsTest, InputThatIsNotReadYetDoesNotHoldTheCaller) {
    fs::path gate = fs::temp_directory_path() / ("tvr-pty-gate-" + std::to_string(::getpid()));
    fs::remove(gate);
    std::uint32_t id = spawn();
    write(id, "stty -echo; while [ ! -e '" + gate.string() + "' ]; do sleep 0.05; done; wc -c; echo wc-$((1+1))-done\n");
    const std::string line(1023, 'x');
    for (int i = 0; i < 64; ++i) write(id, line + "\n");  // 64 KiB, far over the queue's room
    write(id, "\x04");                                    // end of input for wc
    { std::ofstream open(gate); }
    std::string out = readUntilText(id, "wc-2-done");
    EXPECT_NE(out.find("65536"), std::string::npos) << out.substr(0, 200);
    ASSERT_TRUE(call("kill_pty", {{"id", id}}).ok());
    fs::remove(gate);
}

TEST_F(PtyCommandsTest, StartsInHomeAndReportsTheResolvedWorkingDirectory) {
    fs::path root = fs::canonical(fs::temp_directory_path()) / ("tvr-pty-cwd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home" / "real dir");
    fs::create_directory_symlink(root / "home" / "real dir", root / "link");
    ScopedEnv home("HOME", (root / "home").string());

    std::uint32_t id = spawn();
    auto cwd = call("get_pty_cwd", {{"id", id}});
    ASSERT_TRUE(cwd.ok()) << cwd.error();
    EXPECT_EQ(cwd.value(), (root / "home").string());

    write(id, "cd '" + (root / "link").string() + "' && echo moved-$((1+1))\n");
    readUntilText(id, "moved-2");
    cwd = call("get_pty_cwd", {{"id", id}});
    ASSERT_TRUE(cwd.ok()) << cwd.error();
    EXPECT_EQ(cwd.value(), (root / "home" / "real dir").string());
    fs::remove_all(root);
}

// A character split between two reads of the terminal arrives whole; bytes
// that never complete one become a replacement character when output ends.
TEST_F(PtyCommandsTest, CharactersSplitBetweenReadsArriveWhole) {
    std::uint32_t id = spawn();
    // The pause puts the lead byte of € (E2 82 AC) and its continuation bytes in separate reads.
    write(id, "stty -echo; printf 'A\\342'; sleep 0.5; printf '\\202\\254B\\n'\n");
    EXPECT_NE(readUntilText(id, "B\r\n").find("A\xE2\x82\xAC" "B"), std::string::npos);

    // 400 KB of é in 4096-byte reads: many reads end inside a character.
    constexpr std::size_t kCount = 200000;
    write(id, "head -c " + std::to_string(kCount) + " /dev/zero | tr '\\0' '\\351' | iconv -f latin1 -t utf-8; echo; "
              "printf 'Z\\342\\202'; exit\n");
    Json last;
    std::string output = readUntil(id, [](const std::string&) { return false; }, &last);
    EXPECT_EQ(last["running"], false);
    std::size_t accents = 0;
    for (std::size_t at = output.find("\xC3\xA9"); at != std::string::npos; at = output.find("\xC3\xA9", at + 2)) ++accents;
    EXPECT_EQ(accents, kCount);
    EXPECT_EQ(output.find(R), output.rfind("Z" + R) + 1) << "one replacement, for the unfinished tail only";
}

TEST_F(PtyCommandsTest, ExitedShellKeepsItsStatusUntilKilled) {
    std::uint32_t id = spawn();
    write(id, "echo last-$((2+3)); exit 3\n");
    Json last;
    // Like the page: stop at the first read that reports the end.
    std::string output = readUntil(id, [](const std::string&) { return false; }, &last);
    EXPECT_NE(output.find("last-5"), std::string::npos) << output;
    EXPECT_EQ(last["running"], false);
    EXPECT_EQ(last["statusMessage"], "Exited with code 3");
    for (int i = 0; i < 2; ++i) {
        auto again = call("read_pty", {{"id", id}});
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(again.value(), (Json{{"output", ""}, {"running", false}, {"statusMessage", "Exited with code 3"}}));
    }
    EXPECT_TRUE(call("kill_pty", {{"id", id}}).ok());  // ended: no signal, success
    EXPECT_TRUE(call("kill_pty", {{"id", id}}).ok());  // gone: nothing to do
    EXPECT_EQ(call("read_pty", {{"id", id}}).error(), "PTY session " + std::to_string(id) + " not found");
}

TEST_F(PtyCommandsTest, ShellEndsAreDescribed) {
    const std::pair<const char*, std::string> cases[] = {
        {"exit\n", "Success"},
        {"kill -9 $$\n", std::string("Terminated by ") + ::strsignal(SIGKILL)},
    };
    for (const auto& [input, status] : cases) {
        std::uint32_t id = spawn();
        write(id, input);
        Json last;
        readUntil(id, [](const std::string&) { return false; }, &last);
        EXPECT_EQ(last["statusMessage"], status) << input;
        ASSERT_TRUE(call("kill_pty", {{"id", id}}).ok());
    }
}

TEST_F(PtyCommandsTest, ShellIgnoringHangupIsKilledBySequence) {
    std::uint32_t id = spawn();
    write(id, "trap '' HUP\n");
    pid_t pid = shellPid(id);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(call("kill_pty", {{"id", id}}).ok());
    // The kill ended it; the host collects it in the background.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_NE(::kill(pid, 0), 0) << "shell " << pid << " survived kill_pty";
}

TEST_F(PtyCommandsTest, EndingAllSessionsForgetsThemAndEndsEveryShell) {
    std::uint32_t quiet = spawn(), stubborn = spawn();
    write(stubborn, "trap '' HUP\n");
    const pid_t pids[] = {shellPid(quiet), shellPid(stubborn)};
    ASSERT_GT(pids[0], 0);
    ASSERT_GT(pids[1], 0);
    endAllPtySessions(ptys);
    for (std::uint32_t id : {quiet, stubborn})
        EXPECT_EQ(call("read_pty", {{"id", id}}).error(), "PTY session " + std::to_string(id) + " not found");
    auto deadline = std::chrono::steady_clock::now() + 10s;
    for (pid_t pid : pids) {
        while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
        EXPECT_NE(::kill(pid, 0), 0) << "shell " << pid << " outlived its session";
    }
    endAllPtySessions(ptys);  // none left: nothing to do
}

TEST_F(PtyCommandsTest, UndrainedOutputWaitsWithinTheBoundAndNothingIsLost) {
    std::uint32_t id = spawn();
    constexpr std::size_t kPrinted = 3 * PtyOutputBuffer::kDefaultLimit;
    write(id, "stty -echo; head -c " + std::to_string(kPrinted) + " /dev/zero | tr '\\0' '\\161'; echo; echo done-$((1+1))\n");
    std::this_thread::sleep_for(1s);  // nobody reads meanwhile
    {
        std::lock_guard lock(ptys.mutex);
        // At most one 4096-byte chunk (each byte possibly a 3-byte U+FFFD) past the bound.
        EXPECT_LE(ptys.sessions.at(id)->output->pendingBytes(), PtyOutputBuffer::kDefaultLimit + 3 * 4096);
    }
    std::string output = readUntilText(id, "done-2");
    EXPECT_EQ(std::count(output.begin(), output.end(), 'q'), static_cast<std::ptrdiff_t>(kPrinted));
}

// A shell that fills the buffer and exits while nobody reads: the reader is
// held back with the shell's last chunks, and the read that reports the end
// must still carry them (the page reads no further).
TEST_F(PtyCommandsTest, ReadThatReportsTheEndCarriesOutputHeldBackByAFullBuffer) {
    std::uint32_t id = spawn();
    constexpr std::size_t kPrinted = PtyOutputBuffer::kDefaultLimit + 8 * 1024;
    write(id, "stty -echo; head -c " + std::to_string(kPrinted) + " /dev/zero | tr '\\0' '\\161'; exit 0\n");
    pid_t pid = -1;
    {
        std::lock_guard lock(ptys.mutex);
        pid = ptys.sessions.at(id)->shellPid;
    }
    // Nobody reads until the shell has ended (a zombie until read_pty collects it).
    auto deadline = std::chrono::steady_clock::now() + 10s;
    auto ended = [pid] {
        std::string text = tvr::test::readProcStat("/proc/" + std::to_string(pid) + "/stat");
        auto close = text.rfind(')');
        return close != std::string::npos && text.compare(close + 2, 1, "Z") == 0;
    };
    while (!ended() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(ended());

    Json last;
    std::string output = readUntil(id, [](const std::string&) { return false; }, &last);
    EXPECT_EQ(last["running"], false);
    EXPECT_EQ(std::count(output.begin(), output.end(), 'q'), static_cast<std::ptrdiff_t>(kPrinted));
}

TEST(PtyOutputBuffer, AppendWaitsForATakeOnceFullAndAbandonReleasesIt) {
    PtyOutputBuffer buffer(4);
    buffer.append("abcd");
    auto second = std::async(std::launch::async, [&] { buffer.append("ef"); });
    EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout);  // held back while full
    EXPECT_EQ(buffer.take(), "abcd");
    second.get();
    EXPECT_EQ(buffer.take(), "ef");

    buffer.append("1234");
    auto third = std::async(std::launch::async, [&] { buffer.append("5"); });
    buffer.abandon();
    third.get();  // released, text dropped
    EXPECT_EQ(buffer.take(), "");
}

TEST_F(PtyCommandsTest, UnknownIdsSucceedForFireAndForgetCommandsOnly) {
    EXPECT_EQ(call("write_pty", {{"id", 77}, {"data", "x"}}).value(), nullptr);
    EXPECT_EQ(call("resize_pty", {{"id", 77}, {"cols", 10}, {"rows", 10}}).value(), nullptr);
    EXPECT_EQ(call("kill_pty", {{"id", 77}}).value(), nullptr);
    EXPECT_EQ(call("read_pty", {{"id", 77}}).error(), "PTY session 77 not found");
    EXPECT_EQ(call("get_pty_cwd", {{"id", 77}}).error(), "PTY session 77 not found");
}

}  // namespace
}  // namespace tvr
