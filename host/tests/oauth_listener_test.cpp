// The OAuth loopback listener on its fixed port 127.0.0.1:8080, driven by
// real connections. Every test here takes a file lock first, so runs in
// parallel (other build folders included) use the port one at a time.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "commands/oauth_listener.hpp"
#include "support/piped_child.hpp"

namespace tvr {
namespace {

using namespace std::chrono_literals;
using test_support::PipedChild;

// Compared byte for byte, headers included, so a change to the page text needs a new
// Content-Length: 159 is the 91 bytes of the first body literal plus the 68 of the second.
const std::string kExpectedResponse =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 159\r\nConnection: close\r\n\r\n"
    "<html><body style='font-family:sans-serif;padding:40px'><h2>Authentication successful!</h2>"
    "<p>You can close this window and return to Tavrel.</p></body></html>";

sockaddr_in listenerAddress() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kOAuthListenerPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A socket bound to the listener's port, the way the listener binds it.
int bindListenerPort() {
    // Close-on-exec keeps the socket out of programs a test starts; a child that inherited it
    // would hold the port after the test has closed its own copy.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets the bind succeed while connections of an earlier test are still in TIME_WAIT. A socket
    // that is listening on the port still makes it fail, which both the probe in SetUp and the
    // port-taken test rely on.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    auto address = listenerAddress();
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Connects once the listener is up (it binds on its own thread, a moment later).
int connectToListener() {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        // Each attempt gets a fresh socket, because the state of a socket after a failed connect
        // is unspecified.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        auto address = listenerAddress();
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        ::close(fd);
        std::this_thread::sleep_for(5ms);
    }
    return -1;
}

void sendAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test program. The error is dropped here, since some tests send to a
        // peer that may already have closed.
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::string readToEnd(int fd) {
    std::string out;
    char chunk[4096];
    // Zero means the peer closed and a negative value means an error such as a reset; either way
    // the bytes received so far are returned. A peer that keeps the connection open would block
    // this loop.
    ssize_t n;
    while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0) out.append(chunk, static_cast<std::size_t>(n));
    return out;
}

class OAuthListener : public ::testing::Test {
protected:
    void SetUp() override {
        // The lock belongs to this open file, so closing the descriptor releases it, and so does a
        // crash of the test program. Close-on-exec matters here too: a child with a copy would
        // keep the lock.
        lockFd_ = ::open("/tmp/tvr-oauth-listener-port-8080.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        ASSERT_GE(lockFd_, 0);
        ASSERT_EQ(::flock(lockFd_, LOCK_EX), 0);
        // Probed only once the lock is held, so a failure can't come from another test of this
        // fixture. The probe is closed again because the listener has to bind the port itself.
        int probe = bindListenerPort();
        ASSERT_GE(probe, 0) << "127.0.0.1:8080 is held by another process; these tests need it free";
        ::close(probe);
    }
    void TearDown() override {
        // TearDown also runs after a fatal failure in SetUp, when the file may never have been
        // opened.
        if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
    }

    struct Served {
        std::string response;
        std::vector<Json> codes;
    };

    // Runs one listener to its end; `client` talks to it over a connected socket.
    template <typename Client>
    Served serve(Client client) {
        Served served;
        std::mutex m;
        // Called from the listener's thread. It captures locals by reference, which holds because
        // serve joins that thread before it returns.
        EventEmitter emit = [&](const std::string& name, const Json& payload) {
            std::lock_guard lock(m);
            EXPECT_EQ(name, "youtube-oauth-code");
            served.codes.push_back(payload);
        };
        std::thread listener([&] { runOAuthListener(emit); });
        int fd = connectToListener();
        // Not a fatal assertion: that would return without a value and destroy a thread that is
        // still joinable, which terminates the program.
        EXPECT_GE(fd, 0) << "could not connect to the listener";
        if (fd >= 0) {
            served.response = client(fd);
            ::close(fd);
        }
        // Past this point no event can be added, so tests read the codes without the lock.
        listener.join();
        return served;
    }
    Served serveRequest(const std::string& request) {
        return serve([&](int fd) {
            sendAll(fd, request);
            return readToEnd(fd);
        });
    }

private:
    int lockFd_ = -1;
};

TEST_F(OAuthListener, DeliversTheDecodedCodeOfTheFirstCodeParameter) {
    struct Case {
        std::string requestLine;
        // No value means no event at all, while an empty string means one event with an empty
        // payload, as for "code=" with nothing after it.
        std::optional<std::string> code;
    };
    // Decoding works byte by byte: %C3%A9 gives U+00C3 and U+00A9, which are C3 83 C2 A9 in UTF-8.
    // The raw FF first becomes U+FFFD (EF BF BD), and each of those three bytes then becomes a
    // character of its own. Literals are split before "b" because a hex escape would swallow it.
    const Case cases[] = {
        {"GET /callback?code=4%2F0AbCd&scope=x HTTP/1.1", "4/0AbCd"},
        {"GET /?code=%41%62 HTTP/1.1", "Ab"},
        {"GET /?code=%2f%2F%4a HTTP/1.1", "//J"},
        {"GET /?code=a+b++c HTTP/1.1", "a b  c"},
        {"GET /?code=100%zz%g1 HTTP/1.1", "100%zz%g1"},
        {"GET /?code=ab%4 HTTP/1.1", "ab%4"},
        {"GET /?code=ab% HTTP/1.1", "ab%"},
        {"GET /?code= HTTP/1.1", ""},
        {"GET /?code=%C3%A9 HTTP/1.1", "\xC3\x83\xC2\xA9"},  // one character per escaped byte
        {"GET /?state=s1&code=first&code=second HTTP/1.1", "first"},
        {"GET /?scope=x&xcode=no&code=yes HTTP/1.1", "yes"},
        {"POST /elsewhere/entirely?code=posted HTTP/1.1", "posted"},
        {"GET \t /?code=spaced HTTP/1.1", "spaced"},
        {"GET\u00A0/?code=nbsp HTTP/1.1", "nbsp"},                     // Unicode white space splits too
        {"GET /?code=a\xFF" "b HTTP/1.1", "a\xC3\xAF\xC2\xBF\xC2\xBD" "b"},  // U+FFFD, one character per byte
        {"GET /?error=access_denied&state=s1 HTTP/1.1", std::nullopt},
        {"GET /?state=s1?code=after-second-mark HTTP/1.1", std::nullopt},
        {"GET /?CODE=upper HTTP/1.1", std::nullopt},
        {"GET /callback HTTP/1.1", std::nullopt},
        {"GET", std::nullopt},
    };
    for (const auto& c : cases) {
        auto served = serveRequest(c.requestLine + "\r\nHost: 127.0.0.1:8080\r\n\r\n");
        EXPECT_EQ(served.response, kExpectedResponse) << c.requestLine;
        if (c.code) {
            ASSERT_EQ(served.codes.size(), 1u) << c.requestLine;
            EXPECT_EQ(served.codes[0], Json(*c.code)) << c.requestLine;
        } else {
            EXPECT_TRUE(served.codes.empty()) << c.requestLine;
        }
    }
}

TEST_F(OAuthListener, AnswersAConnectionThatSendsNothingAndEmitsNoEvent) {
    // Closing only the sending half gives the listener an end of input while the answer can still
    // be read.
    auto served = serve([](int fd) {
        ::shutdown(fd, SHUT_WR);
        return readToEnd(fd);
    });
    EXPECT_EQ(served.response, kExpectedResponse);
    EXPECT_TRUE(served.codes.empty());
    // The listener is gone: the port is free again.
    int again = bindListenerPort();
    EXPECT_GE(again, 0);
    if (again >= 0) ::close(again);
}

TEST_F(OAuthListener, SeesOnlyWhatTheFirstReadReturns) {
    auto served = serve([](int fd) {
        sendAll(fd, "GET /callback?co");
        // Reading to the end first guarantees that the rest of the request is sent after the
        // listener has answered, so the outcome does not depend on timing.
        std::string response = readToEnd(fd);  // answered after one read
        sendAll(fd, "de=late HTTP/1.1\r\n\r\n");
        return response;
    });
    EXPECT_EQ(served.response, kExpectedResponse);
    EXPECT_TRUE(served.codes.empty());
}

TEST_F(OAuthListener, StillEmitsWhenTheBrowserLeavesBeforeTheAnswer) {
    auto served = serve([](int fd) {
        linger abort{1, 0};  // close with a reset, before anything is read back
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        sendAll(fd, "GET /?code=gone HTTP/1.1\r\n\r\n");
        return std::string();
    });
    ASSERT_EQ(served.codes.size(), 1u);
    EXPECT_EQ(served.codes[0], "gone");
}

TEST_F(OAuthListener, CommandAnswersNullAtOnceAndTheEventReachesThePage) {
    PipedChild commands({TVR_COMMANDS_BIN});
    ASSERT_TRUE(commands.started());
    commands.write(R"({"id":1,"cmd":"start_oauth_server","args":{}})" "\n");
    // The answer is read before anything connects, which shows that the command does not wait for
    // the browser.
    auto answer = commands.readLine();
    ASSERT_TRUE(answer);
    EXPECT_EQ(Json::parse(*answer), Json::parse(R"({"id":1,"ok":null})"));

    int fd = connectToListener();
    ASSERT_GE(fd, 0);
    sendAll(fd, "GET /oauth2callback?state=abc&code=4%2F0Xy+z HTTP/1.1\r\nHost: localhost:8080\r\n\r\n");
    EXPECT_EQ(readToEnd(fd), kExpectedResponse);
    ::close(fd);

    auto event = commands.readLine();
    ASSERT_TRUE(event);
    EXPECT_EQ(Json::parse(*event), Json::parse(R"({"event":"youtube-oauth-code","payload":"4/0Xy z"})"));
    commands.closeInput();
    EXPECT_EQ(commands.wait(), 0);
}

TEST_F(OAuthListener, PortAlreadyTakenIsAStandardErrorLineOnly) {
    int holder = bindListenerPort();
    ASSERT_GE(holder, 0);
    PipedChild commands({TVR_COMMANDS_BIN});
    ASSERT_TRUE(commands.started());
    commands.write(R"({"id":1,"cmd":"start_oauth_server","args":{}})" "\n");
    auto answer = commands.readLine();
    ASSERT_TRUE(answer);
    EXPECT_EQ(Json::parse(*answer), Json::parse(R"({"id":1,"ok":null})"));
    // Read before the holder is closed, so the port stays taken until the program has tried to
    // bind it.
    auto line = commands.readErrorLine();
    ::close(holder);
    ASSERT_TRUE(line) << "no line on standard error";
    EXPECT_TRUE(line->starts_with("OAuth server bind error: ")) << *line;
    EXPECT_GT(line->size(), std::string("OAuth server bind error: ").size());
    commands.closeInput();
    EXPECT_EQ(commands.wait(), 0);
}

}  // namespace
}  // namespace tvr
