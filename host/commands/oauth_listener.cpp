/*
 * Receives one browser redirect and turns it into an event for the page. The command only starts a
 * detached thread; that thread binds, accepts, reads, parses, replies, closes both sockets and
 * then emits. Since the command has answered by then, bind and accept failures go to standard
 * error, and a failed read ends the run silently.
 */
#include "commands/oauth_listener.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "bridge/utf8.hpp"
#include "commands/oauth_code.hpp"
#include "sys/fd_io.hpp"
#include "sys/retry_on_eintr.hpp"
#include "sys/system_error_text.hpp"
#include "sys/unique_fd.hpp"

namespace tvr {
namespace {

constexpr std::string_view kSuccessPage =
    "<html><body style='font-family:sans-serif;padding:40px'><h2>Authentication successful!</h2>"
    "<p>You can close this window and return to Tavrel.</p></body></html>";
constexpr std::size_t kReadBufferSize = 8192;
constexpr int kBacklog = 128;

void reportFailure(const char* prefix, int error) {
    // Built whole and written with one call, so other threads using stderr cannot split the line.
    std::string line = std::string(prefix) + systemErrorText(error) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Socket, bind and listen; on failure returns an invalid descriptor with errno set.
UniqueFd listenOnLoopback() {
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.valid()) return listener;
    int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kOAuthListenerPort);
    // Loopback only: other machines cannot connect.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // SO_REUSEADDR has to be set before bind to have effect; it lets the port be bound again while
    // old connections linger in TIME_WAIT.
    if (::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), kBacklog) != 0) {
        // Closing the descriptor may change errno, which the caller reads for its message.
        int error = errno;
        listener.reset();
        errno = error;
    }
    return listener;
}

UniqueFd acceptOne(const UniqueFd& listener) {
    return UniqueFd(retryOnEintr([&] { return ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC); }));
}

// The exact bytes every connection is answered with.
std::string_view oauthSuccessResponse() {
    // Static, so the returned view stays valid after the call; the length is taken from the page
    // itself and follows edits to it.
    static const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                        std::to_string(kSuccessPage.size()) +
                                        "\r\nConnection: close\r\n\r\n" + std::string(kSuccessPage);
    return response;
}

}  // namespace

void runOAuthListener(const EventEmitter& emit) {
    UniqueFd listener = listenOnLoopback();
    if (!listener.valid()) {
        reportFailure("OAuth server bind error: ", errno);
        return;
    }
    // Blocks without a time limit until a browser connects.
    UniqueFd connection = acceptOne(listener);
    if (!connection.valid()) {
        reportFailure("OAuth server accept error: ", errno);
        return;
    }

    // One read is the whole request as far as this listener is concerned.
    char buffer[kReadBufferSize] = {};
    // Zero bytes, from a peer that closed at once, is not an error: the text is empty, no code is
    // found and the reply is still attempted. Bytes past the buffer size are not looked at.
    ssize_t received = retryOnEintr([&] { return ::recv(connection.get(), buffer, sizeof buffer, 0); });
    if (received < 0) return;

    // The parser requires valid UTF-8, hence the conversion first. Its result is an owned string,
    // so the temporary text may go at the end of this statement.
    auto code = findOAuthCode(toValidUtf8(std::string_view(buffer, static_cast<std::size_t>(received))));
    // A browser that has gone away just ends the writing; the code still counts.
    (void)writeAll(connection.get(), oauthSuccessResponse(), WriteTarget::Socket);
    // Both close before the event, so the port is no longer held when the page hears of the code.
    connection.reset();
    listener.reset();
    if (!code) return;
    // An exception escaping a detached thread would terminate the whole process.
    try {
        emit(std::string(kOAuthCodeEvent), Json(*code));
    } catch (...) {
        // Nobody to tell: the page simply gets no event.
    }
}

void registerOAuthCommand(CommandTable& table, const EventEmitter& emit) {
    table.add({"start_oauth_server", {}, RunsOn::MainThread, [&emit](const Arguments&) -> CommandResult {
                   try {
                       // The thread gets its own copy of emit, as it outlives this call.
                       std::thread([emit] { runOAuthListener(emit); }).detach();
                   } catch (const std::system_error& e) {
                       std::string line = std::string("OAuth server thread error: ") + e.what() + "\n";
                       std::fwrite(line.data(), 1, line.size(), stderr);
                   }
                   return Json(nullptr);
               }});
}

}  // namespace tvr
