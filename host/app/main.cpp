// The desktop host's entry point: registries, command handler, window, loop, exit.
#include <cstdio>
#include <string_view>

#include "app/app_config.hpp"
#include "app/command_set.hpp"
#include "assets/serve_asset.hpp"
#include "pty/pty_commands.hpp"
#include "shell/shell.hpp"

int main(int argc, char** argv) {
    using namespace tvr;
    // Answered before the toolkit starts, so it needs no display.
    if (argc > 1 && std::string_view(argv[1]) == "--version") {
        std::printf("%s %s\n", appConfig().productName.c_str(), appConfig().version.c_str());
        return 0;
    }
    // Never destroyed: detached reader and request threads may still use the
    // registries while the process ends.
    auto* state = new HostState();  // ProcessMap first, then PtyMap
    static const CommandTable commands = buildCommandTable(*state);

    AppConfig config = appConfig();
    for (auto origin : embeddedAssets().extraVideoSources) config.frameOrigins.emplace_back(origin);
    for (auto origin : embeddedAssets().backendOrigins) config.backendOrigins.emplace_back(origin);
    auto shell = buildShell(
        config, [](std::string_view path) { return serveAsset(embeddedAssets(), path); },
        [](const std::string& command, const Json& args, Reply reply) {
            commands.dispatch(command, args, std::move(reply));
        });
    if (!shell) {
        std::fprintf(stderr, "error while running the application: the application could not be built: %s\n",
                     shell.error().c_str());
        return 1;
    }
    if (shell.value()->handedOver()) return 0;  // the running instance came forward
    state->emit = shell.value()->eventEmitter();
    state->notify = shell.value()->notifier();
    state->ptys.push = shell.value()->pagePush();
    return shell.value()->run([state](LifecycleEvent event) {
        // The page that held the ids is gone: nobody reads those terminals or
        // polls those programs again.
        if (event == LifecycleEvent::PageReplaced) {
            endAllPtySessions(state->ptys);
            killChildrenAtExit(state->processes);
        }
        // At the final exit terminal sessions are left alone.
        if (event == LifecycleEvent::Exit) killChildrenAtExit(state->processes);
    });
}
