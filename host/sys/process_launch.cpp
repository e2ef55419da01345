#include "sys/process_launch.hpp"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "sys/fd_io.hpp"
#include "sys/retry_on_eintr.hpp"
#include "sys/system_error_text.hpp"

namespace tvr {
namespace {

// Where execution of `program` is tried, in order, the way a PATH search does.
std::vector<std::string> executableCandidates(const std::string& program) {
    if (program.empty() || program.find('/') != std::string::npos) return {program};
    const char* pathVariable = std::getenv("PATH");
    std::string searchPath = pathVariable ? pathVariable : "/bin:/usr/bin";
    std::vector<std::string> candidates;
    std::size_t start = 0;
    while (true) {
        std::size_t end = searchPath.find(':', start);
        std::string dir = searchPath.substr(start, end == std::string::npos ? std::string::npos : end - start);
        candidates.push_back((dir.empty() ? std::string(".") : dir) + "/" + program);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return candidates;
}

// Errors after which a PATH search goes on to the next directory.
bool searchContinuesAfter(int error) {
    return error == ENOENT || error == ENOTDIR || error == EACCES || error == ESTALE ||
           error == ENODEV || error == ETIMEDOUT || error == ELOOP || error == ENAMETOOLONG;
}

// Moves a descriptor that sits on a standard stream's number out of the way,
// so the dup2 calls below cannot overwrite a source before it is used.
int awayFromStandardStreams(int fd) {
    if (fd < 0 || fd > 2) return fd;
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

void closeAllAbove2Except(int keep, int maxFd) {
    bool closed = keep > 3 ? ::close_range(3, keep - 1, 0) == 0 : true;
    closed = ::close_range(keep + 1, ~0U, 0) == 0 && closed;
    if (closed) return;
    for (int fd = 3; fd < maxFd; ++fd)
        if (fd != keep) ::close(fd);
}

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void becomeProgram(const LaunchRequest& request, const std::vector<std::string>& candidates,
                                char* const* argv, char* const* envp, int errorFd, int maxFd) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    auto report = [errorFd](int error) {
        retryOnEintr([&] { return ::write(errorFd, &error, sizeof error); });
        ::_exit(127);
    };

    int streams[3] = {request.stdinFd, request.stdoutFd, request.stderrFd};
    if (request.terminalFd >= 0) {
        if (::setsid() < 0) report(errno);
        if (::ioctl(request.terminalFd, TIOCSCTTY, 0) < 0) report(errno);
        streams[0] = streams[1] = streams[2] = request.terminalFd;
    }
    errorFd = awayFromStandardStreams(errorFd);
    for (int& fd : streams) fd = awayFromStandardStreams(fd);
    for (int target = 0; target < 3; ++target) {
        if (streams[target] >= 0 && ::dup2(streams[target], target) < 0) report(errno);
    }
    closeAllAbove2Except(errorFd, maxFd);

    if (!request.workingDirectory.empty()) (void)::chdir(request.workingDirectory.c_str());

    int failure = ENOENT;
    bool sawAccessDenied = false;
    for (const auto& path : candidates) {
        ::execve(path.c_str(), argv, envp);
        failure = errno;
        if (failure == EACCES) sawAccessDenied = true;
        if (!searchContinuesAfter(failure)) break;
    }
    if (sawAccessDenied && searchContinuesAfter(failure)) failure = EACCES;
    report(failure);
    ::_exit(127);
}

}  // namespace

Result<pid_t> launchProcess(const LaunchRequest& request) {
    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls are allowed.
    std::vector<std::string> candidates = executableCandidates(request.program);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(request.program.c_str()));
    for (const auto& arg : request.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = childEnvironment(request.kind);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    struct rlimit files {};
    int maxFd = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                    ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20))
                    : 1 << 16;

    auto errorPipe = openPipe();
    if (!errorPipe) return fail(errorPipe.error());

    // Signals stay blocked across fork so no handler of the host runs in the child.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    pid_t pid = ::fork();
    int forkError = errno;
    if (pid == 0) becomeProgram(request, candidates, argv.data(), envp.data(), errorPipe.value().write.get(), maxFd);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) return fail(systemErrorText(forkError));

    errorPipe.value().write.reset();
    int childError = 0;
    ssize_t got = retryOnEintr([&] { return ::read(errorPipe.value().read.get(), &childError, sizeof childError); });
    if (got == static_cast<ssize_t>(sizeof childError)) {
        retryOnEintr([&] { return ::waitpid(pid, nullptr, 0); });
        return fail(systemErrorText(childError));
    }
    return pid;  // zero bytes: the close-on-exec pipe closed at a successful exec
}

Result<std::optional<int>> pollChild(pid_t pid) {
    int status = 0;
    pid_t ended = retryOnEintr([&] { return ::waitpid(pid, &status, WNOHANG); });
    if (ended < 0) return fail(systemErrorText(errno));
    if (ended == 0) return std::optional<int>();
    return std::optional<int>(status);
}

void reapInBackground(pid_t pid) {
    try {
        std::thread([pid] { retryOnEintr([&] { return ::waitpid(pid, nullptr, 0); }); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child stays a zombie until the host exits.
    }
}

}  // namespace tvr
