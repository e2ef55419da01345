#pragma once
// The application's compiled-in identity and its one window.

#include "shell/shell.hpp"

namespace tvr {

inline AppConfig appConfig() {
    return AppConfig{
        .productName = "TVR Student",
        .version = TVR_VERSION,
        .packageName = "tvr-student",
        .identifier = TVR_APP_IDENTIFIER,
        .desktopEntry = "tavrel-student",
        .window =
            {
                .label = "main",
                .title = "Tavrel",
                .width = 1440,
                .height = 900,
                .minWidth = 1000,
                .minHeight = 600,
                .entryPath = "/index.html",
            },
        .frameOrigins = {},    // the build's own, added at start
        .backendOrigins = {},  // the build's own, added at start
    };
}

}  // namespace tvr
