/*
 * Narrows the text of an HTTP request down to one parameter. findOAuthCode cuts views of the
 * request line, the target, the query and each parameter in turn, and copies only when
 * decodeOAuthParameter builds the result. The views point into the caller's text, which must stay
 * alive during the call.
 */
#include "commands/oauth_code.hpp"
#include "bridge/hex_digit.hpp"

#include <vector>

namespace tvr {
namespace {

// Decodes one UTF-8 character at `i` (the text is valid UTF-8) and advances.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the lead byte. For C3 A9 the length is 2 and the mask
    // 0x1F, leaving 3; shifting by 6 and adding 0x29 gives U+00E9.
    char32_t cp = length == 1 ? b : b & (0x7F >> length);
    for (int k = 1; k < length && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    i += length;
    return cp;
}

bool isUnicodeWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::vector<std::string_view> splitAtWhiteSpace(std::string_view line) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0, i = 0;
    while (i < line.size()) {
        std::size_t at = i;
        if (isUnicodeWhiteSpace(nextCodePoint(line, i))) {
            // White space at the start or in a row adds no empty piece.
            if (at > start) pieces.push_back(line.substr(start, at - start));
            start = i;
        }
    }
    if (line.size() > start) pieces.push_back(line.substr(start));
    return pieces;
}

void appendLatin1(std::string& out, unsigned char byte) {
    if (byte < 0x80) {
        out += static_cast<char>(byte);
    } else {
        // 0xE9 becomes C3 A9, so the output is valid UTF-8 whatever byte was escaped.
        out += static_cast<char>(0xC0 | (byte >> 6));
        out += static_cast<char>(0x80 | (byte & 0x3F));
    }
}

}  // namespace

std::string decodeOAuthParameter(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '+') {
            // The bound keeps both digit reads inside the value: "%4" at the end is copied as it
            // stands.
            out += ' ';
        } else if (c == '%' && i + 2 < value.size() && hexDigitValue(value[i + 1]) >= 0 &&
                   hexDigitValue(value[i + 2]) >= 0) {
            appendLatin1(out, static_cast<unsigned char>(hexDigitValue(value[i + 1]) * 16 + hexDigitValue(value[i + 2])));
            i += 2;
        } else {
            appendLatin1(out, static_cast<unsigned char>(c));
        }
    }
    return out;
}

std::optional<std::string> findOAuthCode(std::string_view request) {
    if (request.empty()) return std::nullopt;
    // Without a line feed, find gives npos and substr takes the whole request.
    std::string_view requestLine = request.substr(0, request.find('\n'));
    auto pieces = splitAtWhiteSpace(requestLine);
    if (pieces.size() < 2) return std::nullopt;
    std::string_view target = pieces[1];

    auto questionMark = target.find('?');
    if (questionMark == std::string_view::npos) return std::nullopt;
    std::string_view query = target.substr(questionMark + 1);
    // A second question mark ends the query: "code=a?b" yields "a".
    query = query.substr(0, query.find('?'));

    constexpr std::string_view kPrefix = "code=";
    // For "x=1&code=ab" start goes from 0 to 4. The last parameter sets start past the size, which
    // ends the loop.
    for (std::size_t start = 0; start <= query.size();) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        std::string_view parameter = query.substr(start, end - start);
        if (parameter.starts_with(kPrefix)) return decodeOAuthParameter(parameter.substr(kPrefix.size()));
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace tvr
