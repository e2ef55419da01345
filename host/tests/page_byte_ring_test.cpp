// The shared ring that carries pushed bytes from the window process to the
// web process: what is read back is what was written, wherever it lies, and
// bytes not yet released are never overwritten.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "shell/gtk/page_byte_ring.hpp"

namespace tvr::gtk {
namespace {

std::string pattern(std::size_t length, unsigned seed) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xff);
    return bytes;
}

struct Rings {
    std::unique_ptr<PageByteRing> ring = PageByteRing::create(4096);
    std::unique_ptr<PageByteRingView> view;
    Rings() {
        int fd = ring->readOnlyDescriptor();
        view = PageByteRingView::map(fd);
        close(fd);
    }
};

TEST(PageByteRing, ReadsBackExactlyWhatWasWrittenAtEveryOffset) {
    Rings rings;
    ASSERT_TRUE(rings.view);
    const std::size_t capacity = rings.ring->capacity();
    ASSERT_EQ(rings.view->capacity(), capacity);
    for (std::size_t length : {std::size_t{1}, std::size_t{1000}, capacity - 1}) {
        for (std::size_t offset = 0; offset < capacity; ++offset) {
            // Brings the next write to `offset` with one byte still held (none at the start).
            ASSERT_EQ(rings.ring->write(std::string(offset, 'x')), 0u);
            if (offset > 0) rings.ring->release(offset - 1);
            std::string bytes = pattern(length, static_cast<unsigned>(offset));
            auto at = rings.ring->write(bytes);
            ASSERT_EQ(at, offset);
            std::string read(length, '\0');
            ASSERT_TRUE(rings.view->copy(*at, length, reinterpret_cast<unsigned char*>(read.data())));
            ASSERT_EQ(read, bytes) << "length " << length << " at " << offset;
            rings.ring->release(capacity);
        }
    }
}

TEST(PageByteRing, StartsOverOnceEmptyAndTrimsWhatAFloodFilled) {
    auto ring = PageByteRing::create(PageByteRing::kKeptBytes * 4);
    int fd = ring->readOnlyDescriptor();
    auto view = PageByteRingView::map(fd);
    auto resident = [&] {
        struct stat status {};
        fstat(fd, &status);
        return static_cast<std::size_t>(status.st_blocks) * 512;
    };
    // Small deliveries, each acknowledged before the next: always the first page.
    for (unsigned i = 0; i < 100; ++i) {
        ASSERT_EQ(ring->write(pattern(300, i)), 0u);
        ring->release(300);
    }
    EXPECT_LE(resident(), std::size_t{4096});
    // A flood fills the ring; trimmed once all of it is released, only the kept pages stay.
    std::string flood = pattern(ring->capacity(), 7);
    ASSERT_EQ(ring->write(flood.substr(0, 100000)), 0u);
    ASSERT_EQ(ring->write(flood.substr(100000)), 100000u);
    EXPECT_EQ(resident(), ring->capacity());
    ring->release(100000);
    EXPECT_EQ(resident(), ring->capacity());  // bytes still held keep everything
    std::string read(ring->capacity() - 100000, '\0');
    ASSERT_TRUE(view->copy(100000, read.size(), reinterpret_cast<unsigned char*>(read.data())));
    EXPECT_EQ(read, flood.substr(100000));
    ring->trim();  // nothing while bytes are held
    EXPECT_EQ(resident(), ring->capacity());
    ring->release(read.size());
    EXPECT_EQ(resident(), ring->capacity());  // emptied, but not yet trimmed
    ring->trim();
    EXPECT_EQ(resident(), PageByteRing::kKeptBytes);
    // ... and the next delivery after it starts at the start.
    std::string next = pattern(5000, 9);
    ASSERT_EQ(ring->write(next), 0u);
    std::string back(next.size(), '\0');
    ASSERT_TRUE(view->copy(0, back.size(), reinterpret_cast<unsigned char*>(back.data())));
    EXPECT_EQ(back, next);
    close(fd);
}

TEST(PageByteRing, RefusesWritesThatWouldOverwriteUnreleasedBytes) {
    Rings rings;
    const std::size_t capacity = rings.ring->capacity();
    std::string first = pattern(capacity - 10, 1);
    ASSERT_EQ(rings.ring->write(first), 0u);
    EXPECT_FALSE(rings.ring->write(pattern(11, 2)));
    rings.ring->release(1);
    // Exactly the room the released byte gave, wrapping past the end.
    std::string second = pattern(11, 3);
    ASSERT_EQ(rings.ring->write(second), capacity - 10);
    EXPECT_EQ(rings.ring->held(), capacity);
    EXPECT_FALSE(rings.ring->write("y"));
    // What was not released is still there, unharmed.
    std::string read(capacity - 11, '\0');
    ASSERT_TRUE(rings.view->copy(1, read.size(), reinterpret_cast<unsigned char*>(read.data())));
    EXPECT_EQ(read, first.substr(1));
    rings.ring->release(capacity * 2);  // more than held: all of it, no less than nothing
    EXPECT_EQ(rings.ring->held(), 0u);
    EXPECT_TRUE(rings.ring->write(pattern(capacity, 4)));
}

TEST(PageByteRing, ViewRefusesSpansOutsideTheRing) {
    Rings rings;
    const std::size_t capacity = rings.view->capacity();
    std::vector<unsigned char> out(capacity + 1, 0xee);
    EXPECT_FALSE(rings.view->copy(capacity, 1, out.data()));
    EXPECT_FALSE(rings.view->copy(0, capacity + 1, out.data()));
    EXPECT_EQ(out[0], 0xee);  // nothing copied
    EXPECT_TRUE(rings.view->copy(capacity - 1, capacity, out.data()));
}

TEST(PageByteRing, TheWebProcessDescriptorCanNeitherWriteNorResizeTheRing) {
    Rings rings;
    int fd = rings.ring->readOnlyDescriptor();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "x", 1), -1);
    EXPECT_EQ(mmap(nullptr, rings.ring->capacity(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
    EXPECT_NE(ftruncate(fd, 0), 0);
    // Not even through a descriptor that may write: the ring's size is sealed.
    int writable = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDWR);
    if (writable >= 0) {
        EXPECT_NE(ftruncate(writable, 0), 0);
        EXPECT_NE(ftruncate(writable, 1 << 20), 0);
        close(writable);
    }
    close(fd);
}

}  // namespace
}  // namespace tvr::gtk
