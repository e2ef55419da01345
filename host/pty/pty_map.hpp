#pragma once
// The registry of terminal sessions, keyed by session id, behind one mutex.

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tvr {

struct PtySession;

struct PtyMap {
    std::mutex mutex;
    std::unordered_map<std::uint32_t, std::shared_ptr<PtySession>> sessions;
};

}  // namespace tvr
