/*
 * Checks a call's JSON arguments against the command's declarations and turns them into typed
 * values. The decoder walks the declarations, looks up each name and converts one value at a time
 * into a variant; the first failure ends the walk with an error sentence. The accessors later read
 * the stored alternative by name, so they rely on the same declarations having been used for
 * decoding.
 */
#include "bridge/arguments.hpp"

#include <limits>

namespace tvr {
namespace {

// Completes the sentence "expected ..." in the error for an ill-typed argument.
const char* describe(ArgType type) {
    switch (type) {
        case ArgType::U16: return "an unsigned 16-bit integer";
        case ArgType::U32: return "an unsigned 32-bit integer";
        case ArgType::String: return "a string";
        case ArgType::StringList: return "an array of strings";
        case ArgType::History: return "an array of {role, content} string records";
    }
    return "a value";
}

// Only JSON integers count: 1.0, "5", true and null are refused.
bool readUnsigned(const Json& value, std::uint64_t max, std::uint32_t& out) {
    // Tested first because is_number_integer() is also true for unsigned values, and reading a
    // large one as signed would turn it negative.
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n > max) return false;
        out = static_cast<std::uint32_t>(n);
        return true;
    }
    if (value.is_number_integer()) {
        auto n = value.get<std::int64_t>();
        // The sign is checked before the cast: -1 cast to 64 unsigned bits would be a huge number,
        // not a negative one.
        if (n < 0 || static_cast<std::uint64_t>(n) > max) return false;
        out = static_cast<std::uint32_t>(n);
        return true;
    }
    return false;
}

bool readHistoryEntry(const Json& value, HistoryEntry& out) {
    // A record may arrive as an object, or as an array of its fields in order.
    if (value.is_object()) {
        auto role = value.find("role");
        auto content = value.find("content");
        if (role == value.end() || content == value.end() || !role->is_string() || !content->is_string())
            return false;
        out = {role->get<std::string>(), content->get<std::string>()};
        return true;
    }
    // The array form needs exactly two strings, role first: ["user", "hi"] is accepted, while a
    // third element refuses the record. The object form ignores extra keys.
    if (value.is_array() && value.size() == 2 && value[0].is_string() && value[1].is_string()) {
        out = {value[0].get<std::string>(), value[1].get<std::string>()};
        return true;
    }
    return false;
}

// Writes `out` only on success. For lists, one bad element refuses the whole argument, and an
// empty array is a valid empty list.
bool decodeOne(ArgType type, const Json& value, Arguments::Value& out) {
    switch (type) {
        case ArgType::U16:
        case ArgType::U32: {
            std::uint32_t n = 0;
            // Both widths share one path and differ only in the limit: 70000 exceeds 65535 and is
            // refused as U16 but accepted as U32.
            auto max = type == ArgType::U16 ? std::numeric_limits<std::uint16_t>::max()
                                            : std::numeric_limits<std::uint32_t>::max();
            if (!readUnsigned(value, max, n)) return false;
            out = n;
            return true;
        }
        case ArgType::String:
            if (!value.is_string()) return false;
            out = value.get<std::string>();
            return true;
        case ArgType::StringList: {
            if (!value.is_array()) return false;
            std::vector<std::string> list;
            list.reserve(value.size());
            for (const auto& item : value) {
                if (!item.is_string()) return false;
                list.push_back(item.get<std::string>());
            }
            out = std::move(list);
            return true;
        }
        case ArgType::History: {
            if (!value.is_array()) return false;
            std::vector<HistoryEntry> entries;
            entries.reserve(value.size());
            for (const auto& item : value) {
                HistoryEntry entry;
                if (!readHistoryEntry(item, entry)) return false;
                entries.push_back(std::move(entry));
            }
            out = std::move(entries);
            return true;
        }
    }
    return false;
}

}  // namespace

// U16 arguments are stored as 32-bit values, and the range check in decoding makes this narrowing
// lossless. On an argument declared U32 it would keep just the low 16 bits, so 70000 would read as
// 4464. Like the other accessors, it throws when the name is absent or holds another type.
std::uint16_t Arguments::u16(const std::string& name) const {
    return static_cast<std::uint16_t>(std::get<std::uint32_t>(values_.at(name)));
}
std::uint32_t Arguments::u32(const std::string& name) const {
    return std::get<std::uint32_t>(values_.at(name));
}
// The reference points into this object, so it must not outlive it or a later set() of the same
// name.
const std::string& Arguments::text(const std::string& name) const {
    return std::get<std::string>(values_.at(name));
}
const std::vector<std::string>& Arguments::strings(const std::string& name) const {
    return std::get<std::vector<std::string>>(values_.at(name));
}
const std::vector<HistoryEntry>& Arguments::history(const std::string& name) const {
    return std::get<std::vector<HistoryEntry>>(values_.at(name));
}

Result<Arguments> decodeArguments(const std::string& command, const std::vector<ArgSpec>& specs,
                                  const Json& args) {
    Arguments decoded;
    // A command without declarations accepts whatever was sent, even null or an array.
    if (specs.empty()) return decoded;
    if (!args.is_object())
        return fail("invalid args for command `" + command + "`: expected an object of named arguments");
    for (const auto& spec : specs) {
        // Keys that are not declared are never looked at. A declared key holding null counts as
        // found and fails as ill-typed, not as missing.
        auto found = args.find(spec.name);
        if (found == args.end())
            return fail("invalid args `" + spec.name + "` for command `" + command +
                        "`: command " + command + " missing required key " + spec.name);
        Arguments::Value value;
        if (!decodeOne(spec.type, *found, value))
            return fail("invalid args `" + spec.name + "` for command `" + command + "`: expected " +
                        describe(spec.type));
        decoded.set(spec.name, std::move(value));
    }
    return decoded;
}

}  // namespace tvr
