#pragma once
// `ask_ta`: one question to the teaching assistant, answered by the messages API.

#include <string>

#include "bridge/command_table.hpp"
#include "commands/teaching_assistant_exchange.hpp"

namespace tvr {

// Reads ANTHROPIC_API_KEY, sends one POST to `endpointBase` + "/v1/messages"
// with a fresh client, and returns the answer text or the error sentence.
// Blocks for as long as the transfer lasts (no time-out). Safe to call from
// any number of threads at once: calls share nothing.
Result<std::string> askTeachingAssistant(const TeachingAssistantQuestion& question,
                                         const std::string& endpointBase);

// Registers `ask_ta` (context, history, question), answering off the main
// thread, against the build's TVR_MESSAGES_API_URL.
void registerTeachingAssistantCommand(CommandTable& table);

}  // namespace tvr
