#include "bridge/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace tvr {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the sequence a lead byte starts, and the allowed range of the
// second byte (the later ones are always 0x80..0xBF). 0 means invalid lead.
struct Lead {
    int length;
    unsigned char low, high;
};

Lead leadOf(unsigned char b) {
    if (b < 0x80) return {1, 0, 0};
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// How many bytes from `i` form a valid prefix of the sequence begun there.
int validPrefix(std::string_view s, std::size_t i, const Lead& lead) {
    int n = 1;
    while (n < lead.length && i + n < s.size()) {
        auto c = static_cast<unsigned char>(s[i + n]);
        bool ok = n == 1 ? (c >= lead.low && c <= lead.high) : (c >= 0x80 && c <= 0xBF);
        if (!ok) break;
        ++n;
    }
    return n;
}

// The end of the run of ASCII bytes starting at `i`. Terminal and program
// output is mostly ASCII, so the run is checked eight bytes at a time.
std::size_t asciiRunEnd(std::string_view s, std::size_t i) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    while (i + 8 <= s.size()) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word & kHighBits) break;
        i += 8;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

}  // namespace

Utf8Sequence utf8SequenceAt(std::string_view s, std::size_t i) {
    auto lead = leadOf(static_cast<unsigned char>(s[i]));
    if (lead.length == 0) return {1, false};
    int n = validPrefix(s, i, lead);
    return {static_cast<std::size_t>(n), n == lead.length};
}

std::size_t validUtf8Prefix(std::string_view s) {
    std::size_t i = 0;
    while (true) {
        i = asciiRunEnd(s, i);
        if (i == s.size()) return i;
        auto sequence = utf8SequenceAt(s, i);
        if (!sequence.valid) return i;
        i += sequence.length;
    }
}

std::string toValidUtf8(std::string_view s) {
    std::size_t i = validUtf8Prefix(s);
    std::string out;
    out.reserve(s.size() + (i == s.size() ? 0 : 16));
    out.append(s.substr(0, i));
    while (i < s.size()) {
        std::size_t run = asciiRunEnd(s, i);
        if (run > i) {
            out.append(s.substr(i, run - i));
            i = run;
            continue;
        }
        auto sequence = utf8SequenceAt(s, i);
        if (sequence.valid) out.append(s.substr(i, sequence.length));
        else out += kReplacement;
        i += sequence.length;
    }
    return out;
}

std::string toValidUtf8(const char* bytes) { return toValidUtf8(std::string_view(bytes)); }

std::string toValidUtf8(std::string&& bytes) {
    if (validUtf8Prefix(bytes) == bytes.size()) return std::move(bytes);
    return toValidUtf8(std::string_view(bytes));
}

std::size_t incompleteUtf8Tail(std::string_view s) {
    // A sequence is at most 4 bytes, so only the last 3 can start an incomplete one.
    for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
        std::size_t i = s.size() - back;
        auto lead = leadOf(static_cast<unsigned char>(s[i]));
        if (lead.length == 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (lead.length > 1 && static_cast<std::size_t>(lead.length) > back &&
            validPrefix(s, i, lead) == static_cast<int>(back))
            return back;
        return 0;
    }
    return 0;
}

}  // namespace tvr
