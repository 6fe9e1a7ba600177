/*
 * The page's HTML and script are raw string literals inside the program, so serving them needs no
 * file on disk. The HTML supplies elements with fixed ids; the script finds them by id and fills
 * them from state.json and the picture paths. Data flows one way, from the server into the page,
 * in rounds that the script starts itself. An id, class, path or JSON key used on both sides must
 * be changed on both.
 */
#include "stelor/web/page_text.h"

namespace stelor::web {

// The text has static lifetime and must not be freed. The script element stands last in the body
// because page.js looks up its elements as soon as it runs. The phase styles are named after the
// phase texts with hyphens for spaces: "no video signal" selects #phase.no-video-signal. Graph
// images start hidden, since there may be no graph yet. Script code has to stay in page.js: the
// server's Content-Security-Policy allows inline styles but not inline scripts.
const char* page_html() {
    return R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Stelor</title>
<style>
body { margin: 0; padding: 8px; background: #111; color: #ddd; font: 14px sans-serif; }
h1 { font-size: 18px; margin: 4px 0 8px; }
h2 { font-size: 15px; margin: 14px 0 6px; }
#phase { display: inline-block; padding: 2px 8px; border-radius: 4px; background: #333; }
#phase.recognising { background: #1d5e20; }
#phase.suspended, #phase.no-video-signal { background: #7a2020; }
img { max-width: 100%; height: auto; image-rendering: pixelated; background: #000; }
#screen { display: block; width: 1024px; }
.graphs { display: flex; flex-wrap: wrap; gap: 8px; }
figure { margin: 0; }
figcaption { font-size: 12px; color: #aaa; }
.graphs img { width: 384px; display: block; }
pre { white-space: pre-wrap; word-break: break-all; background: #000; padding: 6px; margin: 0;
      font: 12px monospace; max-height: 20em; overflow-y: auto; }
table { border-collapse: collapse; }
td, th { padding: 3px 6px; border-bottom: 1px solid #333; text-align: left; vertical-align: top; }
td img { width: 192px; }
#login { display: none; margin: 8px 0; }
</style>
</head>
<body>
<h1>Stelor <span id="phase">loading</span> <span id="clock"></span></h1>
<form id="login">Token: <input id="token" type="password" autocomplete="current-password">
<button type="submit">Show</button></form>
<img id="screen" alt="The operator's screen">
<div id="values"></div>
<h2>Graphs</h2>
<div class="graphs"><figure><img id="threshold" alt="Recognition threshold" hidden>
<figcaption>Recognition threshold</figcaption></figure>
<figure><img id="magnitude" alt="Limiting magnitude" hidden>
<figcaption>Limiting magnitude</figcaption></figure></div>
<h2>Log</h2>
<pre id="log"></pre>
<h2>Meteors (<span id="count">0</span>)</h2>
<table id="meteors"><thead><tr><th>#</th><th>Time</th><th>Frames</th><th>Duration</th>
<th>Shower</th><th>Mag</th><th>Sum image</th></tr></thead><tbody></tbody></table>
<script src="page.js"></script>
</body>
</html>
)html";
}

// Pictures are fetched as blobs because an img element's own request could not carry the
// Authorization header; the old object URL is revoked on replacement, or its blob would stay in
// memory. meteors() draws a row once per key: meteor 7 is "7" without an image and "7i" with one,
// so its row is rebuilt when the image appears. It walks the newest-first list backwards and
// inserts at the top, so the first fill ends with the newest on top. Server texts go in through
// textContent and are not parsed as markup. refresh() sets its timer after the try block, so
// failed rounds repeat too.
const char* page_script() {
    return R"js("use strict";
const refreshMs = 3000;
let token = localStorage.getItem("stelorToken") || "";
const pictures = {};
const el = (id) => document.getElementById(id);
const fixed = (value, digits) => (value === null ? "-" : value.toFixed(digits));

function headers() {
  return token ? { Authorization: "Bearer " + token } : {};
}

async function get(path) {
  const answer = await fetch(path, { headers: headers(), cache: "no-store" });
  if (answer.status === 401) {
    el("login").style.display = "block";
    throw new Error("token");
  }
  if (!answer.ok) throw new Error(String(answer.status));
  return answer;
}

async function picture(img, path) {
  const blob = await (await get(path)).blob();
  const url = URL.createObjectURL(blob);
  if (pictures[img.id]) URL.revokeObjectURL(pictures[img.id]);
  pictures[img.id] = url;
  img.src = url;
}

// A graph shows once there is one.
function graph(img, path) {
  picture(img, path).then(() => { img.hidden = false; }, () => { img.hidden = true; });
}

function cell(row, text) {
  const td = document.createElement("td");
  td.textContent = text;
  row.appendChild(td);
  return td;
}

const shown = new Set();
function meteors(list) {
  el("count").textContent = list.length;
  const body = el("meteors").tBodies[0];
  for (let i = list.length - 1; i >= 0; --i) {
    const m = list[i];
    const key = m.number + (m.image ? "i" : "");
    if (shown.has(key)) continue;
    const old = el("meteor" + m.number);
    if (old) old.remove();
    shown.add(key);
    const row = document.createElement("tr");
    row.id = "meteor" + m.number;
    cell(row, m.number);
    cell(row, m.time);
    cell(row, m.frames);
    cell(row, fixed(m.duration_s, 2) + " s");
    cell(row, m.shower || "");
    cell(row, m.magnitude === null ? "" : fixed(m.magnitude, 1));
    const td = cell(row, m.image ? "" : "none");
    if (m.image) {
      const img = document.createElement("img");
      img.id = "sum" + m.number;
      img.alt = "Sum image of meteor " + m.number;
      td.appendChild(img);
      picture(img, "meteor/" + m.number + ".png").catch(() => {});
    }
    body.insertBefore(row, body.firstChild);
  }
}

async function refresh() {
  try {
    const s = await (await get("state.json")).json();
    const phase = el("phase");
    phase.textContent = s.phase;
    phase.className = s.phase.replace(/ /g, "-");
    el("clock").textContent = s.date + " " + s.time;
    el("values").textContent = "Frame " + s.frames + ", " + s.fps + " fps, threshold " +
        fixed(s.threshold, 2) +
        (s.limiting_magnitude === null ? "" : ", LM " + fixed(s.limiting_magnitude, 1) + " mag");
    const log = el("log");
    log.textContent = s.log.join("\n");
    log.scrollTop = log.scrollHeight;
    meteors(s.meteors);
    await picture(el("screen"), "screen.png");
    graph(el("threshold"), "graph/threshold.png");
    graph(el("magnitude"), "graph/magnitude.png");
    document.body.dataset.loaded = "yes";
  } catch (e) {
    // The next round tries again.
  }
  setTimeout(refresh, refreshMs);
}

el("login").addEventListener("submit", (e) => {
  e.preventDefault();
  token = el("token").value;
  localStorage.setItem("stelorToken", token);
  el("login").style.display = "none";
});

refresh();
)js";
}

} // namespace stelor::web
