#include "bridge/large_buffer.hpp"

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <utility>

namespace tvr {
namespace {

constexpr std::size_t kHugePageThreshold = 4 * 1024 * 1024;
constexpr std::uintptr_t kPageSize = 4096;

// A hint only: where the system has no huge pages to give, nothing changes.
void adviseHugePages(char* start, std::size_t length) {
    auto first = (reinterpret_cast<std::uintptr_t>(start) + kPageSize - 1) & ~(kPageSize - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(start) + length) & ~(kPageSize - 1);
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace

void reserveMore(std::string& buffer, std::size_t extra) {
    std::size_t needed = buffer.size() + extra;
    if (needed <= buffer.capacity()) return;
    if (needed < kHugePageThreshold) {
        buffer.reserve(std::max(needed, buffer.capacity() * 2));
        return;
    }
    // Only the pages written to are backed by memory, so a large buffer grows
    // fourfold: fewer copies, each of which touches fresh pages.
    std::size_t capacity = std::max(needed, buffer.capacity() * 4);
    // Advised before anything touches it, the copy included.
    std::string grown;
    grown.reserve(capacity);
    adviseHugePages(grown.data(), grown.capacity() + 1);
    grown.append(buffer);
    buffer = std::move(grown);
}

}  // namespace tvr
