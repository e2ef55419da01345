/*
 * Writes a JSON value as compact text, either into one string or in pieces through a callback. A
 * recursive writer walks the value and sends every token through a single append step, which grows
 * the buffer or flushes it. Strings are scanned for runs that need no escaping, and those are
 * copied whole. Both entry points first estimate the length, so that the buffer rarely has to
 * grow.
 */
#include "bridge/json_text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "bridge/large_buffer.hpp"
#include "bridge/utf8.hpp"

namespace tvr {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The end of the run from `i` of printable ASCII other than a quote or a
// backslash: what a JSON string holds as it is. Checked eight bytes at a time.
std::size_t plainRunEnd(std::string_view s, std::size_t i) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighBits = 0x8080808080808080ull;
    // Nonzero exactly when some byte of x is zero. XOR with a repeated character turns each byte
    // equal to it into zero, so the same test finds quotes and backslashes.
    auto hasZeroByte = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighBits; };
    while (i + 8 <= s.size()) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        // Subtracting 0x20 from each byte sets the top bit of those below it: 0x0A gives 0xEA,
        // while "A" (0x41) gives 0x21. Bytes of 0x80 and above are caught by the separate high-bit
        // test.
        std::uint64_t below0x20 = (word - kOnes * 0x20) & ~word & kHighBits;
        if ((word & kHighBits) | below0x20 | hasZeroByte(word ^ (kOnes * '"')) | hasZeroByte(word ^ (kOnes * '\\')))
            break;
        i += 8;
    }
    // Finds the exact stop inside the block that broke the loop above, and handles the last bytes
    // when fewer than eight remain.
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
        ++i;
    }
    return i;
}

std::string_view shortEscape(unsigned char c) {
    switch (c) {
        case '"': return "\\\"";
        case '\\': return "\\\\";
        case '\b': return "\\b";
        case '\f': return "\\f";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        default: return {};
    }
}

// An upper bound of the text's length for strings that need few escapes,
// found without reading the strings' bytes.
std::size_t roughLength(const Json& v) {
    switch (v.type()) {
        case Json::value_t::string: return v.get_ref<const std::string&>().size() + 2;
        case Json::value_t::object: {
            std::size_t n = 2;
            // The 4 stands for the key's two quotes, the colon and a comma. {"a":"hi"} is counted
            // as 2 + 1 + 4 + 4 = 11 for a text of 10 characters.
            for (const auto& [key, member] : v.items()) n += key.size() + 4 + roughLength(member);
            return n;
        }
        case Json::value_t::array: {
            std::size_t n = 2;
            for (const auto& element : v) n += 1 + roughLength(element);
            return n;
        }
        default: return 24;
    }
}

// Appends to `out`; with a `flush`, hands the text on whenever it has grown
// past kPieceSize.
class JsonWriter {
public:
    static constexpr std::size_t kPieceSize = 256 * 1024;

    JsonWriter(std::string& out, const std::function<void(std::string_view)>* flush = nullptr)
        : out_(out), flush_(flush) {}

    // Recurses once per nesting level, so stack use grows with the depth of the value.
    void value(const Json& v) {
        switch (v.type()) {
            case Json::value_t::string: string(v.get_ref<const std::string&>()); return;
            case Json::value_t::object: {
                put("{");
                bool first = true;
                for (const auto& [key, member] : v.items()) {
                    if (!first) put(",");
                    first = false;
                    string(key);
                    put(":");
                    value(member);
                }
                put("}");
                return;
            }
            case Json::value_t::array: {
                put("[");
                bool first = true;
                for (const auto& element : v) {
                    if (!first) put(",");
                    first = false;
                    value(element);
                }
                put("]");
                return;
            }
            case Json::value_t::number_integer: integer(v.get<std::int64_t>()); return;
            // Kept apart from the signed case, since values above 2^63 - 1 would otherwise print
            // as negative.
            case Json::value_t::number_unsigned: integer(v.get<std::uint64_t>()); return;
            case Json::value_t::boolean: put(v.get<bool>() ? "true" : "false"); return;
            case Json::value_t::null: put("null"); return;
            default: put(v.dump()); return;  // floating point, binary, discarded
        }
    }

private:
    template <typename Integer>
    void integer(Integer n) {
        // The longest 64-bit values take 20 characters, sign included, so the conversion cannot
        // run out of room.
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }

    void put(std::string_view text) {
        // Called for every run and escape of every string: the common case
        // stays here, without a call.
        std::size_t size = out_.size() + text.size();
        if (size <= out_.capacity() && (!flush_ || size <= kPieceSize)) {
            out_.append(text);
            return;
        }
        // Buffered text goes out before the new text to keep the order. A text longer than a
        // piece, such as a 300 KiB run, is then handed on directly instead of being copied; a
        // shorter one starts the emptied buffer.
        if (flush_ && size > kPieceSize) {
            (*flush_)(out_);
            out_.clear();
            if (text.size() > kPieceSize) {
                (*flush_)(text);
                return;
            }
        }
        reserveMore(out_, text.size());
        out_.append(text);
    }

    void string(std::string_view s) {
        put("\"");
        // Each round copies a plain run, then handles the one character or sequence that stopped
        // it: a"b gives a, then \", then b. An empty string leaves at the first check with just
        // its quotes.
        std::size_t i = 0;
        while (true) {
            std::size_t run = plainRunEnd(s, i);
            if (run > i) put(s.substr(i, run - i));
            if (run == s.size()) break;
            i = run;
            auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x80) {
                auto sequence = utf8SequenceAt(s, i);
                put(sequence.valid ? s.substr(i, sequence.length) : kReplacement);
                i += sequence.length;
            } else if (auto escape = shortEscape(c); !escape.empty()) {
                put(escape);
                ++i;
            } else {
                constexpr char kHex[] = "0123456789abcdef";
                const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                put(std::string_view(escaped, sizeof escaped));
                ++i;
            }
        }
        put("\"");
    }

    std::string& out_;
    const std::function<void(std::string_view)>* flush_;
};

}  // namespace

std::string jsonText(const Json& value) {
    std::string text;
    std::size_t rough = roughLength(value);
    // The extra eighth leaves room for escapes: an estimate of 800 reserves 900. Text with more
    // escapes still comes out right, as the writer grows the buffer when needed.
    reserveMore(text, rough + rough / 8);
    JsonWriter(text).value(value);
    return text;
}

// Each view passed to `write` is valid only during that call, because the buffer behind it is
// cleared and reused.
void writeJsonText(const Json& value, const std::function<void(std::string_view)>& write) {
    std::string piece;
    // Most answers are small: no piece-sized buffer for them.
    std::size_t rough = roughLength(value);
    piece.reserve(std::min(rough + rough / 8, JsonWriter::kPieceSize));
    JsonWriter(piece, &write).value(value);
    // Sends what is left after the last flush; for a text that fits in one piece this is the only
    // write.
    if (!piece.empty()) write(piece);
}

}  // namespace tvr
