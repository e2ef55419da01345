#pragma once
// The registry of terminal sessions, keyed by session id, behind one mutex.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "bridge/page_push.hpp"

namespace tvr {

struct PtySession;

struct PtyMap {
    std::mutex mutex;
    std::unordered_map<std::uint32_t, std::shared_ptr<PtySession>> sessions;
    // Session ids: 1, 2, 3, … in spawn order, never reused until wrap-around.
    // There is one registry per host, so this is the host-wide counter.
    std::atomic<std::uint32_t> nextId{1};
    // Where pushed output goes: the window's page, when the window shell
    // offers pushing (stream_pty fails without). Set once, before the first
    // command.
    std::shared_ptr<PagePush> push;
};

}  // namespace tvr
