/*
 * Keeps a byte ring in one memfd, with a writing side and a read-only view. The writer tracks only
 * next_ and held_: write() advances both, while release() lowers held_ from the oldest end. A
 * reader needs the offset and length of each write, and copy() wraps at the end of the mapping
 * just as write() does.
 */
#include "shell/gtk/page_byte_ring.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tvr::gtk {

std::unique_ptr<PageByteRing> PageByteRing::create(std::size_t capacity) {
    auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages, at least one: with 4096-byte pages, 5000 becomes 8192 and 0
    // becomes 4096.
    capacity = std::max<std::size_t>((capacity + page - 1) / page * page, page);
    int fd = memfd_create("tvr-page-ring", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return nullptr;
    // The size must be set before the seals, which forbid changing it afterwards.
    if (ftruncate(fd, static_cast<off_t>(capacity)) != 0 ||
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        close(fd);
        return nullptr;
    }
    void* data = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<PageByteRing>(new PageByteRing(fd, static_cast<unsigned char*>(data), capacity));
}

PageByteRing::~PageByteRing() {
    munmap(data_, capacity_);
    close(fd_);
}

int PageByteRing::readOnlyDescriptor() const {
    // Opening through /proc gives a new open file with its own read-only mode; a duplicate would
    // keep the write access of fd_.
    std::string path = "/proc/self/fd/" + std::to_string(fd_);
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

std::optional<std::size_t> PageByteRing::write(std::string_view bytes) {
    // held_ never exceeds capacity_, so the subtraction cannot wrap.
    if (bytes.size() > capacity_ - held_) return std::nullopt;
    std::size_t start = next_;
    if (bytes.empty()) return start;
    // With capacity 8192 and next_ 8000, 500 bytes split into 192 at the end and 308 at the start,
    // and next_ becomes 308.
    std::size_t first = std::min(bytes.size(), capacity_ - start);
    std::memcpy(data_ + start, bytes.data(), first);
    std::memcpy(data_, bytes.data() + first, bytes.size() - first);
    next_ = (start + bytes.size()) % capacity_;
    held_ += bytes.size();
    // The sum is taken before wrapping, so a write that runs past the end counts too.
    if (start + bytes.size() > kKeptBytes) filledPastKept_ = true;
    return start;
}

void PageByteRing::release(std::size_t count) {
    held_ -= std::min(count, held_);
    if (held_ == 0) next_ = 0;
}

void PageByteRing::trim() {
    if (!trimmable()) return;
    // Punching a hole keeps the file size, so the mappings stay valid and the freed range reads as
    // zeros.
    if (capacity_ > kKeptBytes)  // a failure only leaves the pages where they are
        fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(kKeptBytes),
                  static_cast<off_t>(capacity_ - kKeptBytes));
    filledPastKept_ = false;
}

std::unique_ptr<PageByteRingView> PageByteRingView::map(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || status.st_size <= 0) return nullptr;
    auto capacity = static_cast<std::size_t>(status.st_size);
    // The mapping stays after `fd` is closed.
    void* data = mmap(nullptr, capacity, PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) return nullptr;
    return std::unique_ptr<PageByteRingView>(new PageByteRingView(static_cast<const unsigned char*>(data), capacity));
}

PageByteRingView::~PageByteRingView() { munmap(const_cast<unsigned char*>(data_), capacity_); }

bool PageByteRingView::copy(std::size_t offset, std::size_t length, unsigned char* out) const {
    // A range running past the end is accepted, as it continues at the start; only its length is
    // held to the capacity.
    if (offset >= capacity_ || length > capacity_) return false;
    if (length == 0) return true;
    std::size_t first = std::min(length, capacity_ - offset);
    std::memcpy(out, data_ + offset, first);
    std::memcpy(out + first, data_, length - first);
    return true;
}

}  // namespace tvr::gtk
