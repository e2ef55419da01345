#include "commands/oauth_listener.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "bridge/utf8.hpp"
#include "commands/oauth_code.hpp"

namespace tvr {
namespace {

constexpr std::string_view kSuccessPage =
    "<html><body style='font-family:sans-serif;padding:40px'><h2>Authentication successful!</h2>"
    "<p>You can close this window and return to Tavrel.</p></body></html>";
constexpr std::size_t kReadBufferSize = 8192;
constexpr int kBacklog = 128;

// Owns one descriptor; closing is the only cleanup a socket here needs.
class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    ~Socket() { close(); }
    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

void reportFailure(const char* prefix, int error) {
    std::string line = std::string(prefix) + std::strerror(error) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Socket, bind and listen; on failure returns an invalid socket with errno set.
Socket listenOnLoopback() {
    Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.valid()) return listener;
    int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kOAuthListenerPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::setsockopt(listener.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(listener.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.fd(), kBacklog) != 0) {
        int error = errno;
        listener.close();
        errno = error;
    }
    return listener;
}

Socket acceptOne(const Socket& listener) {
    int fd;
    do {
        fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return Socket(fd);
}

// Writes everything; a peer that has gone away just ends the writing.
// MSG_NOSIGNAL keeps that from raising SIGPIPE.
void writeAll(const Socket& connection, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::send(connection.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

std::string_view oauthSuccessResponse() {
    static const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                        std::to_string(kSuccessPage.size()) +
                                        "\r\nConnection: close\r\n\r\n" + std::string(kSuccessPage);
    return response;
}

void runOAuthListener(const EventEmitter& emit) {
    Socket listener = listenOnLoopback();
    if (!listener.valid()) {
        reportFailure("OAuth server bind error: ", errno);
        return;
    }
    Socket connection = acceptOne(listener);
    if (!connection.valid()) {
        reportFailure("OAuth server accept error: ", errno);
        return;
    }

    // One read is the whole request as far as this listener is concerned.
    char buffer[kReadBufferSize] = {};
    ssize_t received;
    do {
        received = ::recv(connection.fd(), buffer, sizeof buffer, 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0) return;

    auto code = findOAuthCode(toValidUtf8(std::string_view(buffer, static_cast<std::size_t>(received))));
    writeAll(connection, oauthSuccessResponse());
    connection.close();
    listener.close();
    if (!code) return;
    try {
        emit(std::string(kOAuthCodeEvent), Json(*code));
    } catch (...) {
        // Nobody to tell: the page simply gets no event.
    }
}

void registerOAuthCommand(CommandTable& table) {
    table.add({"start_oauth_server", {}, RunsOn::MainThread, [](const Arguments&, HostState& state) -> CommandResult {
                   try {
                       std::thread([emit = state.emit] { runOAuthListener(emit); }).detach();
                   } catch (const std::system_error& e) {
                       std::string line = std::string("OAuth server thread error: ") + e.what() + "\n";
                       std::fwrite(line.data(), 1, line.size(), stderr);
                   }
                   return Json(nullptr);
               }});
}

}  // namespace tvr
