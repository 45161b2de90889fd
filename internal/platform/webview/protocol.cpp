/*
 * Carries text between the page and the program: it decodes a page message and routes it to the
 * bound functions or to the transport's runtime handler, then packs the outcome as JSON. It also
 * encodes events for the page, finds the built-in file for a request path with its MIME type, and
 * holds the script that speaks the page's side of the protocol. The C++ functions keep no state
 * between calls, while the script keeps its listeners and open dialogs in the page. Message marks,
 * JSON keys and paths such as "/_bridge/call" appear in the script as plain literals, so a change
 * to one side needs the same change on the other.
 */
#include "internal/platform/webview/protocol.h"

#include <algorithm>
#include <cctype>

namespace webview::protocol {

namespace {

// Builds the one answer shape for success and failure alike. Exactly one of "result" and "error"
// is set, because the script's answerOf treats any non-null "error" as a failure and throws it as
// a string.
std::string AnswerJson(const base::Result<Json>& result, const std::string& callback_id) {
  Json answer = Json::object();
  if (result) {
    answer["result"] = *result;
  } else {
    answer["error"] = result.error().What();
  }
  // Set even when empty, as for runtime requests and messages refused before their id was read.
  // The script doesn't need it to pair answers with calls: each send returns its own promise.
  answer["callbackid"] = callback_id;
  // ASCII only: the text travels inside script sources and event streams.
  return answer.dump(-1, ' ', true, Json::error_handler_t::replace);
}

}  // namespace

std::string Answer(const Bridge& bridge, std::string_view message, const RuntimeHandler& runtime) {
  // The empty test must come first: it guards message[0] here and keeps size() - 1 from wrapping
  // round in the limit check below.
  if (message.empty() || (message[0] != 'c' && message[0] != 'r')) {
    return AnswerJson(base::Fail("unknown bridge message"), "");
  }
  if (message.size() - 1 > kMaxMessageBytes) return OversizedAnswer(message.size());
  auto parsed = base::json::Parse(message.substr(1));
  if (!parsed) return AnswerJson(base::Fail(base::Wrapf(parsed.error(), "malformed bridge message: ")), "");
  // Runtime requests leave before the call fields are read, so the handler gets the whole decoded
  // object, "op" included, and checks its fields itself. A transport without such a handler passes
  // an empty function, and its page gets an error answer.
  if (message[0] == 'r') {
    if (!runtime) return AnswerJson(base::Fail("unknown bridge message"), "");
    return AnswerJson(runtime(*parsed), "");
  }

  std::string name, callback_id;
  int64_t id = -1;
  // Kept apart from the value of id, so that a number sent as -1 still counts as given and goes to
  // CallByNumber instead of being taken for a missing id.
  bool has_id = false;
  const base::json::Node* args = nullptr;
  base::json::RecordReader reader("call");
  reader.Text("name", &name)
      .Text("callbackID", &callback_id)
      .Raw("args", &args)
      .Custom("id", [&](const base::json::Node& node) -> base::Status {
        // A null id counts as absent, so {"id": null, "name": "Test.Ping"} is called by name. Text
        // such as "7" is a mismatch error, not converted.
        if (node.IsNull()) return base::Ok();
        if (node.kind != base::json::Node::Kind::kNumber || !node.is_integer) {
          return base::Fail(base::json::MismatchError(node, "call.id", "integer"));
        }
        id = node.integer;
        has_id = true;
        return base::Ok();
      });
  if (auto st = reader.Read(*parsed); !st) {
    // callback_id may already be filled when a later field fails, so it is passed on; otherwise it
    // is still empty.
    return AnswerJson(base::Fail(base::Wrapf(st.error(), "malformed bridge message: ")), callback_id);
  }
  // Stands in when the message has no "args", so the bridge gets a valid node reference in both
  // cases. Being static, it is built once and shared by all calls, which is why it must stay
  // const.
  static const base::json::Node kNone;
  const base::json::Node& arg_list = args ? *args : kNone;
  // The number wins when a message carries both id and name; the name is then ignored.
  if (has_id) return AnswerJson(bridge.CallByNumber(id, arg_list), callback_id);
  if (!name.empty()) return AnswerJson(bridge.CallByName(name, arg_list), callback_id);
  return AnswerJson(base::Fail("malformed bridge message: neither id nor name"), callback_id);
}

std::string OversizedAnswer(size_t size) {
  // The size counts the leading mark but the limit doesn't, so one byte is taken off: a message of
  // 1001 bytes is reported as 1000. A size of 0 stays 0 instead of wrapping to a huge number. The
  // message was never decoded, so there is no callback id to return.
  return AnswerJson(base::Fail(base::json::SizeLimitError(size > 0 ? size - 1 : 0, kMaxMessageBytes, "bridge call")),
                    "");
}

std::string EventJson(std::string_view name, const std::optional<Json>& payload) {
  Json event = Json::object();
  event["name"] = std::string(name);
  // An event without payload has no "data" key, while a JSON null payload gives "data":null. The
  // script tests for the key itself: listeners are called with no argument in the first case and
  // with null in the second.
  if (payload) event["data"] = *payload;
  return event.dump(-1, ' ', true, Json::error_handler_t::replace);
}

// Takes a file path, not a raw request: with "app.js?v=2" the extension would be ".js?v=2" and
// match nothing. The path of a ServedFile fits. The views returned point at string literals, so
// they stay valid for the whole run.
std::string_view MimeType(std::string_view path) {
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  };
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a folder: in "v1.2/readme" the dot is at 2 and the
  // slash at 4, so the file has no extension and gets the generic type.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext(path.substr(dot));
  // "LOGO.PNG" has to match ".png". The cast to unsigned char is needed because std::tolower is
  // undefined for negative values, which bytes above 0x7f have where char is signed.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

// Tries the exact path, then the folder's index, then the root index. With "/docs?x=1" it looks
// for "docs", "docs/index.html" and "index.html" in turn. Paths are compared byte for byte,
// without percent decoding. The result carries the path of the file found, not the one asked for,
// so a MIME type taken from it fits the bytes even after a fallback.
std::optional<ServedFile> FindFile(const EmbeddedFiles& files, std::string_view request_path) {
  std::string_view path = request_path;
  size_t q = path.find_first_of("?#");
  if (q != std::string_view::npos) path = path.substr(0, q);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // "/" and "?x=1" both end up empty here. Filling in the name also keeps path.back() below valid,
  // since it needs at least one character.
  if (path.empty()) path = "index.html";
  for (const auto& f : files) {
    if (f.path == path) return ServedFile{f.path, f.bytes};
  }
  // A folder's own index, then the single page's (client-side routes).
  std::string folder_index = std::string(path) + (path.back() == '/' ? "" : "/") + "index.html";
  for (const auto& f : files) {
    if (f.path == folder_index) return ServedFile{f.path, f.bytes};
  }
  // A missing asset such as "/assets/gone.js" lands here too and is answered with the page, not
  // with nothing.
  for (const auto& f : files) {
    if (f.path == "index.html") return ServedFile{f.path, f.bytes};
  }
  return std::nullopt;
}

namespace {

// Call("Test.Ping", "hi") becomes "c" plus an object with args ["hi"], a fresh callbackID and the
// name; its promise resolves with "result" or rejects with a string. deliver walks a copy of the
// listener list, so a callback may unsubscribe itself during delivery, and one that throws doesn't
// stop the rest. Names starting with PREFIX go to ownEvent and never reach listeners. Running the
// script twice in a page is harmless: the second run returns at once, keeping the first run's
// listeners.
constexpr std::string_view kRuntime = R"JS(
(function () {
  "use strict";
  if (window.bridge) return;
  var transport = "@TRANSPORT@";
  var listeners = Object.create(null);
  var counter = 0;
  var PREFIX = "__bridge:";

  function send(message) {
    if (transport === "native") {
      return window.webkit.messageHandlers.bridge.postMessage(message);
    }
    return fetch("/_bridge/call", {
      method: "POST",
      credentials: "same-origin",
      headers: { "Content-Type": "text/plain;charset=utf-8" },
      body: message
    }).then(function (response) { return response.text(); });
  }

  function randomPart() {
    try {
      var a = new Uint32Array(2);
      window.crypto.getRandomValues(a);
      return a[0].toString(36) + a[1].toString(36);
    } catch (e) {
      return Math.random().toString(36).slice(2);
    }
  }

  function answerOf(text) {
    var answer;
    try { answer = JSON.parse(text); } catch (e) { throw "malformed bridge answer"; }
    if (answer.error !== undefined && answer.error !== null) throw String(answer.error);
    return answer.result;
  }

  function failure(e) {
    if (typeof e === "string") throw e;
    throw String(e && e.message ? e.message : e);
  }

  function call(target, args) {
    counter += 1;
    var message = { args: args, callbackID: String(target) + "-" + randomPart() + counter };
    if (typeof target === "number") message.id = target; else message.name = String(target);
    var text;
    try { text = "c" + JSON.stringify(message); } catch (e) { return Promise.reject(String(e.message || e)); }
    return Promise.resolve().then(function () { return send(text); }).then(answerOf, failure);
  }

  function runtime(request) {
    return Promise.resolve().then(function () { return send("r" + JSON.stringify(request)); })
      .then(answerOf, failure);
  }

  function EventsOn(name, callback) {
    var entry = { callback: callback };
    (listeners[name] = listeners[name] || []).push(entry);
    return function () {
      var list = listeners[name];
      if (!list) return;
      var i = list.indexOf(entry);
      if (i >= 0) list.splice(i, 1);
      if (list.length === 0 && listeners[name] === list) delete listeners[name];
    };
  }

  function EventsOff(name) {
    for (var i = 0; i < arguments.length; i++) delete listeners[arguments[i]];
  }

  function deliver(name, hasData, data) {
    if (name.indexOf(PREFIX) === 0) { ownEvent(name.slice(PREFIX.length), data); return; }
    var list = listeners[name];
    if (!list) return;
    list.slice().forEach(function (entry) {
      try {
        if (hasData) entry.callback(data); else entry.callback();
      } catch (e) {
        if (window.console) console.error(e);
      }
    });
  }

  // --- in-page dialogs (loopback transport) ---
  var dialogs = Object.create(null);

  function el(tag, css, text) {
    var e = document.createElement(tag);
    if (css) e.style.cssText = css;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function closeDialog(id) {
    var d = dialogs[id];
    if (!d) return;
    delete dialogs[id];
    if (d.parentNode) d.parentNode.removeChild(d);
  }

  function answerDialog(id, fields) {
    closeDialog(id);
    var request = { op: "dialog", id: id };
    for (var k in fields) request[k] = fields[k];
    return runtime(request).catch(function (e) { if (window.console) console.error(e); });
  }

  function acceptList(filters) {
    var out = [];
    (filters || []).forEach(function (f) {
      String(f.pattern || "").split(";").forEach(function (p) {
        p = p.trim();
        if (p.indexOf("*.") === 0 && p.length > 2) out.push(p.slice(1));
      });
    });
    return out.join(",");
  }

  function showDialog(request) {
    if (!document.body) {
      document.addEventListener("DOMContentLoaded", function () { showDialog(request); });
      return;
    }
    var id = request.id;
    if (dialogs[id]) return;
    var o = request.options || {};
    var overlay = el("div", "position:fixed;inset:0;z-index:2147483647;background:rgba(0,0,0,.45);" +
      "display:flex;align-items:center;justify-content:center;font:14px sans-serif");
    overlay.setAttribute("data-bridge-dialog", request.kind);
    var box = el("div", "background:#fff;color:#111;min-width:320px;max-width:480px;padding:16px;" +
      "border-radius:6px;box-shadow:0 4px 24px rgba(0,0,0,.4)");
    box.setAttribute("role", "dialog");
    box.setAttribute("aria-modal", "true");
    if (o.title) { var t = el("div", "font-weight:bold;margin-bottom:8px", o.title); box.appendChild(t); box.setAttribute("aria-label", o.title); }
    var row = el("div", "display:flex;gap:8px;justify-content:flex-end;margin-top:12px");
    function button(label, onClick) {
      var b = el("button", "padding:4px 12px", label);
      b.type = "button";
      b.addEventListener("click", onClick);
      row.appendChild(b);
      return b;
    }
    if (request.kind === "message") {
      box.appendChild(el("div", "white-space:pre-wrap", o.message || ""));
      var labels = (o.buttons && o.buttons.length) ? o.buttons : ["OK"];
      labels.forEach(function (label) {
        var b = button(label, function () { answerDialog(id, { answer: label }); });
        if (label === o.default_button) setTimeout(function () { b.focus(); }, 0);
      });
      overlay.addEventListener("keydown", function (e) {
        if (e.key === "Escape") answerDialog(id, { cancelled: true });
      });
    } else {
      var input = el("input", "display:block;margin-top:8px");
      input.type = "file";
      var accept = acceptList(o.filters);
      if (accept) input.accept = accept;
      box.appendChild(input);
      button("Cancel", function () { answerDialog(id, { cancelled: true }); });
      button("Open", function () {
        var file = input.files && input.files[0];
        if (!file) return;
        closeDialog(id);
        fetch("/_bridge/upload?dialog=" + encodeURIComponent(id) + "&name=" + encodeURIComponent(file.name), {
          method: "POST", credentials: "same-origin", body: file
        }).catch(function (e) { if (window.console) console.error(e); });
      });
    }
    box.appendChild(row);
    overlay.appendChild(box);
    dialogs[id] = overlay;
    document.body.appendChild(overlay);
  }

  function ownEvent(name, data) {
    if (name === "dialog") showDialog(data);
    else if (name === "dialog-done") closeDialog(data && data.id);
    else if (name === "openurl") window.open(String(data), "_blank", "noopener");
  }

  function connectEvents() {
    if (transport !== "loopback" || typeof EventSource === "undefined") return;
    var source = new EventSource("/_bridge/events");
    source.onmessage = function (e) {
      var event;
      try { event = JSON.parse(e.data); } catch (err) { return; }
      deliver(String(event.name), Object.prototype.hasOwnProperty.call(event, "data"), event.data);
    };
  }

  var api = {
    transport: transport,
    Call: function (name) { return call(String(name), Array.prototype.slice.call(arguments, 1)); },
    CallByNumber: function (id) { return call(Number(id), Array.prototype.slice.call(arguments, 1)); },
    EventsOn: EventsOn,
    EventsOff: EventsOff,
    BrowserOpenURL: function (url) { return runtime({ op: "openurl", url: String(url) }).then(function () {}); },
    _emit: function (event) { deliver(String(event.name), Object.prototype.hasOwnProperty.call(event, "data"), event.data); }
  };
  Object.defineProperty(window, "bridge", { value: Object.freeze(api), writable: false, configurable: false });
  connectEvents();
})();
)JS";

}  // namespace

std::string RuntimeScript(std::string_view transport) {
  std::string script(kRuntime);
  const std::string_view mark = "@TRANSPORT@";
  // The text goes unescaped between the quotes of a script literal, so it must be a plain name.
  // "native" posts to the WebKit message handler; other values use fetch, and only "loopback"
  // opens the event stream. The mark must stay in kRuntime: without it find gives npos and replace
  // throws.
  script.replace(script.find(mark), mark.size(), transport);
  return script;
}

}  // namespace webview::protocol
