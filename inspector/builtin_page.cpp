#include "inspector/builtin_page.h"

namespace inspector {
namespace {

constexpr std::string_view kIndex = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Tallowmere - Pictoria</title>
<style>
body { margin: 0; font: 15px system-ui, sans-serif; background: #1b2636; color: #e6ebf2;
       display: flex; align-items: center; justify-content: center; height: 100vh; }
main { text-align: center; }
h1 { font-weight: 600; margin: 0 0 8px; }
</style>
</head>
<body>
<main><h1>Scoutlet</h1><p id="info">Starting...</p></main>
<script src="app.js"></script>
</body>
</html>
)";

constexpr std::string_view kScript = R"(
window.addEventListener("load", () => {
  const info = document.getElementById("info");
  window.bridge.CallByNumber(1).then(
    (app) => { info.textContent = app.name + " " + app.version + " - " + app.status; },
    (err) => { info.textContent = String(err); });
});
)";

}  // namespace

const webview::EmbeddedFiles& BuiltinPage() {
  static const webview::EmbeddedFiles files = {{"index.html", kIndex}, {"app.js", kScript}};
  return files;
}

}  // namespace inspector
