#pragma once
// A ring of shared memory that carries one pushed stream's bytes from the
// window process to the web process, so a delivery no longer travels inside
// its message: the window copies the bytes into the ring once, sends where
// they lie (page_bytes_message.hpp), and the web process copies them from
// there into the page's array. Made once per stream and handed to the web
// process as a file descriptor; nothing is mapped, faulted or unmapped per
// delivery.
//
// The window never overwrites bytes the page has not acknowledged: the ring
// holds what was written and not yet released, and a write that does not fit
// in the room left is refused (the caller sends those bytes in the message
// instead). The web process copies a delivery out as soon as its message
// arrives, before the page can acknowledge it, so released bytes have been read.
//
// Once nothing is held, writing starts again at the start, so a terminal's
// small deliveries (typing, a prompt) keep using the same few pages; the pages
// past kKeptBytes that a flood filled can be given back to the system once it
// is over (`trim`). Giving them back whenever the ring empties would fault them
// in again and again during the flood.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace tvr::gtk {

class PageByteRing {
public:
    static constexpr std::size_t kKeptBytes = 64 * 1024;

    // A ring of at least `capacity` bytes (whole pages), or null when the
    // system gives none.
    static std::unique_ptr<PageByteRing> create(std::size_t capacity);
    ~PageByteRing();
    PageByteRing(const PageByteRing&) = delete;
    PageByteRing& operator=(const PageByteRing&) = delete;

    std::size_t capacity() const { return capacity_; }
    std::size_t held() const { return held_; }
    // A new descriptor of the ring that can only read it (the caller closes
    // it), or -1. The ring's size is sealed: no holder can shrink it under the
    // window's mapping.
    int readOnlyDescriptor() const;
    // Copies `bytes` in after those held, continuing from the start past the
    // end; answers the offset they start at, or none when they do not fit in
    // the room left.
    std::optional<std::size_t> write(std::string_view bytes);
    // The oldest `count` held bytes are no longer needed.
    void release(std::size_t count);
    // Whether `trim` would give pages back.
    bool trimmable() const { return held_ == 0 && filledPastKept_; }
    // Gives back the pages past kKeptBytes when nothing is held.
    void trim();

private:
    PageByteRing(int fd, unsigned char* data, std::size_t capacity) : fd_(fd), data_(data), capacity_(capacity) {}

    int fd_;
    unsigned char* data_;
    std::size_t capacity_;
    std::size_t next_ = 0;  // where the next write starts
    std::size_t held_ = 0;
    bool filledPastKept_ = false;  // pages past kKeptBytes were written since last given back
};

// The web process's view of a ring: mapped to read, as large as its file.
class PageByteRingView {
public:
    // Maps the ring behind `fd` (which stays the caller's), or null.
    static std::unique_ptr<PageByteRingView> map(int fd);
    ~PageByteRingView();
    PageByteRingView(const PageByteRingView&) = delete;
    PageByteRingView& operator=(const PageByteRingView&) = delete;

    std::size_t capacity() const { return capacity_; }
    // Copies the `length` bytes written at `offset` to `out`; false, copying
    // nothing, when they do not lie in the ring.
    bool copy(std::size_t offset, std::size_t length, unsigned char* out) const;

private:
    PageByteRingView(const unsigned char* data, std::size_t capacity) : data_(data), capacity_(capacity) {}

    const unsigned char* data_;
    std::size_t capacity_;
};

}  // namespace tvr::gtk
