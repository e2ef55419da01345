#pragma once
// The registry of terminal sessions, keyed by session id, behind one mutex.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tvr {

struct PtySession;

struct PtyMap {
    std::mutex mutex;
    std::unordered_map<std::uint32_t, std::shared_ptr<PtySession>> sessions;
    // Session ids: 1, 2, 3, … in spawn order, never reused until wrap-around.
    // There is one registry per host, so this is the host-wide counter.
    std::atomic<std::uint32_t> nextId{1};
};

}  // namespace tvr
