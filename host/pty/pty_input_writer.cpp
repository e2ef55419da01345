/*
 * Passes input to the terminal through a buffer that queue fills and a detached thread empties.
 * One mutex guards the buffer, the stop flag and the last unreported write error.
 */
#include "pty/pty_input_writer.hpp"

#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <utility>

#include "sys/fd_io.hpp"
#include "sys/system_error_text.hpp"

namespace tvr {

Result<std::shared_ptr<PtyInputWriter>> PtyInputWriter::start(int masterFd) {
    int copy = ::fcntl(masterFd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return fail(systemErrorText(errno));
    auto writer = std::make_shared<PtyInputWriter>(UniqueFd(copy));
    try {
        // The captured pointer keeps the writer alive until run returns, which happens only after
        // stop.
        std::thread([writer] { writer->run(); }).detach();
    } catch (const std::system_error& error) {
        return fail(error.what());
    }
    return writer;
}

std::optional<std::string> PtyInputWriter::queue(std::string_view data) {
    std::lock_guard lock(mutex_);
    if (!data.empty()) {
        pending_.append(data);
        wake_.notify_one();
    }
    return std::exchange(error_, std::nullopt);
}

void PtyInputWriter::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    pending_.clear();
    wake_.notify_one();
}

void PtyInputWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopped_ || !pending_.empty(); });
        if (stopped_) return;
        // Taking the whole buffer keeps input in order and lets queue go on filling a new one
        // during the blocking write. A batch already taken is not dropped by stop.
        std::string batch = std::exchange(pending_, {});
        lock.unlock();
        auto written = writeAll(fd_.get(), batch);
        lock.lock();
        if (!written && !error_) error_ = written.error();
    }
}

}  // namespace tvr
