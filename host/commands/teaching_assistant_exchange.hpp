#pragma once
// The two pure halves of a teaching-assistant exchange: the request body sent
// to the messages API and the answer taken out of its response.

#include <string>
#include <string_view>
#include <vector>

#include "bridge/arguments.hpp"
#include "bridge/result.hpp"

namespace tvr {

struct TeachingAssistantQuestion {
    std::string context;                // lesson description, appended to the instructions
    std::vector<HistoryEntry> history;  // earlier turns, oldest first
    std::string question;
};

inline constexpr std::string_view kTeachingAssistantModel = "claude-haiku-4-5-20251001";
inline constexpr std::string_view kMessagesApiVersion = "2023-06-01";
inline constexpr std::string_view kMessagesApiPath = "/v1/messages";
inline constexpr std::string_view kFallbackAnswer = "Sorry, I couldn't generate a response.";
extern const std::string_view kTeachingAssistantInstructions;

// Compact JSON with members sorted by name: max_tokens, messages, model, system.
std::string buildMessagesRequestBody(const TeachingAssistantQuestion& question);

// The answer of a response whose status was 2xx: the first content block's
// text, the fallback answer when there is none, an error when the body is not JSON.
Result<std::string> answerFromSuccessBody(std::string_view body);

// The error of a response whose status was outside 2xx.
std::string apiErrorMessage(std::string_view body);

}  // namespace tvr
