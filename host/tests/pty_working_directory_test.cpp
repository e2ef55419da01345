// Where a terminal session's shell is: read from the process table off the
// window's thread, with lsof only where there is no process table.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

#include "bridge/json_text.hpp"
#include "support/piped_child.hpp"
#include "sys/process_working_directory.hpp"

namespace tvr {
namespace {

using namespace std::chrono_literals;
using test_support::PipedChild;
namespace fs = std::filesystem;

// A folder of stand-in programs named lsof, put first on PATH.
class FakeLsof {
public:
    explicit FakeLsof(const std::string& body)
        : dir_(fs::temp_directory_path() / ("tvr-fake-lsof-" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "lsof") << "#!/bin/sh\n" << body << "\n";
        fs::permissions(dir_ / "lsof", fs::perms::owner_all);
        if (const char* path = std::getenv("PATH")) oldPath_ = path;
        ::setenv("PATH", path().c_str(), 1);
    }
    ~FakeLsof() {
        ::setenv("PATH", oldPath_.c_str(), 1);
        fs::remove_all(dir_);
    }
    std::string path() const { return dir_.string() + ":" + oldPath_; }
    fs::path dir() const { return dir_; }

private:
    fs::path dir_;
    std::string oldPath_ = "/usr/bin:/bin";
};

TEST(ProcessWorkingDirectory, ComesFromTheProcessTableAndEndsWithTheProcess) {
    FakeLsof never("sleep 300");  // the table is there, so lsof is never asked
    auto own = processWorkingDirectory(::getpid());
    ASSERT_TRUE(own.ok()) << own.error();
    EXPECT_EQ(own.value(), fs::current_path().string());

    pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    EXPECT_EQ(processWorkingDirectory(ended).error(), "Could not determine CWD");
}

// Without a process table (here: a table folder that does not exist) the
// answer is lsof's, and a stuck lsof is given up after its time limit.
TEST(ProcessWorkingDirectory, FallsBackToLsofWithinItsTimeLimit) {
    const std::string noTable = "/nonexistent/proc";
    struct Case {
        std::string lsof;
        bool ok;
        std::string text;
    };
    const Case cases[] = {
        {R"(printf 'p%s\nfcwd\nn/srv/course dir\r\n' "$3")", true, "/srv/course dir"},
        {"printf 'p1\\nfcwd\\n'", false, "Could not determine CWD"},
        {"exec sleep 300", false, "lsof failed: timed out after 300 ms"},
    };
    for (const auto& c : cases) {
        FakeLsof lsof(c.lsof);
        auto cwd = processWorkingDirectory(::getpid(), noTable, 300ms);
        ASSERT_EQ(cwd.ok(), c.ok) << c.lsof << ": " << (cwd.ok() ? cwd.value() : cwd.error());
        EXPECT_EQ(cwd.ok() ? cwd.value() : cwd.error(), c.text);
    }
    {
        FakeLsof lsof("exit 0");
        ::setenv("PATH", "/nonexistent", 1);
        EXPECT_EQ(processWorkingDirectory(::getpid(), noTable, 300ms).error(), "lsof failed: No such file or directory");
    }
}

// The window's thread stays free while get_pty_cwd works: with an lsof on
// PATH that never ends, the shell's folder still comes back, and a command
// sent after it is answered meanwhile.
TEST(GetPtyCwdCommand, LeavesTheCommandThreadFreeAndNeverWaitsForLsof) {
    FakeLsof stuck("exec sleep 300");
    fs::path home = fs::canonical(fs::temp_directory_path()) / ("tvr-cwd-home-" + std::to_string(::getpid()));
    fs::create_directories(home);
    PipedChild commands({TVR_COMMANDS_BIN}, std::vector<std::string>{"PATH=" + stuck.path(), "HOME=" + home.string(),
                                                                     "SHELL=/bin/sh"});
    ASSERT_TRUE(commands.started());
    commands.write(R"({"id":1,"cmd":"spawn_pty","args":{"cols":80,"rows":24}})" "\n");
    auto spawned = commands.readLine();
    ASSERT_TRUE(spawned) << "no answer to spawn_pty";
    ASSERT_EQ(Json::parse(*spawned)["ok"], 1) << *spawned;

    auto sent = std::chrono::steady_clock::now();
    commands.write(R"({"id":2,"cmd":"get_pty_cwd","args":{"id":1}})" "\n"
                   R"({"id":3,"cmd":"is_process_running","args":{"pid":1}})" "\n");
    std::map<int, Json> answers;
    std::map<int, double> afterMs;
    while (answers.size() < 2) {
        auto line = commands.readLine(20s);
        ASSERT_TRUE(line) << "answered so far: " << answers.size();
        Json answer = Json::parse(*line);
        int id = answer["id"];
        answers[id] = answer;
        afterMs[id] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
    }
    EXPECT_EQ(answers[2]["ok"], home.string()) << answers[2].dump();
    EXPECT_EQ(answers[3]["ok"], false);
    std::printf("get_pty_cwd answered after %.1f ms, is_process_running after %.1f ms\n", afterMs[2], afterMs[3]);
    commands.write(R"({"id":4,"cmd":"kill_pty","args":{"id":1}})" "\n");
    commands.closeInput();
    EXPECT_EQ(commands.wait(), 0);
    fs::remove_all(home);
}

}  // namespace
}  // namespace tvr
