#pragma once
// Argument declarations of a command and their decoding from the JSON object
// the page sends. Decoding stops at the first missing or ill-typed argument.

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/result.hpp"

namespace tvr {

using Json = nlohmann::json;

enum class ArgType { U16, U32, String, StringList, History };

struct ArgSpec {
    std::string name;
    ArgType type;
};

struct HistoryEntry {
    std::string role;
    std::string content;
};

class Arguments {
public:
    using Value = std::variant<std::uint32_t, std::string, std::vector<std::string>,
                               std::vector<HistoryEntry>>;

    // Accessors for declared arguments; the command table guarantees presence and type.
    std::uint16_t u16(const std::string& name) const;
    std::uint32_t u32(const std::string& name) const;
    const std::string& text(const std::string& name) const;
    const std::vector<std::string>& strings(const std::string& name) const;
    const std::vector<HistoryEntry>& history(const std::string& name) const;

    void set(const std::string& name, Value value) { values_[name] = std::move(value); }

private:
    std::map<std::string, Value> values_;
};

// Decodes `args` (which should be a JSON object) against the declarations, in
// declaration order. The error text names the argument and the command.
Result<Arguments> decodeArguments(const std::string& command, const std::vector<ArgSpec>& specs,
                                  const Json& args);

}  // namespace tvr
