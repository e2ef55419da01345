// The host's JSON writer and lossy UTF-8 decoding: answers and events are
// written with them, and program output reaches them unchecked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/json_text.hpp"
#include "bridge/utf8.hpp"

namespace tvr {
namespace {

// U+FFFD, the replacement character, in UTF-8.
const std::string R = "\xEF\xBF\xBD";

TEST(JsonText, WritesWhatTheLibraryWritesForValidText) {
    std::string controls;
    // Bytes 0x00 to 0x1F, added one at a time because a C string would end at the zero.
    for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
    const Json values[] = {
        Json(nullptr), Json(true), Json(-12), Json(4294967295u), Json(0.5), Json(""),
        Json("plain"), Json("quote \" backslash \\ slash / del \x7F"), Json(controls),
        Json("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"),
        Json{{"id", 1}, {"ok", Json{{"output", "a\nb"}, {"running", false}, {"statusMessage", nullptr}}}},
        Json{{"b", Json::array({1, "x", Json::object(), Json::array()})}, {"a\"key", "v"}},
        // Long enough to cross the eight-byte runs at every offset.
        Json(std::string(37, 'x') + "\"" + std::string(13, 'y') + "\n" + std::string(5, 'z')),
    };
    // dump() serves as the reference for valid text; with its default settings it throws on
    // invalid UTF-8, which the next test therefore checks by other means.
    for (const auto& value : values) EXPECT_EQ(jsonText(value), value.dump()) << value.dump();
}

TEST(JsonText, ReplacesEachInvalidSequenceAndReadsBackAsTheLossyDecoding) {
    const std::string cases[] = {"\xFF", "a\xC3", "\xE2\x82x\"", "\xED\xA0\x80", "ok\xF0\x9F\x98", "\x80\x80\n"};
    for (const auto& bytes : cases) {
        std::string text = jsonText(Json(bytes));
        EXPECT_EQ(Json::parse(text).get<std::string>(), toValidUtf8(bytes)) << text;
    }
    EXPECT_EQ(jsonText(Json("a\xFF" "b")), "\"a" + R + "b\"");
}

TEST(JsonText, StreamedPiecesMakeTheSameText) {
    std::string big;
    // About 1 MB of text, enough that the writer has to hand it over in more than one piece, as
    // checked at the end.
    for (int i = 0; i < 40000; ++i) big += "line " + std::to_string(i) + "\t\"quoted\" caf\xC3\xA9\n";
    Json value{{"id", 7}, {"ok", big}};
    std::vector<std::size_t> sizes;
    std::string streamed;
    writeJsonText(value, [&](std::string_view piece) {
        sizes.push_back(piece.size());
        streamed.append(piece);
    });
    EXPECT_EQ(streamed, jsonText(value));
    EXPECT_EQ(Json::parse(streamed)["ok"], big);
    EXPECT_GT(sizes.size(), 1u);
}

TEST(Utf8, MovedBytesKeepTheirBufferWhenValidAndAreDecodedWhenNot) {
    // Far too long for the string's inline storage, so an unchanged data() address after the move
    // shows that the bytes were not copied.
    std::string valid(1 << 20, 'a');
    valid += "\xE2\x82\xAC";
    const char* buffer = valid.data();
    std::string kept = toValidUtf8(std::move(valid));
    EXPECT_EQ(kept.data(), buffer);
    EXPECT_EQ(toValidUtf8(std::string("abcdefgh\xC0\xAFz")), "abcdefgh" + R + R + "z");
    // The ten letters are the valid part while the euro sign lacks its last byte; with it the
    // prefix is 10 + 3 = 13.
    EXPECT_EQ(validUtf8Prefix("abcdefghij\xE2\x82"), 10u);
    EXPECT_EQ(validUtf8Prefix("abcdefghij\xE2\x82\xAC"), 13u);
}

}  // namespace
}  // namespace tvr
