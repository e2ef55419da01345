#include "bridge/bridge_message.hpp"

#include <utility>

namespace tvr {
namespace {

// Whether no array or object in `text` can be nested deeper than the bound:
// brackets are counted outside strings. Wherever the text is JSON, this is the
// parser's own nesting, so a text that passes never meets the bound.
bool nestingWithinBound(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxCallDepth) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

}  // namespace

Result<Json> parseBoundedJson(std::string_view text) {
    if (text.size() > kMaxCallBytes)
        return fail("bridge message refused: larger than " + std::to_string(kMaxCallBytes) + " bytes");
    // The common case, parsed without a callback per value, which is the
    // larger part of the cost of a small call.
    if (nestingWithinBound(text)) {
        Json parsed = Json::parse(text, nullptr, false);
        if (parsed.is_discarded()) return fail("malformed bridge message: not JSON");
        return Result<Json>(std::move(parsed));
    }
    bool tooDeep = false;
    // The parser itself keeps no stack per level; values below the bound are
    // skipped as they are read, so none is ever built.
    Json parsed = Json::parse(
        text,
        [&tooDeep](int depth, Json::parse_event_t event, Json&) {
            if (depth < kMaxCallDepth ||
                (event != Json::parse_event_t::object_start && event != Json::parse_event_t::array_start))
                return !tooDeep;
            tooDeep = true;
            return false;
        },
        false);
    if (tooDeep)
        return fail("bridge message refused: nested deeper than " + std::to_string(kMaxCallDepth) + " levels");
    if (parsed.is_discarded()) return fail("malformed bridge message: not JSON");
    return Result<Json>(std::move(parsed));
}

Result<BridgeCall> parseBridgeCall(std::string_view text) {
    auto parsed = parseBoundedJson(text);
    if (!parsed) return fail(parsed.error());
    Json& message = parsed.value();
    auto command = message.is_object() ? message.find("cmd") : message.end();
    if (!message.is_object() || command == message.end() || !command->is_string())
        return fail(R"(malformed bridge message: expected {"id":..,"cmd":"..","args":{..}})");
    BridgeCall call;
    call.command = std::move(command->get_ref<std::string&>());
    if (auto id = message.find("id"); id != message.end()) call.id = std::move(*id);
    if (auto args = message.find("args"); args != message.end()) call.args = std::move(*args);
    else call.args = Json::object();
    return call;
}

}  // namespace tvr
