// Terminal output pushed as bytes (stream_pty, ack_pty), with real shells. The
// window is played by a page that records what it is handed and a queue of
// main-thread work that the test runs as the window's loop would.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "bridge/command_table.hpp"
#include "bridge/page_push.hpp"
#include "pty/pty_commands.hpp"
#include "pty/pty_session.hpp"

namespace tvr {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class RecordingPage : public PagePush {
public:
    struct Stream {
        std::string bytes;
        std::size_t deliveries = 0;
        std::optional<std::string> end;
        bool afterEnd = false;  // something came after the end
    };

    void post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(work));
        posted_.notify_all();
    }
    bool deliver(std::uint32_t stream, std::string_view bytes, const std::optional<std::string>& end) override {
        Stream& s = streams[stream];
        if (s.end) s.afterEnd = true;
        s.bytes.append(bytes);
        ++s.deliveries;
        if (end) s.end = end;
        return true;
    }

    // Runs main-thread work as it comes until `done` holds (checked after
    // each job) or `limit` has passed; answers whether it holds.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                // Checked again now and then: `done` may hold without any work.
                if (!posted_.wait_for(lock, 10ms, [this] { return !jobs_.empty(); })) {
                    if (std::chrono::steady_clock::now() > deadline) return done();
                    continue;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
        return true;
    }

    // Runs the main-thread work queued by now, without waiting for more.
    void runQueued() {
        std::deque<std::function<void()>> jobs;
        {
            std::lock_guard lock(mutex_);
            jobs.swap(jobs_);
        }
        for (auto& job : jobs) job();
    }

    std::map<std::uint32_t, Stream> streams;

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
};

class PtyStreamTest : public ::testing::Test {
protected:
    PtyStreamTest() {
        if (const char* shell = std::getenv("SHELL")) savedShell_ = shell;
        ::setenv("SHELL", "/bin/sh", 1);  // a small, quiet shell
        ptys.push = page;
        registerPtyCommands(table, ptys);
    }
    ~PtyStreamTest() override {
        for (auto& [id, session] : std::vector(ptys.sessions.begin(), ptys.sessions.end()))
            (void)call("kill_pty", {{"id", id}});
        savedShell_ ? ::setenv("SHELL", savedShell_->c_str(), 1) : ::unsetenv("SHELL");
    }

    CommandResult call(const std::string& name, const Json& args) {
        std::optional<CommandResult> answer;
        table.dispatch(name, args, [&](CommandResult r) { answer.emplace(std::move(r)); });
        return std::move(*answer);
    }
    std::uint32_t spawnPushed() {
        auto id = call("spawn_pty", {{"cols", 80}, {"rows", 24}});
        EXPECT_TRUE(id.ok()) << id.error();
        std::uint32_t value = id.ok() ? id.value().get<std::uint32_t>() : 0;
        auto streamed = call("stream_pty", {{"id", value}});
        EXPECT_TRUE(streamed.ok()) << streamed.error();
        return value;
    }
    void write(std::uint32_t id, const std::string& data) {
        ASSERT_TRUE(call("write_pty", {{"id", id}, {"data", data}}).ok());
    }
    // Acknowledges, as the page does once its widget has parsed them, every
    // byte delivered so far that it has not acknowledged yet.
    void acknowledgeAll(std::uint32_t id, std::size_t& acknowledged) {
        std::size_t delivered = page->streams[id].bytes.size();
        if (delivered > acknowledged) (void)call("ack_pty", {{"id", id}, {"bytes", delivered - acknowledged}});
        acknowledged = delivered;
    }
    // Runs the loop, acknowledging as it goes, until the stream has ended.
    void runToEnd(std::uint32_t id) {
        std::size_t acknowledged = 0;
        EXPECT_TRUE(page->runUntil([&] {
            acknowledgeAll(id, acknowledged);
            return page->streams[id].end.has_value();
        }));
    }
    std::size_t held(std::uint32_t id) {
        std::lock_guard lock(ptys.mutex);
        return ptys.sessions.at(id)->output->pendingBytes();
    }
    std::size_t heldLines(std::uint32_t id) {
        std::lock_guard lock(ptys.mutex);
        return ptys.sessions.at(id)->output->pendingLines();
    }

    std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
    PtyMap ptys;
    CommandTable table;

private:
    std::optional<std::string> savedShell_;
};

TEST_F(PtyStreamTest, EveryByteArrivesUnchangedThenTheEndWithTheShellsStatus) {
    // Every byte value (NUL, lone continuation bytes, bytes never valid in
    // UTF-8) and characters cut at every offset: 300 KB from a fixed sequence.
    std::string content;
    for (std::uint32_t x = 1; content.size() < 300000; x = x * 1103515245u + 12345u) {
        content += static_cast<char>(x >> 23);
        if (content.size() % 1000 == 0) content += "\xE2\x82\xAC\xF0\x9F\x98\x80";
    }
    fs::path file = fs::temp_directory_path() / ("tvr-stream-" + std::to_string(::getpid()));
    std::ofstream(file, std::ios::binary) << content;

    std::uint32_t id = spawnPushed();
    // Raw: the terminal passes output through as it is (no CR before LF).
    write(id, "stty raw -echo; cat '" + file.string() + "'; exit 3\n");
    runToEnd(id);
    fs::remove(file);

    const auto& stream = page->streams[id];
    EXPECT_NE(stream.bytes.find(content), std::string::npos) << "the file's bytes, in one piece";
    EXPECT_EQ(stream.end, "Exited with code 3");
    EXPECT_FALSE(stream.afterEnd);
    EXPECT_LT(stream.deliveries, content.size() / 4096) << "deliveries gather several reads";
}

TEST_F(PtyStreamTest, UnacknowledgedOutputHoldsTheShellBackAndNothingIsLost) {
    // The bound in bytes (one long line) and in lines (empty lines, the most
    // lines a byte count can hold).
    constexpr std::size_t kLimit = PtyOutputBuffer::kDefaultLimit, kLines = PtyOutputBuffer::kPushWindowLines;
    const struct {
        char byte;
        std::size_t printed;
        std::function<bool(std::size_t bytes, std::size_t lines)> full;
    } cases[] = {
        {'q', 3 * kLimit, [](std::size_t bytes, std::size_t) { return bytes >= kLimit; }},
        {'\n', 8 * kLines, [](std::size_t, std::size_t lines) { return lines >= kLines; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        std::uint32_t id = spawnPushed();
        // The output follows a mark (split in the command line its echo shows).
        write(id, "stty raw -echo; printf 'ST''ART'; head -c " + std::to_string(c.printed) + " /dev/zero | tr '\\0' '\\" +
                      std::to_string(c.byte / 64) + std::to_string(c.byte / 8 % 8) + std::to_string(c.byte % 8) + "'; exit\n");
        // Nothing is acknowledged: the host stops once a window's worth is out.
        ASSERT_TRUE(page->runUntil([&] { return c.full(held(id), heldLines(id)); }));
        page->runQueued();  // whatever is on its way
        const std::string& bytes = page->streams[id].bytes;
        EXPECT_LE(held(id), kLimit + 4096) << "host memory: held bytes";
        EXPECT_LE(heldLines(id), kLines + 4096) << "held lines";
        EXPECT_LE(bytes.size(), kLimit + 4096) << "bytes the page holds";
        EXPECT_LE(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')), kLines + 4096)
            << "lines the page holds";

        runToEnd(id);
        std::size_t start = bytes.find("START");
        ASSERT_NE(start, std::string::npos);
        EXPECT_EQ(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end(), c.byte),
                  static_cast<std::ptrdiff_t>(c.printed));
        EXPECT_EQ(page->streams[id].end, "Success");
    }
}

TEST_F(PtyStreamTest, KillWhileOutputIsQueuedEndsTheSessionAndDeliversNothingMore) {
    std::uint32_t id = spawnPushed();
    pid_t shell = 0;
    {
        std::lock_guard lock(ptys.mutex);
        shell = ptys.sessions.at(id)->shellPid;
    }
    write(id, "stty raw -echo; yes\n");
    ASSERT_TRUE(page->runUntil([&] { return heldLines(id) >= PtyOutputBuffer::kPushWindowLines; }));
    std::size_t before = page->streams[id].bytes.size();
    ASSERT_TRUE(call("kill_pty", {{"id", id}}).ok());
    page->runQueued();  // wake-ups still queued find no session
    EXPECT_EQ(page->streams[id].bytes.size(), before);
    EXPECT_EQ(call("ack_pty", {{"id", id}, {"bytes", 1}}).value(), nullptr);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (::kill(shell, 0) == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_NE(::kill(shell, 0), 0) << "shell " << shell << " outlived its session";
}

TEST_F(PtyStreamTest, ASessionIsEitherPushedOrPolled) {
    auto spawn = [&] { return call("spawn_pty", {{"cols", 80}, {"rows", 24}}).value().get<std::uint32_t>(); };
    std::uint32_t pushed = spawnPushed(), polled = spawn();
    ASSERT_TRUE(call("read_pty", {{"id", polled}}).ok());
    const std::pair<CommandResult, std::string> cases[] = {
        {call("read_pty", {{"id", pushed}}), "PTY session " + std::to_string(pushed) + " is pushed"},
        {call("stream_pty", {{"id", polled}}), "PTY session " + std::to_string(polled) + " is read by read_pty"},
        {call("stream_pty", {{"id", 999}}), "PTY session 999 not found"},
    };
    for (const auto& [answer, error] : cases) EXPECT_EQ(answer.ok() ? "" : answer.error(), error);
    EXPECT_TRUE(call("stream_pty", {{"id", pushed}}).ok()) << "asking again changes nothing";

    ptys.push = nullptr;  // a window that cannot push: the page polls instead
    std::uint32_t plain = spawn();
    EXPECT_EQ(call("stream_pty", {{"id", plain}}).error(), "Terminal output cannot be pushed in this window");
    EXPECT_TRUE(call("read_pty", {{"id", plain}}).ok());
}

}  // namespace
}  // namespace tvr
