/*
 * Exercises the path of a bridge call: parseBridgeCall bounds and reads the text, decodeArguments
 * checks the arguments against their declared types, and CommandTable::dispatch runs the body and
 * hands one CommandResult to the callback. One test sends calls through the separate tvr-commands
 * program, one line per call. The dispatch tests share a fixture with three commands, two answered
 * on the calling thread and one in the background, where callbacks need a lock. The last tests
 * cover UTF-8 repair, both in one go and in chunks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "bridge/bridge_message.hpp"
#include "bridge/command_table.hpp"
#include "bridge/utf8.hpp"
#include "bridge/utf8_chunk_decoder.hpp"
#include "support/piped_child.hpp"

namespace tvr {
namespace {

// A text or any other value meant as an error never becomes a success.
static_assert(!std::is_constructible_v<CommandResult, std::string>);
static_assert(!std::is_constructible_v<CommandResult, const char*>);
// A success is built from an explicit Json, so a text result has to be wrapped as Json(text).
static_assert(std::is_constructible_v<CommandResult, Json>);

struct DecodeCase {
    ArgType type;
    const char* json;
    bool accepted;
};

TEST(ArgumentDecoding, AcceptsOnlyWellTypedValues) {
    // The numbers sit on and around the edges of the types. Refusal matters because a narrowing
    // cast would let them through as other values: 65536 would become 0 in 16 bits, 70000 would
    // become 4464, and -4294967295 would become 1 in 32 bits. 1.0 is refused too, since a number
    // written with a fraction is not taken as an integer.
    const DecodeCase cases[] = {
        {ArgType::U16, "0", true},          {ArgType::U16, "65535", true},
        {ArgType::U16, "65536", false},     {ArgType::U16, "70000", false},
        {ArgType::U16, "-1", false},        {ArgType::U16, "1.5", false},
        {ArgType::U16, "1.0", false},       {ArgType::U16, "\"5\"", false},
        {ArgType::U16, "true", false},      {ArgType::U16, "null", false},
        {ArgType::U32, "4294967295", true}, {ArgType::U32, "4294967296", false},
        {ArgType::U32, "-4294967295", false},
        {ArgType::String, "\"\"", true},    {ArgType::String, "\"x\"", true},
        {ArgType::String, "5", false},      {ArgType::String, "null", false},
        {ArgType::StringList, "[]", true},  {ArgType::StringList, "[\"a\",\"b c\"]", true},
        {ArgType::StringList, "[\"a\",1]", false}, {ArgType::StringList, "\"a\"", false},
        {ArgType::History, "[]", true},
        {ArgType::History, R"([{"role":"user","content":"hi","extra":1}])", true},
        {ArgType::History, R"([["assistant","hello"]])", true},
        {ArgType::History, R"([{"role":"user"}])", false},
        {ArgType::History, R"([{"role":"user","content":5}])", false},
        {ArgType::History, R"([["user"]])", false},
        {ArgType::History, R"([["user","a","b"]])", false},
        {ArgType::History, R"({"role":"user","content":"x"})", false},
    };
    for (const auto& c : cases) {
        Json args{{"value", Json::parse(c.json)}, {"undeclared", "ignored"}};
        auto decoded = decodeArguments("cmd", {{"value", c.type}}, args);
        EXPECT_EQ(decoded.ok(), c.accepted) << c.json;
        if (!decoded.ok()) {
            EXPECT_NE(decoded.error().find("`value`"), std::string::npos) << decoded.error();
            EXPECT_NE(decoded.error().find("`cmd`"), std::string::npos) << decoded.error();
        }
    }
}

TEST(ArgumentDecoding, StopsAtFirstMissingArgumentInDeclarationOrder) {
    // Both `cols` (missing) and `rows` (-1) are wrong; the error has to name `cols`, which is
    // declared first.
    auto decoded = decodeArguments("resize_pty", {{"id", ArgType::U32}, {"cols", ArgType::U16}, {"rows", ArgType::U16}},
                                   Json{{"id", 1}, {"rows", -1}});
    ASSERT_FALSE(decoded.ok());
    EXPECT_NE(decoded.error().find("`cols`"), std::string::npos);
    auto history = decodeArguments("ask_ta", {{"history", ArgType::History}},
                                   Json{{"history", Json::parse(R"([["user","a"],{"role":"assistant","content":"b"}])")}});
    ASSERT_TRUE(history.ok());
    EXPECT_EQ(history.value().history("history")[1].content, "b");
}

// Gives `depth` copies of `open`, then `inner`, then `depth` copies of `close`: nested(2, "[",
// "1", "]") is "[[1]]". With an empty `close` the brackets stay unbalanced, which is valid JSON
// only inside a string.
std::string nested(int depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += inner;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(BridgeCall, ParsesCallsWithinTheBoundsAndRefusesOthersWithAReason) {
    // The object adds one level to the 62 arrays and the call around it another, which makes 64,
    // the deepest accepted. Cases that put this under a further "b" reach 65 and are refused.
    const std::string deepArgs = R"({"a":)" + nested(62, "[", "1", "]") + "}";  // 64 levels with the call
    struct Case {
        std::string text;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {R"({"id":7,"cmd":"read_pty","args":{"id":1}})", nullptr},
        {R"({"cmd":"start_oauth_server"})", nullptr},
        {R"({"id":1,"cmd":"x","args":)" + deepArgs + "}", nullptr},
        {R"({"id":1,"cmd":"x","args":{"s":")" + nested(100, "[", "", "") + R"("}})", nullptr},  // brackets in a string
        {R"({"id":1,"cmd":"x","args":{"b":)" + deepArgs + "}}", "nested deeper than 64"},
        // Escapes in a string before the nesting: the string still ends where JSON says.
        {R"({"id":1,"cmd":"x","args":{"s":"\"","b":)" + deepArgs + "}}", "nested deeper than 64"},
        {R"({"id":1,"cmd":"x","args":{"s":"\\","b":)" + deepArgs + "}}", "nested deeper than 64"},
        {R"({"id":1,"cmd":"x","args":)" + nested(100000, R"({"a":)", "0", "}") + "}", "nested deeper than 64"},
        {nested(100000, "[", "", "]"), "nested deeper than 64"},
        {R"({"id":1,"cmd":"x","args":{"data":")" + std::string(kMaxCallBytes, 'x') + R"("}})", "larger than"},
        {"{\"id\":1,", "not JSON"},
        {"[1]", "malformed"},
        {R"({"id":1,"cmd":5})", "malformed"},
    };
    for (const auto& c : cases) {
        auto call = parseBridgeCall(c.text);
        if (!c.error) {
            EXPECT_TRUE(call.ok()) << c.text.substr(0, 80) << ": " << call.error();
        } else {
            ASSERT_FALSE(call.ok()) << c.text.substr(0, 80);
            EXPECT_NE(call.error().find(c.error), std::string::npos) << call.error();
        }
    }
    auto call = parseBridgeCall(R"({"id":7,"cmd":"read_pty","args":{"id":1}})");
    EXPECT_EQ(call.value().id, 7);
    EXPECT_EQ(call.value().command, "read_pty");
    EXPECT_EQ(call.value().args, (Json{{"id", 1}}));
    EXPECT_EQ(parseBridgeCall(R"({"cmd":"x"})").value().args, Json::object());
}

// The line reader of tvr-commands takes the same bounds: a hostile call is
// answered with the reason, and the next call is served.
TEST(BridgeCall, TvrCommandsRefusesADeeplyNestedCallAndServesTheNext) {
    test_support::PipedChild commands({TVR_COMMANDS_BIN});
    ASSERT_TRUE(commands.started());
    commands.write(R"({"id":1,"cmd":"kill_pty","args":)" + nested(1000000, "[", "", "]") + "}\n");
    // The newline that ends the call stands in an ordinary literal because a raw string would keep
    // the backslash and the n.
    commands.write(R"({"id":2,"cmd":"kill_pty","args":{"id":9}})" "\n");
    auto refused = commands.readLine();
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(Json::parse(*refused)["err"].get<std::string>().find("nested deeper than 64"), std::string::npos) << *refused;
    EXPECT_EQ(commands.readLine(), R"({"id":2,"ok":null})");
    commands.closeInput();
    EXPECT_EQ(commands.wait(), 0);
}

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Counts its runs, so a test can tell a call refused during decoding from one that reached
        // the body.
        table.add({"count", {{"id", ArgType::U32}}, RunsOn::MainThread, [this](const Arguments& a) -> CommandResult {
                       ++bodyRuns;
                       return Json(a.u32("id"));
                   }});
        table.add({"fails", {}, RunsOn::MainThread, [](const Arguments&) -> CommandResult {
                       return fail("it failed");
                   }});
        table.add({"slow", {{"ms", ArgType::U32}}, RunsOn::Background, [](const Arguments& a) -> CommandResult {
                       std::this_thread::sleep_for(std::chrono::milliseconds(a.u32("ms")));
                       return Json(std::hash<std::thread::id>{}(std::this_thread::get_id()));
                   }});
    }
    CommandTable table;
    std::atomic<int> bodyRuns{0};
};

TEST_F(DispatchTest, RefusesUnknownAndIllTypedCallsBeforeTheBody) {
    std::vector<CommandResult> answers;
    auto collect = [&](CommandResult r) { answers.push_back(std::move(r)); };
    // False tells the caller that the name is unknown, yet the callback still gets an error, found
    // in answers[0] below.
    EXPECT_FALSE(table.dispatch("Count", Json{{"id", 1}}, collect));  // case-sensitive
    EXPECT_TRUE(table.dispatch("count", Json::object(), collect));
    EXPECT_TRUE(table.dispatch("count", Json{{"id", "1"}}, collect));
    EXPECT_TRUE(table.dispatch("count", Json{{"id", 7}, {"other", true}}, collect));
    EXPECT_TRUE(table.dispatch("fails", Json::object(), collect));
    ASSERT_EQ(answers.size(), 5u);  // exactly one answer per call
    EXPECT_NE(answers[0].error().find("Count"), std::string::npos);
    EXPECT_FALSE(answers[1].ok());
    EXPECT_FALSE(answers[2].ok());
    EXPECT_EQ(answers[3].value(), 7);
    EXPECT_EQ(answers[4].error(), "it failed");
    EXPECT_EQ(bodyRuns, 1);
}

TEST_F(DispatchTest, BackgroundCallsOverlapAndAnswerOffTheCallingThread) {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> order;
    auto caller = std::this_thread::get_id();
    // Both calls use the command "slow"; the labels just tell the answers apart. Run one after the
    // other they would finish as slow, fast; overlapping, the 50 ms call ends about 350 ms
    // earlier.
    for (auto [label, ms] : {std::pair{"slow", 400u}, std::pair{"fast", 50u}}) {
        // The label is copied because the callback outlives this loop pass. The lock inside guards
        // `order` and is held through notify_all, so the waiting test cannot go on and destroy
        // `cv` during that call.
        table.dispatch("slow", Json{{"ms", ms}}, [&, label = std::string(label)](CommandResult r) {
            EXPECT_TRUE(r.ok());
            EXPECT_NE(std::this_thread::get_id(), caller);
            std::lock_guard lock(m);
            order.push_back(label);
            cv.notify_all();
        });
    }
    std::unique_lock lock(m);
    // The predicate is checked before sleeping, so answers that came in before this point are not
    // missed.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return order.size() == 2; }));
    // The short call finished first although it started second: no queueing.
    EXPECT_EQ(order, (std::vector<std::string>{"fast", "slow"}));
}

// With no room for another thread's stack, a background call is answered
// with an error; the host does not abort. Run in a child process of its own,
// whose address space is capped just above what it uses (started afresh, so
// no stack of an earlier thread is cached for reuse).
TEST_F(DispatchTest, BackgroundCallWithoutAThreadIsAnsweredWithAnError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space cap";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first field of statm is the program's size in pages. With 50000 pages of 4096 bytes the
    // cap is 204800000 + 2097152 = 206897152 bytes, so a thread stack of the common 8 MiB does not
    // fit into what is left. The block reports through its exit code: 0 for an error that mentions
    // "thread", 1 for a success, another error or no answer by the time dispatch returns.
    EXPECT_EXIT(
        {
            std::ifstream statm("/proc/self/statm");
            std::size_t pages = 0;
            statm >> pages;
            rlimit cap{};
            cap.rlim_cur = cap.rlim_max = pages * ::sysconf(_SC_PAGESIZE) + 2 * 1024 * 1024;
            ::setrlimit(RLIMIT_AS, &cap);
            std::optional<CommandResult> answer;
            table.dispatch("slow", Json{{"ms", 1}}, [&](CommandResult r) { answer.emplace(std::move(r)); });
            bool refused = answer && !answer->ok() && answer->error().find("thread") != std::string::npos;
            std::fprintf(stderr, "%s\n", answer ? (answer->ok() ? "ok" : answer->error().c_str()) : "no answer");
            std::_Exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Utf8, ReplacesEachMaximalInvalidSubsequenceOnce) {
    struct Case { std::string in, out; };
    const std::string R = "\xEF\xBF\xBD";
    // E2 82 and F0 9F 98 are beginnings of valid sequences, so each becomes one replacement. C0
    // can never begin one and ED cannot be followed by A0, so there the bytes are replaced one by
    // one.
    const Case cases[] = {
        {"abc", "abc"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"\xE2\x82", R},                 // incomplete at the end
        {"\xE2\x82x", R + "x"},          // truncated sequence
        {"\xFF\xFE", R + R},
        {"\xC0\xAF", R + R},             // overlong
        {"\xED\xA0\x80", R + R + R},     // surrogate
        {"\xF0\x9F\x98", R},
        {"a\x80" "b", "a" + R + "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(toValidUtf8(c.in), c.out);
    // Counts the bytes at the end that later input could still complete. A lone 80 is no
    // beginning, so it counts as 0.
    EXPECT_EQ(incompleteUtf8Tail("ab\xE2\x82"), 2u);
    EXPECT_EQ(incompleteUtf8Tail("ab\xE2\x82\xAC"), 0u);
    EXPECT_EQ(incompleteUtf8Tail("ab\xF0"), 1u);
    EXPECT_EQ(incompleteUtf8Tail("ab\x80"), 0u);
}

// Decoding in chunks gives the text of decoding the whole stream at once,
// wherever the stream is cut: valid, invalid and unfinished sequences alike.
TEST(Utf8ChunkDecoder, MatchesWholeStreamDecodingAtEverySplit) {
    // 25 bytes: valid sequences of one to four bytes, a truncated one, FF, an overlong form, a
    // surrogate, a value above U+10FFFF and an unfinished end.
    const std::string stream = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x82x\xFF\xC0\xAF\xED\xA0\x80\xF4\x90\x80\xF0\x9F\x98";
    const std::string whole = toValidUtf8(stream);
    for (std::size_t first = 0; first <= stream.size(); ++first) {
        // `second` starts at `first`, so the middle piece may be empty, as may the outer ones: 351
        // ways to cut the 25 bytes.
        for (std::size_t second = first; second <= stream.size(); ++second) {
            Utf8ChunkDecoder decoder;
            std::string text = decoder.append(std::string_view(stream).substr(0, first));
            text += decoder.append(std::string_view(stream).substr(first, second - first));
            text += decoder.append(std::string_view(stream).substr(second));
            text += decoder.finish();
            ASSERT_EQ(text, whole) << "cut at " << first << " and " << second;
        }
    }
    Utf8ChunkDecoder decoder;
    // E2 82 is held back until finish() gives it up as one replacement. Had it stayed after that,
    // the AC below would complete a euro sign.
    EXPECT_EQ(decoder.append("x\xE2\x82"), "x");
    EXPECT_EQ(decoder.finish(), "\xEF\xBF\xBD");
    EXPECT_EQ(decoder.finish(), "");
    EXPECT_EQ(decoder.append("\xAC"), "\xEF\xBF\xBD") << "a finished decoder keeps no old tail";
}

}  // namespace
}  // namespace tvr
