// `ask_ta` against a loopback stand-in of the messages API that records every
// request it receives (tests/data/messages_api_stub.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

#include <curl/curl.h>

#include "commands/teaching_assistant.hpp"
#include "support/piped_child.hpp"

namespace tvr {
namespace {

using test_support::PipedChild;
using namespace std::chrono_literals;

constexpr const char* kKey = "sk-test-7c1e9d";

class MessagesApiStub {
public:
    MessagesApiStub() : process_({"python3", std::string(TVR_TEST_DATA_DIR) + "/messages_api_stub.py"}) {
        auto line = process_.readLine();
        if (line && line->starts_with("PORT ")) port_ = std::stoi(line->substr(5));
    }
    bool running() const { return port_ > 0; }
    std::string base(const std::string& scenario) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + scenario;
    }
    // Every request received so far, oldest first.
    Json requests() const {
        std::string text;
        CURL* h = curl_easy_init();
        std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/__requests";
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* out) {
            static_cast<std::string*>(out)->append(d, s * n);
            return s * n;
        });
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &text);
        curl_easy_perform(h);
        curl_easy_cleanup(h);
        return Json::parse(text, nullptr, false);
    }

private:
    PipedChild process_;
    int port_ = 0;
};

std::string fromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Header values by lower-cased name; a name sent twice keeps both.
std::multimap<std::string, std::string> headersOf(const Json& request) {
    std::multimap<std::string, std::string> out;
    for (const auto& pair : request["headers"]) {
        std::string name = pair[0];
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out.emplace(name, pair[1]);
    }
    return out;
}

TeachingAssistantQuestion questionFrom(const std::string& context, const char* historyJson, const std::string& question) {
    // Through the bridge's own decoder, so both record forms arrive as the page may send them.
    auto args = decodeArguments("ask_ta", {{"history", ArgType::History}}, Json{{"history", Json::parse(historyJson)}});
    EXPECT_TRUE(args.ok());
    return {context, args.value().history("history"), question};
}

class AskTeachingAssistant : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stub.running()) << "the loopback messages API stub did not start";
        ::setenv("ANTHROPIC_API_KEY", kKey, 1);
        ::setenv("no_proxy", "127.0.0.1", 1);  // a proxy from the environment must not sit in between
    }
    void TearDown() override { ::unsetenv("ANTHROPIC_API_KEY"); }
    MessagesApiStub stub;
};

const std::string kInstructions =
    "You are a helpful TA assistant for a live coding course. Answer questions concisely and helpfully, "
    "scoped to the lesson content below. If you don't know something or it's outside the lesson scope, "
    "say so and suggest asking the instructor.\\n\\n";

TEST_F(AskTeachingAssistant, SendsTheExactBodyAndHeaders) {
    struct Case {
        std::string context;
        const char* history;
        std::string question;
        std::string body;
    };
    const Case cases[] = {
        {"", "[]", "What is ls?",
         R"({"max_tokens":1024,"messages":[{"content":"What is ls?","role":"user"}],"model":"claude-haiku-4-5-20251001","system":")" +
             kInstructions + R"("})"},
        {"Course: Shell 101\nLesson: pipes\nCWD: /home/s", 
         R"([{"role":"user","content":"hi","extra":true},{"role":"user","content":"again"},["assistant","Hello \"you\" é"],["tutor","x"]])",
         "and now?",
         R"({"max_tokens":1024,"messages":[{"content":"hi","role":"user"},{"content":"again","role":"user"},)"
         R"({"content":"Hello \"you\" é","role":"assistant"},{"content":"x","role":"tutor"},{"content":"and now?","role":"user"}],)"
         R"("model":"claude-haiku-4-5-20251001","system":")" + kInstructions + R"(Course: Shell 101\nLesson: pipes\nCWD: /home/s"})"},
    };
    for (const auto& c : cases) {
        auto answer = askTeachingAssistant(questionFrom(c.context, c.history, c.question), stub.base("text"));
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(answer.value(), "Hello there");
    }
    Json seen = stub.requests();
    ASSERT_EQ(seen.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(seen[i]["method"], "POST");
        EXPECT_EQ(seen[i]["path"], "/text/v1/messages");
        EXPECT_EQ(fromHex(seen[i]["body"]), cases[i].body);
        auto headers = headersOf(seen[i]);
        std::multimap<std::string, std::string> expected{
            {"accept", "*/*"},
            {"anthropic-version", "2023-06-01"},
            {"content-length", std::to_string(cases[i].body.size())},
            {"content-type", "application/json"},
            {"host", stub.base("").substr(7, stub.base("").size() - 8)},
            {"x-api-key", kKey},
        };
        EXPECT_EQ(headers, expected);  // nothing more: no user-agent, no expect
    }
}

TEST_F(AskTeachingAssistant, SendsAnEmptyKeyAsAnEmptyHeader) {
    ::setenv("ANTHROPIC_API_KEY", "", 1);
    auto answer = askTeachingAssistant({"", {}, "q"}, stub.base("text"));
    ASSERT_TRUE(answer.ok()) << answer.error();
    Json seen = stub.requests();
    ASSERT_EQ(seen.size(), 1u);
    auto headers = headersOf(seen[0]);
    ASSERT_EQ(headers.count("x-api-key"), 1u);
    EXPECT_EQ(headers.find("x-api-key")->second, "");
}

TEST_F(AskTeachingAssistant, TakesTheAnswerOrTheErrorFromTheResponse) {
    struct Case {
        const char* scenario;
        bool ok;
        std::string text;  // the answer, or the start of the error
        bool exact;
    };
    const std::string fallback = "Sorry, I couldn't generate a response.";
    const Case cases[] = {
        {"text", true, "Hello there", true},
        {"empty-text", true, "", true},
        {"several", true, "first", true},
        {"created", true, "created", true},
        {"empty-content", true, fallback, true},
        {"tool-first", true, fallback, true},
        {"text-not-string", true, fallback, true},
        {"not-object", true, fallback, true},
        {"no-content", true, fallback, true},
        {"redirect", true, "Hello there", true},  // 307 keeps the POST and its body
        {"not-json", false, "error decoding response body: ", false},
        {"unauthorized", false,
         R"(API error: {"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})", true},
        {"overloaded", false, "API error: over\xEF\xBF\xBDloaded", true},
        {"empty-error", false, "API error: ", true},
        {"cut-error", false, "API error: ", true},  // body unreadable: left out
        {"cut-text", false, "", false},              // the client's own text
        {"loop", false, "", false},  // too many redirects: the client's own text
    };
    for (const auto& c : cases) {
        auto answer = askTeachingAssistant({"ctx", {}, "q"}, stub.base(c.scenario));
        ASSERT_EQ(answer.ok(), c.ok) << c.scenario << ": " << (answer.ok() ? answer.value() : answer.error());
        const std::string& got = c.ok ? answer.value() : answer.error();
        if (c.exact) EXPECT_EQ(got, c.text) << c.scenario;
        else EXPECT_TRUE(got.starts_with(c.text) && got.size() > c.text.size()) << c.scenario << ": " << got;
        EXPECT_EQ(got.find(kKey), std::string::npos) << c.scenario;
    }
    // The redirected call reached its new address with the same body; the
    // loop was followed 10 times after the first request, then given up.
    Json seen = stub.requests();
    std::size_t loops = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        loops += seen[i]["path"] == "/loop/v1/messages";
        if (seen[i]["path"] == "/redirect/v1/messages") {
            ASSERT_LT(i + 1, seen.size());
            EXPECT_EQ(seen[i + 1]["path"], "/text/v1/messages");
            EXPECT_EQ(seen[i + 1]["body"], seen[i]["body"]);
        }
    }
    EXPECT_EQ(loops, 11u);
}

TEST_F(AskTeachingAssistant, NeverSendsTheKeyToARedirectsOtherHost) {
    for (const char* scenario : {"to-other-host", "to-other-port"}) {
        auto answer = askTeachingAssistant({"", {}, "q"}, stub.base(scenario));
        ASSERT_FALSE(answer.ok()) << scenario << ": " << answer.value();
        EXPECT_TRUE(answer.error().starts_with("redirect to another host refused")) << answer.error();
    }
    // Only the configured listener was asked; nothing at all reached the others.
    Json seen = stub.requests();
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& request : seen) EXPECT_EQ(request["listener"], "main") << request.dump();
}

TEST_F(AskTeachingAssistant, RefusedConnectionIsTheClientsError) {
    // A port that was just free: nothing listens there.
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(probe);
    std::string base = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    auto answer = askTeachingAssistant({"", {}, "q"}, base);
    ASSERT_FALSE(answer.ok());
    EXPECT_FALSE(answer.error().empty());
    EXPECT_EQ(answer.error().find(kKey), std::string::npos);
}

// A server that stops answering, or sends without end, ends the call with an
// error naming the limit; an answer that keeps arriving is never cut. The
// stall limit is shortened here; the size limit is the real one.
TEST_F(AskTeachingAssistant, StalledOrOversizedResponsesEndWithTheirLimit) {
    const AssistantRequestLimits limits{15'000ms, 500ms, 4u << 20};
    const std::string stalled = "the assistant service sent nothing for 500 ms (the stall limit)";
    const std::string tooLarge = "the assistant service's response is over 4 MiB (the size limit)";
    const std::pair<const char*, std::string> failures[] = {
        {"silent", stalled},              // accepts the request, never answers
        {"headers-then-stall", stalled},  // status and headers, then nothing
        {"huge", tooLarge},               // 5 MiB announced by its length
        {"huge-unsized", tooLarge},       // 5 MiB in chunks, no length up front
        {"huge-error", tooLarge},         // an error status is bounded too
    };
    for (const auto& [scenario, error] : failures) {
        auto answer = askTeachingAssistant({"", {}, "q"}, stub.base(scenario), limits);
        ASSERT_FALSE(answer.ok()) << scenario;
        EXPECT_EQ(answer.error(), error) << scenario;
    }
    // Pieces 150 ms apart for about 1.5 s: longer than the stall limit, never stalled.
    auto trickled = askTeachingAssistant({"", {}, "q"}, stub.base("trickle"), limits);
    ASSERT_TRUE(trickled.ok()) << trickled.error();
    EXPECT_EQ(trickled.value(), "slow but steady");
}

// A listener whose queue is full takes no more connections: the handshake
// never completes, and the connection limit ends the call.
TEST_F(AskTeachingAssistant, AConnectionThatNeverCompletesEndsWithTheConnectionLimit) {
    auto socketOn = [](sockaddr_in& address) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd;
    };
    sockaddr_in address{};
    int listener = socketOn(address);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // Never accepted, it fills the queue (room for one with a backlog of 0).
    int filler = socketOn(address);
    ::fcntl(filler, F_SETFL, O_NONBLOCK);
    ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    pollfd connected{filler, POLLOUT, 0};
    ASSERT_EQ(::poll(&connected, 1, 10'000), 1) << "the filler's handshake did not complete";

    const AssistantRequestLimits limits{300ms, 60'000ms, 4u << 20};
    std::string base = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    auto started = std::chrono::steady_clock::now();
    auto answer = askTeachingAssistant({"", {}, "q"}, base, limits);
    // Far sooner than the system gives up on a handshake by itself (about two minutes).
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "no connection to the assistant service within 300 ms (the connection limit)");
    ::close(filler);
    ::close(listener);
}

TEST_F(AskTeachingAssistant, WithoutAUsableKeyNothingIsSent) {
    struct Case {
        const char* label;
        std::optional<std::string> key;
        std::string error;
    };
    const Case cases[] = {
        {"unset", std::nullopt, "ANTHROPIC_API_KEY not set"},
        {"not UTF-8", std::string("sk-\xFF\xFE"), "ANTHROPIC_API_KEY not set"},
        {"line feed in the value", std::string("sk-a\r\nx-evil: 1"), "builder error: invalid x-api-key header value"},
    };
    for (const auto& c : cases) {
        if (c.key) ::setenv("ANTHROPIC_API_KEY", c.key->c_str(), 1);
        else ::unsetenv("ANTHROPIC_API_KEY");
        auto answer = askTeachingAssistant({"", {}, "q"}, stub.base("text"));
        ASSERT_FALSE(answer.ok()) << c.label;
        EXPECT_EQ(answer.error(), c.error) << c.label;
    }
    EXPECT_EQ(stub.requests().size(), 0u);
}

TEST_F(AskTeachingAssistant, OverlappingCallsRunTogether) {
    // The stub answers "pair" only while two calls are in flight at once.
    Result<std::string> first = fail(""), second = fail("");
    std::thread a([&] { first = askTeachingAssistant({"", {}, "one"}, stub.base("pair")); });
    std::thread b([&] { second = askTeachingAssistant({"", {}, "two"}, stub.base("pair")); });
    a.join();
    b.join();
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(first.value(), "together");
    EXPECT_EQ(second.value(), "together");
}

TEST(AskTeachingAssistantCommand, IsRegisteredAndRefusesAnUnsetKeyOverTheBridge) {
    std::vector<std::string> environment{"PATH=/usr/bin:/bin"};
    PipedChild commands({TVR_COMMANDS_BIN}, environment);
    ASSERT_TRUE(commands.started());
    commands.write(R"({"id":1,"cmd":"ask_ta","args":{"context":"","history":[["user","a"]],"question":"q"}})" "\n"
                   R"({"id":2,"cmd":"ask_ta","args":{"context":"","history":[]}})" "\n");
    commands.closeInput();
    std::map<int, Json> answers;
    while (auto line = commands.readLine()) {
        Json answer = Json::parse(*line);
        answers[answer["id"].get<int>()] = answer;
    }
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1]["err"], "ANTHROPIC_API_KEY not set");
    EXPECT_TRUE(answers[2].contains("err"));  // the bridge's argument error for `question`
    EXPECT_NE(answers[2]["err"].get<std::string>().find("question"), std::string::npos);
    EXPECT_EQ(commands.wait(), 0);
}

// On demand: --gtest_also_run_disabled_tests --gtest_filter='*Benchmark*'.
// The host's own overhead of one call: ask_ta (fresh client, body building,
// answer parsing) against the same POST written by hand on a fresh socket,
// both to the same loopback stub, median of many sequential calls.
TEST_F(AskTeachingAssistant, DISABLED_BenchmarkOneCallAgainstTheLoopbackStub) {
    using Clock = std::chrono::steady_clock;
    constexpr int kCalls = 300;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    TeachingAssistantQuestion question{"Course: Shell 101", {{"user", "hi"}, {"assistant", "hello"}}, "What is ls?"};
    const std::string body = buildMessagesRequestBody(question);
    const std::string base = stub.base("text");
    const int port = std::stoi(base.substr(base.rfind(':') + 1));
    const std::string raw = "POST /text/v1/messages HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\nx-api-key: " +
                            std::string(kKey) + "\r\nanthropic-version: 2023-06-01\r\ncontent-type: application/json\r\n"
                            "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    auto handWritten = [&] {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
        char chunk[4096];
        while (::recv(fd, chunk, sizeof chunk, 0) > 0) {}
        ::close(fd);
    };
    std::vector<double> viaHost, viaHand;
    for (int i = 0; i < kCalls + 20; ++i) {
        auto t0 = Clock::now();
        auto answer = askTeachingAssistant(question, base);
        auto t1 = Clock::now();
        handWritten();
        auto t2 = Clock::now();
        ASSERT_TRUE(answer.ok());
        if (i < 20) continue;  // warm-up
        viaHost.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        viaHand.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    std::printf("ask_ta, %d sequential calls to the loopback stub (python http.server):\n"
                "  median via askTeachingAssistant: %.0f us\n"
                "  median via a hand-written POST:  %.0f us\n"
                "  host overhead (difference):      %.0f us\n",
                kCalls, median(viaHost), median(viaHand), median(viaHost) - median(viaHand));
}

}  // namespace
}  // namespace tvr
