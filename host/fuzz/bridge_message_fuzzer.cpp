// A page's bridge message: parsed within bounds as the window and tvr-commands
// parse it, then its arguments decoded against the real command table's
// declarations (no command body runs). Answers are written with the host's
// JSON writer, which must agree with the library on anything parsed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/command_set.hpp"
#include "bridge/bridge_message.hpp"
#include "bridge/json_text.hpp"
#include "fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tvr;
    static HostState state;
    static const CommandTable table = buildCommandTable(state);
    std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto parsed = parseBoundedJson(text)) {
        // Parsed strings are valid UTF-8, so the host's writer matches the library.
        FUZZ_CHECK(jsonText(parsed.value()) == parsed.value().dump());
    }
    auto call = parseBridgeCall(text);
    if (!call) {
        FUZZ_CHECK(!call.error().empty());
        Json refusal{{"id", nullptr}, {"err", call.error()}};
        FUZZ_CHECK(jsonText(refusal) == refusal.dump());
        return 0;
    }
    const Json& args = call.value().args;

    // The named command, and every other one with the same arguments.
    for (const auto& name : table.names()) {
        const CommandSpec* spec = table.find(name);
        auto decoded = decodeArguments(name, spec->args, args);
        if (!decoded) {
            FUZZ_CHECK(!decoded.error().empty());
            continue;
        }
        for (const auto& arg : spec->args) {
            const Json& sent = args.at(arg.name);
            switch (arg.type) {
                case ArgType::U16: FUZZ_CHECK(sent.get<std::uint64_t>() == decoded.value().u16(arg.name)); break;
                case ArgType::U32: FUZZ_CHECK(sent.get<std::uint64_t>() == decoded.value().u32(arg.name)); break;
                case ArgType::String: FUZZ_CHECK(sent == decoded.value().text(arg.name)); break;
                case ArgType::StringList: FUZZ_CHECK(decoded.value().strings(arg.name).size() == sent.size()); break;
                case ArgType::History: FUZZ_CHECK(decoded.value().history(arg.name).size() == sent.size()); break;
            }
        }
    }
    Json answer{{"id", call.value().id}, {"err", unknownCommandMessage(call.value().command)}};
    FUZZ_CHECK(jsonText(answer) == answer.dump());
    return 0;
}
