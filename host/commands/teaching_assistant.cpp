#include "commands/teaching_assistant.hpp"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include <curl/curl.h>

#include "bridge/utf8.hpp"

#ifndef TVR_MESSAGES_API_URL
#error "TVR_MESSAGES_API_URL must name the messages API's base address"
#endif

namespace tvr {
namespace {

constexpr const char* kKeyVariable = "ANTHROPIC_API_KEY";

void ensureCurlInitialised() {
    // Once per process, before the first handle; thread-safe as a static.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

Error keyMissing() {
    // The chat shows students only an apology, so whoever runs the app learns
    // the cause here, once.
    static std::once_flag told;
    std::call_once(told, [] {
        std::fputs("teaching assistant: ANTHROPIC_API_KEY is not set (or not UTF-8); questions cannot be answered\n", stderr);
    });
    return fail("ANTHROPIC_API_KEY not set");
}

Result<std::string> apiKeyFromEnvironment() {
    const char* raw = std::getenv(kKeyVariable);
    if (raw == nullptr) return keyMissing();
    std::string key(raw);
    if (toValidUtf8(key) != key) return keyMissing();
    return key;
}

// A header value may hold visible characters, spaces and tabs only; anything
// else (a line feed above all) would let the value rewrite the request.
bool isValidHeaderValue(std::string_view value) {
    for (unsigned char c : value) {
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    }
    return true;
}

std::string apiKeyHeader(const std::string& key) {
    // curl drops a "name:" header with nothing after the colon; "name;" is its
    // spelling for a header that is sent with an empty value.
    if (key.find_first_not_of(" \t") == std::string::npos) return "x-api-key;";
    return "x-api-key: " + key;
}

std::string messagesUrl(std::string base) {
    if (!base.empty() && base.back() == '/') base.pop_back();
    return base + std::string(kMessagesApiPath);
}

std::string schemeOf(const std::string& url) {
    auto colon = url.find("://");
    return colon == std::string::npos ? "https" : url.substr(0, colon);
}

using Clock = std::chrono::steady_clock;

struct Exchange {
    explicit Exchange(const AssistantRequestLimits& l) : limits(l) {}
    const AssistantRequestLimits& limits;
    std::string body;
    bool headersComplete = false;  // of the latest response, redirects included
    // Set once connected; moved on by every byte received or sent.
    std::optional<Clock::time_point> lastActivity;
    curl_off_t lastSent = 0;
    bool bodyTooLarge = false;
    bool stalled = false;
};

size_t collectBody(char* data, size_t size, size_t count, void* exchange) {
    auto* ex = static_cast<Exchange*>(exchange);
    ex->lastActivity = Clock::now();
    if (size * count > ex->limits.maxBody - ex->body.size()) {
        ex->bodyTooLarge = true;
        return 0;  // ends the transfer
    }
    ex->body.append(data, size * count);
    return size * count;
}

size_t watchHeaders(char* data, size_t size, size_t count, void* exchange) {
    std::string_view line(data, size * count);
    auto* ex = static_cast<Exchange*>(exchange);
    ex->lastActivity = Clock::now();
    if (line.starts_with("HTTP/")) ex->headersComplete = false;
    else if (line == "\r\n" || line == "\n") ex->headersComplete = true;
    return size * count;
}

// Called about once a second even while nothing moves.
int watchForStall(void* exchange, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
    auto* ex = static_cast<Exchange*>(exchange);
    if (!ex->lastActivity) return 0;  // still connecting: the connection limit applies
    if (sent != ex->lastSent) {
        ex->lastSent = sent;
        ex->lastActivity = Clock::now();
        return 0;
    }
    if (Clock::now() - *ex->lastActivity < ex->limits.stall) return 0;
    ex->stalled = true;
    return 1;  // ends the transfer
}

std::string durationText(std::chrono::milliseconds d) {
    if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
    return std::to_string(d.count()) + " ms";
}

std::string sizeText(std::size_t bytes) {
    if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Failures that happen while the body is read, after a complete status and headers.
bool isBodyReadFailure(CURLcode code) {
    switch (code) {
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return true;
        default:
            return false;
    }
}

std::string transferErrorText(CURLcode code, const char* detail) {
    return detail[0] != '\0' ? std::string(detail) : std::string(curl_easy_strerror(code));
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Scheme, host and port (the scheme's default when none is written), or none
// when the address does not parse.
std::optional<std::string> originOf(const char* address) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address, 0) != CURLUE_OK) return std::nullopt;
    std::string origin;
    for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        char* text = nullptr;
        if (curl_url_get(url.get(), part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) return std::nullopt;
        origin += text;
        origin += ' ';
        curl_free(text);
    }
    for (char& c : origin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return origin;
}

// The key goes only to the configured origin: a redirect elsewhere is
// stopped after its connection is made and before its request is sent.
struct OriginGuard {
    CURL* handle = nullptr;
    std::optional<std::string> allowed;
    Exchange* exchange = nullptr;
    bool refused = false;
};

// Runs once each connection is made, before its request is sent.
int checkRequestOrigin(void* guard, char*, char*, int, int) {
    auto* g = static_cast<OriginGuard*>(guard);
    g->exchange->lastActivity = Clock::now();  // the stall limit starts here
    char* current = nullptr;
    if (curl_easy_getinfo(g->handle, CURLINFO_EFFECTIVE_URL, &current) == CURLE_OK && current && g->allowed &&
        originOf(current) == g->allowed)
        return CURL_PREREQFUNC_OK;
    g->refused = true;
    return CURL_PREREQFUNC_ABORT;
}

struct CurlHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

Result<std::string> askTeachingAssistant(const TeachingAssistantQuestion& question, const std::string& endpointBase,
                                         const AssistantRequestLimits& limits) {
    auto key = apiKeyFromEnvironment();
    if (!key) return fail(key.error());
    const std::string body = buildMessagesRequestBody(question);
    // Never echo the value: it is the key.
    if (!isValidHeaderValue(key.value())) return fail("builder error: invalid x-api-key header value");

    ensureCurlInitialised();
    std::unique_ptr<CURL, CurlHandleDeleter> curl(curl_easy_init());
    if (!curl) return fail("failed to create the HTTPS client");

    curl_slist* headers = nullptr;
    for (const std::string& header :
         {apiKeyHeader(key.value()), std::string("anthropic-version: ") + std::string(kMessagesApiVersion),
          std::string("content-type: application/json"),
          std::string("Expect:")}) {  // no 100-continue round trip before the body
        curl_slist* grown = curl_slist_append(headers, header.c_str());
        if (!grown) {
            curl_slist_free_all(headers);
            return fail("failed to build the request headers");
        }
        headers = grown;
    }
    std::unique_ptr<curl_slist, HeaderListDeleter> headerList(headers);

    const std::string url = messagesUrl(endpointBase);
    // Redirects stay on the base address's scheme, so the key is never sent in the clear.
    const std::string redirectScheme = schemeOf(url);
    Exchange exchange(limits);
    char errorDetail[CURL_ERROR_SIZE] = {};
    CURL* h = curl.get();
    OriginGuard guard{h, originOf(url.c_str()), &exchange};
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, redirectScheme.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, watchHeaders);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorDetail);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, checkRequestOrigin);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &guard);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBody));
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, watchForStall);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);

    const CURLcode outcome = curl_easy_perform(h);
    if (guard.refused) return fail("redirect to another host refused: the request goes only to " + url);
    if (exchange.bodyTooLarge || outcome == CURLE_FILESIZE_EXCEEDED)
        return fail("the assistant service's response is over " + sizeText(limits.maxBody) + " (the size limit)");
    if (exchange.stalled)
        return fail("the assistant service sent nothing for " + durationText(limits.stall) + " (the stall limit)");
    // No overall time-out is set, so this can only be the connection's.
    if (outcome == CURLE_OPERATION_TIMEDOUT)
        return fail("no connection to the assistant service within " + durationText(limits.connect) + " (the connection limit)");
    long status = 0;
    const CURLcode statusRead = curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (statusRead != CURLE_OK && outcome == CURLE_OK)
        return fail(std::string("cannot read the response status: ") + curl_easy_strerror(statusRead));
    const bool success = status >= 200 && status <= 299;

    if (outcome != CURLE_OK) {
        // A response whose body broke off: an error status still reports
        // itself, with the body it could not read left out.
        if (exchange.headersComplete && isBodyReadFailure(outcome) && !success && status != 0)
            return fail(apiErrorMessage(""));
        return fail(toValidUtf8(transferErrorText(outcome, errorDetail)));
    }
    if (!success) return fail(apiErrorMessage(exchange.body));
    return answerFromSuccessBody(exchange.body);
}

void registerTeachingAssistantCommand(CommandTable& table) {
    table.add({"ask_ta",
               {{"context", ArgType::String}, {"history", ArgType::History}, {"question", ArgType::String}},
               RunsOn::Background,
               [](const Arguments& args) -> CommandResult {
                   TeachingAssistantQuestion question{args.text("context"), args.history("history"),
                                                      args.text("question")};
                   auto answer = askTeachingAssistant(question, TVR_MESSAGES_API_URL);
                   if (!answer) return fail(answer.error());
                   return Json(std::move(answer.value()));
               }});
}

}  // namespace tvr
