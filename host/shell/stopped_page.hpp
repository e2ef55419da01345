#pragma once
// The host's own page for a window whose app page cannot be kept running:
// plain HTML, no script, one button that loads the app page again.

#include <string>
#include <string_view>

namespace tvr {

// Where the page is shown (on the app's origin, so the window keeps it).
inline constexpr std::string_view kStoppedPageUri = "app://localhost/__stopped";

inline std::string escapeHtml(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// "<product> stopped working: <reason>" and a "Reload" button that asks for `entryUri`.
inline std::string stoppedPageHtml(std::string_view product, std::string_view reason, std::string_view entryUri) {
    const std::string message = escapeHtml(product) + " stopped working: " + escapeHtml(reason);
    return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
           "form-action app:\">"
           "<title>" + message + "</title><style>"
           "html{color-scheme:dark light}"
           "body{margin:0;height:100vh;display:flex;align-items:center;justify-content:center;"
           "font:15px/1.5 system-ui,sans-serif;background:#0a0a0f;color:#e6e6eb}"
           "main{max-width:34em;padding:24px;text-align:center}"
           "button{margin-top:16px;font:inherit;padding:8px 22px;border-radius:8px;border:none;"
           "background:#2dd4bf;color:#0a0a0f;font-weight:600;cursor:pointer}"
           "</style></head><body><main><p id=\"stopped\">" + message + "</p>"
           "<form method=\"get\" action=\"" + escapeHtml(entryUri) + "\"><button type=\"submit\" autofocus>Reload</button>"
           "</form></main></body></html>";
}

}  // namespace tvr
