#pragma once
// `start_oauth_server`: a one-shot listener on 127.0.0.1:8080 that catches the
// authorisation code of a browser's OAuth redirect and hands it to the page as
// the event `youtube-oauth-code`.

#include <cstdint>
#include <string_view>

#include "bridge/command_table.hpp"
#include "bridge/event_emitter.hpp"

namespace tvr {

inline constexpr std::uint16_t kOAuthListenerPort = 8080;
inline constexpr std::string_view kOAuthCodeEvent = "youtube-oauth-code";

// The listener's whole life on the calling thread: bind, serve one
// connection, close, emit the code when the request held one. Failures to
// bind or accept are one line on standard error.
void runOAuthListener(const EventEmitter& emit);

// Registers `start_oauth_server`, which starts the listener on a detached
// thread and answers null at once. The listener emits through a copy of
// `emit` taken at each call; `emit` must outlive the table.
void registerOAuthCommand(CommandTable& table, const EventEmitter& emit);

}  // namespace tvr
