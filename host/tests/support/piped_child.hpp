/*
 * Starts a program with three pipes and keeps the parent's ends, so a test can talk to it line by
 * line. Input goes out through write and ends with closeInput, which a child that reads to the end
 * of its input needs before it can finish. Both output streams share one line reader, each with
 * its own buffer for bytes read past a line. The process is reaped once, either by wait or by the
 * destructor, and pid_ is -1 from then on.
 */
#pragma once
// A child process for tests, with its standard input, output and error on
// pipes, and line reads that give up after a deadline instead of hanging.

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tvr::test_support {

class PipedChild {
public:
    // `environment` replaces the child's environment when given.
    PipedChild(std::vector<std::string> argv, std::optional<std::vector<std::string>> environment = std::nullopt) {
        // Close-on-exec keeps the child from inheriting the original descriptors; if it held the
        // write end of its own input, it would never see that input end. The copies made by dup2
        // below do not carry the flag.
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // These arrays only point into the strings of argv and environment, which live until the
        // constructor returns; both need a closing null pointer.
        std::vector<char*> args, env;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (environment) {
            for (auto& e : *environment) env.push_back(e.data());
            env.push_back(nullptr);
        }
        if (::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environment ? env.data() : environ) != 0)
            pid_ = -1;
        // The child's ends are closed in the parent too, since a write end left open here would
        // keep the output from ever ending after the child exits.
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        stderr_ = err[0];
    }
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;
    // A child already reaped by wait is skipped, so the signal cannot hit an unrelated process
    // that got the same id. Waiting after the kill leaves no zombie.
    ~PipedChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {stdin_, stdout_, stderr_})
            if (fd >= 0) ::close(fd);
    }

    // Also false once wait has reaped the child.
    bool started() const { return pid_ > 0; }

    void write(const std::string& text) {
        // A pipe may take only part of the text, so the loop goes on from what was written; on an
        // error the rest is dropped without notice.
        for (std::size_t done = 0; done < text.size();) {
            ssize_t n = ::write(stdin_, text.data() + done, text.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    void closeInput() {
        ::close(stdin_);
        stdin_ = -1;
    }

    // The next line of standard output (or error), without its line feed;
    // nothing when the stream ends or the deadline passes first.
    std::optional<std::string> readLine(std::chrono::milliseconds within = std::chrono::seconds(10)) {
        return readLineFrom(stdout_, outBuffer_, within);
    }
    std::optional<std::string> readErrorLine(std::chrono::milliseconds within = std::chrono::seconds(10)) {
        return readLineFrom(stderr_, errBuffer_, within);
    }

    // Waits for the child to end; its exit status, or -1.
    int wait() {
        // There is no deadline here, and a second call returns -1, as does a child ended by a
        // signal.
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static std::optional<std::string> readLineFrom(int fd, std::string& buffer, std::chrono::milliseconds within) {
        auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            // The buffer is searched before the clock is checked, so a line that has already
            // arrived is returned even when no time is left.
            auto newline = buffer.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffer.substr(0, newline);
                buffer.erase(0, newline + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{fd, POLLIN, 0};
            // A timeout and an interrupted poll both go back to the top, where the deadline
            // decides.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            ssize_t n = ::read(fd, chunk, sizeof chunk);
            // Text after the last line feed stays in the buffer and is not returned as a line.
            if (n <= 0) return std::nullopt;
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int stdin_ = -1, stdout_ = -1, stderr_ = -1;
    std::string outBuffer_, errBuffer_;
};

}  // namespace tvr::test_support
