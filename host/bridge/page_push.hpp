#pragma once
// Bytes the host pushes to the page outside the command bridge's JSON: the
// page receives each delivery as a byte array of its own script engine, so
// program output is neither escaped, nor converted to text, nor parsed on the
// way. A window shell offers it when its web view can (see shell/shell.hpp).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tvr {

class PagePush {
public:
    virtual ~PagePush() = default;
    // Thread-safe: runs `work` soon on the main thread; dropped once the
    // window's loop has ended.
    virtual void post(std::function<void()> work) = 0;
    // Main thread: hands the page `bytes` of stream `stream`, and after them,
    // when `end` is set, the stream's end with that status text (empty when
    // none is known). Deliveries of one stream arrive in order. False when no
    // page of the app is there to take them.
    virtual bool deliver(std::uint32_t stream, std::string_view bytes, const std::optional<std::string>& end) = 0;
    // Main thread: the page has taken in `count` more bytes of `stream`.
    virtual void acknowledged(std::uint32_t /*stream*/, std::size_t /*count*/) {}
    // Main thread: nothing more will be delivered on `stream`.
    virtual void closed(std::uint32_t /*stream*/) {}
};

}  // namespace tvr
