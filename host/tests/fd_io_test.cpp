// Complete writes to pipes and sockets, with real descriptors.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "sys/fd_io.hpp"
#include "sys/system_error_text.hpp"

namespace tvr {
namespace {

// More than a pipe holds, so the write is split while a reader drains it.
TEST(WriteAll, WritesEveryByteAcrossPartialWrites) {
    auto pipe = openPipe();
    ASSERT_TRUE(pipe.ok()) << pipe.error();
    std::string sent(1 << 20, 'x');
    for (std::size_t i = 0; i < sent.size(); i += 4099) sent[i] = static_cast<char>('a' + i % 26);
    std::string received;
    std::thread reader([&] {
        char chunk[8192];
        ssize_t n;
        while ((n = ::read(pipe.value().read.get(), chunk, sizeof chunk)) > 0) received.append(chunk, static_cast<std::size_t>(n));
    });
    auto written = writeAll(pipe.value().write.get(), sent);
    pipe.value().write.reset();
    reader.join();
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(written.value(), sent.size());
    EXPECT_EQ(received, sent);
}

// A peer that has gone away is an error value; without MSG_NOSIGNAL the
// SIGPIPE would end this test process.
TEST(WriteAll, SocketWhosePeerHasGoneIsAnErrorNotASignal) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    UniqueFd ours(ends[0]), theirs(ends[1]);
    theirs.reset();
    auto written = writeAll(ours.get(), "HTTP/1.1 200 OK\r\n\r\n", WriteTarget::Socket);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), systemErrorText(EPIPE));
}

}  // namespace
}  // namespace tvr
