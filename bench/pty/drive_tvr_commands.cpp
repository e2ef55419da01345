// Drives tvr-commands over its JSON lines the way the terminal panel does,
// but in a tight loop: spawn_pty, `cat FILE`, read_pty until the end marker.
// Then the cost of one read_pty round trip on an idle session, beside the
// round trip of the cheapest registry command (is_process_running of an
// unknown pid) as the bridge's own floor.
// Usage: drive_tvr_commands TVR_COMMANDS FILE
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

FILE* toHost;
FILE* fromHost;

std::string callRaw(const std::string& cmd, const Json& args) {
    static int id = 0;
    std::string line = Json{{"id", ++id}, {"cmd", cmd}, {"args", args}}.dump() + "\n";
    std::fwrite(line.data(), 1, line.size(), toHost);
    std::fflush(toHost);
    std::string answer;
    char chunk[65536];
    while (std::fgets(chunk, sizeof chunk, fromHost)) {
        answer += chunk;
        if (!answer.empty() && answer.back() == '\n') break;
    }
    return answer;
}

Json call(const std::string& cmd, const Json& args) {
    std::string answer = callRaw(cmd, args);
    Json parsed = Json::parse(answer);
    if (parsed.contains("err")) throw std::runtime_error(cmd + ": " + parsed["err"].get<std::string>());
    return parsed["ok"];
}

// The byte length of read_pty's `output` in a raw answer line, found without a
// full parse so the driver's own cost stays small beside the host's. Escapes
// count as the bytes they stand for.
std::string_view rawOutput(const std::string& answer) {
    const std::string key = "\"output\":\"";
    std::size_t start = answer.find(key);
    if (start == std::string::npos) throw std::runtime_error("read_pty failed: " + answer);
    start += key.size();
    std::size_t end = start;
    while (answer[end] != '"') end += answer[end] == '\\' ? 2 : 1;
    return std::string_view(answer).substr(start, end - start);
}

long long decodedBytes(std::string_view raw) {
    long long bytes = 0;
    for (std::size_t i = 0; i < raw.size(); ++i, ++bytes) {
        if (raw[i] != '\\') continue;
        if (raw[i + 1] != 'u') { ++i; continue; }
        unsigned code = std::stoul(std::string(raw.substr(i + 2, 4)), nullptr, 16);
        bytes += code < 0x80 ? 0 : code < 0x800 ? 1 : 2;
        i += 5;
    }
    return bytes;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: drive_tvr_commands TVR_COMMANDS FILE\n";
        return 2;
    }
    int in[2], out[2];
    if (pipe(in) || pipe(out)) return 1;
    pid_t host = fork();
    if (host == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]); close(in[1]); close(out[0]); close(out[1]);
        setenv("SHELL", "/bin/sh", 1);
        execl(argv[1], argv[1], (char*)nullptr);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toHost = fdopen(in[1], "w");
    fromHost = fdopen(out[0], "r");

    auto id = call("spawn_pty", {{"cols", 80}, {"rows", 24}});
    const std::string marker = "END-OF-BENCH-2";
    auto start = Clock::now();
    call("write_pty", {{"id", id}, {"data", std::string("cat '") + argv[2] + "'; echo END-OF-BENCH-$((1+1))\n"}});
    long long bytes = 0, reads = 0;
    std::string tail;
    while (true) {
        std::string answer = callRaw("read_pty", {{"id", id}});
        std::string_view output = rawOutput(answer);
        ++reads;
        bytes += decodedBytes(output);
        tail += output;
        if (tail.size() > 64) tail.erase(0, tail.size() - 64);
        if (tail.find(marker) != std::string::npos) break;
    }
    double transfer = seconds(Clock::now() - start);
    std::printf("tvr-commands: %lld bytes in %.3f s = %.1f MiB/s (%lld read_pty calls)\n", bytes, transfer,
                bytes / transfer / (1 << 20), reads);

    const int rounds = 10000;
    auto idleStart = Clock::now();
    for (int i = 0; i < rounds; ++i) call("read_pty", {{"id", id}});
    double idle = seconds(Clock::now() - idleStart);
    auto floorStart = Clock::now();
    for (int i = 0; i < rounds; ++i) call("is_process_running", {{"pid", 0}});
    double floor = seconds(Clock::now() - floorStart);
    std::printf("idle read_pty round trip: %.1f us (is_process_running of an unknown pid: %.1f us), %d calls each\n",
                idle / rounds * 1e6, floor / rounds * 1e6, rounds);

    call("kill_pty", {{"id", id}});
    fclose(toHost);
    waitpid(host, nullptr, 0);
    return 0;
}
