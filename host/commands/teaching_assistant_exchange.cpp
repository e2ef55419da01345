/*
 * Builds the JSON request for one question and turns a response body into answer text or an error
 * sentence. Nothing here does I/O or keeps state between calls; the caller picks the success or
 * the error function by the response's status.
 */
#include "commands/teaching_assistant_exchange.hpp"

#include "bridge/utf8.hpp"

namespace tvr {

const std::string_view kTeachingAssistantInstructions =
    "You are a helpful TA assistant for a live coding course. Answer questions concisely and "
    "helpfully, scoped to the lesson content below. If you don't know something or it's outside "
    "the lesson scope, say so and suggest asking the instructor.\n\n";

std::string buildMessagesRequestBody(const TeachingAssistantQuestion& q) {
    Json messages = Json::array();
    // Roles go out as given, with no check that turns alternate. Two history entries make three
    // messages, the question last.
    for (const auto& entry : q.history) messages.push_back({{"role", entry.role}, {"content", entry.content}});
    messages.push_back({{"role", "user"}, {"content", q.question}});
    // nlohmann's default object keeps its keys sorted, which gives the member order.
    Json body{{"model", kTeachingAssistantModel},
              {"max_tokens", 1024},
              {"system", std::string(kTeachingAssistantInstructions) + q.context},
              {"messages", std::move(messages)}};
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default strict one
    // would throw.
    return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<std::string> answerFromSuccessBody(std::string_view body) {
    Json parsed;
    try {
        parsed = Json::parse(body);
    } catch (const Json::parse_error& e) {
        // The parser's message may quote body bytes, which need not be UTF-8.
        return fail("error decoding response body: " + toValidUtf8(e.what()));
    }
    // Valid JSON of another shape is no error: {"content":[]} gets the fallback, and so does a
    // first block without a string text, even if a later block has one.
    if (parsed.is_object()) {
        auto content = parsed.find("content");
        if (content != parsed.end() && content->is_array() && !content->empty()) {
            const Json& first = content->front();
            if (first.is_object()) {
                auto text = first.find("text");
                if (text != first.end() && text->is_string()) return text->get<std::string>();
            }
        }
    }
    return std::string(kFallbackAnswer);
}

std::string apiErrorMessage(std::string_view body) { return "API error: " + toValidUtf8(body); }

}  // namespace tvr
