#pragma once
// Scripts the shell injects into the top frame before the page's own scripts.
//
// The native message handler lives only in an isolated script world, so no
// page script and no iframe (of any origin) can post to it. The relay in that
// world and the shim in the page's world talk through string-only DOM events
// on the top document, which cross-origin frames cannot reach. Requests and
// events travel as JSON text; answers as plain objects, which the page's world
// receives as its own copy (the engine clones an object detail between
// worlds), so a large answer is never turned into text and parsed again. A
// long string in an answer (a flood's read_pty output is a megabyte) goes
// ahead of it as an event of its own whose detail is that string: the engine
// hands a string detail to the other world as it is, where cloning would copy
// it twice more and churn the page's memory.

namespace tvr::gtk {

inline constexpr const char* kBridgeWorld = "tvrbridge";
// Message channels of the isolated world.
inline constexpr const char* kBridgeChannel = "bridge";
inline constexpr const char* kOpenLinkChannel = "openLink";

// Page world: the hosted flag and the bridge object.
inline constexpr const char* kPageShim = R"JS((function () {
  "use strict";
  if (window.__TVR_BRIDGE__) return;
  var pending = new Map(), listeners = new Map(), nextId = 1, parts = [];
  // The web process's sender of calls as user messages (bridge_call_message.hpp),
  // when it is there: taken before any page script runs.
  var send = typeof window.__TVR_SEND__ === "function" ? window.__TVR_SEND__ : null;
  function parse(text) { try { return JSON.parse(text); } catch (_) { return null; } }
  function settle(call, r) {
    if (!r || !r.ok) call.reject(String(r && r.error !== undefined ? r.error : "bridge failure"));
    else call.resolve(r.value);
  }
  // The long strings of the answer that follows, in order.
  document.addEventListener("tvr-bridge-part", function (e) {
    if (typeof e.detail === "string") parts.push(e.detail);
  });
  document.addEventListener("tvr-bridge-response", function (e) {
    var msg = e.detail, taken = parts;
    parts = [];
    if (!msg || typeof msg !== "object" || !pending.has(msg.id)) return;
    var call = pending.get(msg.id);
    pending.delete(msg.id);
    if (!msg.r || !msg.r.ok) {
      call.reject(String(msg.r && msg.r.error !== undefined ? msg.r.error : "bridge failure"));
      return;
    }
    var value = msg.r.value;
    if (Array.isArray(msg.parts)) {
      if (msg.parts.length !== taken.length || !value || typeof value !== "object") {
        call.reject("bridge failure");
        return;
      }
      msg.parts.forEach(function (key, i) { value[key] = taken[i]; });
    }
    call.resolve(value);
  });
  document.addEventListener("tvr-bridge-event", function (e) {
    var msg = parse(e.detail);
    if (!msg || !listeners.has(msg.name)) return;
    Array.from(listeners.get(msg.name)).forEach(function (handler) {
      try { handler(msg.payload); } catch (err) { console.error(err); }
    });
  });
  var bridge = Object.freeze({
    invoke: function (command, args, options) {
      return new Promise(function (resolve, reject) {
        var id = nextId++, text;
        try {
          text = JSON.stringify({ id: id, cmd: String(command), args: args === undefined ? {} : args });
        } catch (err) {
          reject(String(err && err.message ? err.message : err));
          return;
        }
        // read_pty's answers can be megabytes of text: they keep the script
        // channel, whose answers arrive as objects, not text to parse again.
        // A "tvr-bridge-call" event names each call sent so, as request events
        // name the relay's (benchmarks count the page's host calls by them).
        if (send && command !== "read_pty") {
          document.dispatchEvent(new CustomEvent("tvr-bridge-call", { detail: String(command) }));
          send(text, function (reply) { settle({ resolve: resolve, reject: reject }, parse(reply)); });
          return;
        }
        pending.set(id, { resolve: resolve, reject: reject });
        document.dispatchEvent(new CustomEvent("tvr-bridge-request", { detail: text }));
      });
    },
    listen: function (name, handler) {
      if (!listeners.has(name)) listeners.set(name, new Set());
      var entry = function (payload) { handler(payload); };
      listeners.get(name).add(entry);
      return function () { var set = listeners.get(name); if (set) set.delete(entry); };
    }
  });
  Object.defineProperty(window, "__TVR_BRIDGE__", { value: bridge, enumerable: false });
  Object.defineProperty(window, "__TVR_HOSTED__", { value: true, enumerable: false });
})();)JS";

// Isolated world: forwards requests to native and answers back; sends the
// links the user activates in the top frame to the system browser.
//
// A request is rebuilt from its three parts (id, command name, arguments)
// rather than passed on as the page wrote it, so nothing else a page script
// puts in it reaches native code. Opening a link has a channel of its own,
// posted to only from a trusted click: page scripts cannot reach it.
inline constexpr const char* kIsolatedRelay = R"JS((function () {
  "use strict";
  var bridge = window.webkit.messageHandlers.bridge;
  var openLink = window.webkit.messageHandlers.openLink;
  // Strings of an answer's value this long go ahead as parts (see above).
  var PART_LENGTH = 16384;
  function answer(id, envelope) {
    var value = envelope && envelope.ok ? envelope.value : null, parts = [];
    if (value && typeof value === "object" && !Array.isArray(value)) {
      Object.keys(value).forEach(function (key) {
        if (typeof value[key] !== "string" || value[key].length < PART_LENGTH) return;
        document.dispatchEvent(new CustomEvent("tvr-bridge-part", { detail: value[key] }));
        parts.push(key);
        value[key] = "";
      });
    }
    var detail = { id: id, r: envelope };
    if (parts.length) detail.parts = parts;
    document.dispatchEvent(new CustomEvent("tvr-bridge-response", { detail: detail }));
  }
  function failure(err) {
    return { ok: false, error: String(err && err.message ? err.message : err) };
  }
  document.addEventListener("tvr-bridge-request", function (e) {
    if (typeof e.detail !== "string") return;
    var request;
    try { request = JSON.parse(e.detail); } catch (_) { return; }
    if (!request || typeof request !== "object") return;
    var id = request.id;
    if (typeof id !== "number" && typeof id !== "string") return;
    var text;
    try {
      if (typeof request.cmd !== "string") throw new Error("malformed bridge request");
      text = JSON.stringify({ id: id, cmd: request.cmd, args: request.args === undefined ? {} : request.args });
    } catch (err) {
      answer(id, failure(err));
      return;
    }
    bridge.postMessage(text).then(function (envelope) { answer(id, envelope); },
                                  function (err) { answer(id, failure(err)); });
  });
  document.addEventListener("click", function (e) {
    if (!e.isTrusted || e.button !== 0) return;
    var link = e.target && e.target.closest ? e.target.closest("a[href]") : null;
    if (!link) return;
    var url;
    try { url = new URL(link.href, location.href); } catch (_) { return; }
    if (url.protocol !== "http:" && url.protocol !== "https:") return;
    e.preventDefault();
    openLink.postMessage(url.href);
  }, true);
})();)JS";

}  // namespace tvr::gtk
