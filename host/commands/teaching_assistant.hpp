#pragma once
// `ask_ta`: one question to the teaching assistant, answered by the messages API.

#include <chrono>
#include <cstddef>
#include <string>

#include "bridge/command_table.hpp"
#include "commands/teaching_assistant_exchange.hpp"

namespace tvr {

// How long and how much one request may take. A connection that stops
// answering, or a server that streams without end, ends the call with an
// error naming the limit instead of holding the chat (and memory) for ever.
struct AssistantRequestLimits {
    // From the start of the call to a connection (name look-up and TLS included).
    std::chrono::milliseconds connect{15'000};
    // No byte received (or sent) for this long once connected; a long answer
    // that keeps arriving is never cut.
    std::chrono::milliseconds stall{60'000};
    // Largest response body, the answer's or an error's.
    std::size_t maxBody = 4u << 20;
};

// Reads ANTHROPIC_API_KEY, sends one POST to `endpointBase` + "/v1/messages"
// with a fresh client, and returns the answer text or the error sentence.
// Blocks for as long as the transfer lasts, within `limits`. Safe to call
// from any number of threads at once: calls share nothing.
Result<std::string> askTeachingAssistant(const TeachingAssistantQuestion& question, const std::string& endpointBase,
                                         const AssistantRequestLimits& limits = {});

// Registers `ask_ta` (context, history, question), answering off the main
// thread, against the build's TVR_MESSAGES_API_URL.
void registerTeachingAssistantCommand(CommandTable& table);

}  // namespace tvr
