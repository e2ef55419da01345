/**
 * The instructor console as a small web page at /instructor. It talks to the
 * admin API on the same origin with the admin token, which it takes from the
 * address fragment (`npm run instructor -- console` prints such an address) or
 * from a field, and keeps for the tab only.
 */
export function instructorPageHtml(): string {
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Instructor console · local cloud</title>
<style>
body{font:14px system-ui,sans-serif;background:#0a0a0f;color:#e5e5e5;margin:0;padding:1.2em 2em;max-width:1000px}
h1{font-size:20px;margin:.2em 0 .8em}h2{font-size:15px;margin:1.2em 0 .5em;color:#2dd4bf}
section{background:#14141a;border:1px solid #2a2a33;border-radius:8px;padding:.8em 1em;margin-bottom:1em}
label{display:inline-block;margin:.2em .8em .2em 0}select,input,textarea,button{font:inherit;background:#1d1d25;color:#e5e5e5;border:1px solid #3a3a46;border-radius:5px;padding:.3em .5em}
textarea{width:100%;box-sizing:border-box;font-family:ui-monospace,monospace;min-height:5em}
button{cursor:pointer;background:#134e4a;border-color:#2dd4bf}button.stop{background:#4c1d1d;border-color:#f87171}
#status{min-height:1.4em;color:#a3a3a3}#status.error{color:#f87171}.muted{color:#888}
ul{padding-left:1.2em}li{margin:.3em 0}[hidden]{display:none}
</style></head><body>
<h1>Instructor console</h1>
<section id="keyBox" hidden>
  <p>Paste the admin token (the file <code>admin-token</code> in the local cloud's data folder), or open the address that
  <code>npm --prefix local-cloud run instructor -- console</code> prints.</p>
  <input id="keyInput" type="password" size="50" autocomplete="off"> <button id="keySave">Use token</button>
</section>
<div id="console" hidden>
<section>
  <label>Course <select id="course"></select></label>
  <span id="session" class="muted"></span>
  <h2>Live session</h2>
  <label>Lesson <select id="lesson"></select></label>
  <label>Step <select id="step"></select></label>
  <button id="live">Go live / move here</button>
  <button id="end" class="stop">End session</button>
  <button id="demo">Start demo class</button>
</section>
<section>
  <h2>Push an instructor action to the selected lesson</h2>
  <label>Action <select id="action">
    <option value="layout">layout</option><option value="code_snippet">code snippet</option>
    <option value="step_video">step video</option><option value="slide">slide</option><option value="raw">any record (JSON)</option>
  </select></label>
  <label>Cursor <input id="cursor" size="22" placeholder="none"></label>
  <div data-for="layout"><label>Mode <select id="mode"><option>lesson_view</option><option>vibe_coding</option><option>focus_terminal</option></select></label></div>
  <div data-for="code_snippet"><label>Language <input id="language" value="python" size="12"></label><textarea id="code">print("Hello, class!")</textarea></div>
  <div data-for="step_video"><label>Address <input id="videoUrl" size="40" placeholder="YouTube link, video id or media file; empty closes"></label>
    <label>Placement <select id="placement"><option>full</option><option>overlay</option></select></label>
    <label>Title <input id="videoTitle" size="20"></label></div>
  <div data-for="slide"><span class="muted">Shows the step selected above (its step_id).</span></div>
  <div data-for="raw"><textarea id="raw">{"action":"layout","mode":"focus_terminal"}</textarea></div>
  <p><button id="push">Push</button></p>
</section>
<section>
  <h2>Questions from students <button id="refreshQuestions">Refresh</button></h2>
  <ul id="questions"></ul>
</section>
</div>
<p id="status"></p>
<script>
const $ = (id) => document.getElementById(id);
let key = sessionStorage.getItem('tvr_admin_key');
const fromHash = new URLSearchParams(location.hash.slice(1)).get('key');
if (fromHash) { key = fromHash; sessionStorage.setItem('tvr_admin_key', key); history.replaceState(null, '', location.pathname); }
let courses = [];
function say(text, isError) { $('status').textContent = text; $('status').className = isError ? 'error' : ''; }
async function call(route, body) {
  const response = await fetch(route, { method: body === undefined ? 'GET' : 'POST',
    headers: { Authorization: 'Bearer ' + key, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body) });
  const json = await response.json();
  if (response.status === 401) { showKeyBox(); }
  if (!response.ok) throw new Error((json.error && json.error.message) || ('HTTP ' + response.status));
  return json;
}
function option(select, value, text) { const o = document.createElement('option'); o.value = value; o.textContent = text; select.append(o); }
function course() { return courses.find((c) => c.id === $('course').value); }
function lesson() { const c = course(); return c && c.lessons[Number($('lesson').value)]; }
function fillLessons() {
  const c = course(); $('lesson').replaceChildren();
  (c ? c.lessons : []).forEach((l, i) => option($('lesson'), i, i + ' · ' + (l.title || l.id)));
  fillSteps(); showSession();
}
function fillSteps() {
  const l = lesson(); $('step').replaceChildren();
  (l ? l.steps : []).forEach((s, i) => option($('step'), i, i + ' · ' + (s.title || s.step_id)));
  if (!l || l.steps.length === 0) option($('step'), 0, '(no steps)');
}
function showSession() {
  const c = course(); const s = c && c.session;
  $('session').textContent = s && s.live ? 'LIVE at ' + s.cursor + (c.demo ? ' (demo class)' : '') : 'not live';
  if (s && s.live && s.cursor) $('cursor').value = s.cursor;
}
async function load() {
  const selected = $('course').value;
  courses = await call('/admin/courses');
  $('course').replaceChildren();
  courses.forEach((c) => option($('course'), c.id, c.title + ' (' + c.id + ', ' + c.mode + ')'));
  if (selected) $('course').value = selected;
  fillLessons();
  $('keyBox').hidden = true; $('console').hidden = false;
  loadQuestions();
}
async function loadQuestions() {
  const c = course(); if (!c) return;
  const list = await call('/admin/questions?courseId=' + encodeURIComponent(c.id));
  $('questions').replaceChildren();
  if (list.length === 0) { const li = document.createElement('li'); li.className = 'muted'; li.textContent = 'No questions yet.'; $('questions').append(li); }
  for (const q of list) {
    const li = document.createElement('li');
    li.textContent = (typeof q.timestamp === 'number' ? new Date(q.timestamp).toLocaleTimeString() : '?') + ' · ' + q.lessonId + ' · ' + (q.displayName || q.uid) + ': ' + q.text;
    $('questions').append(li);
  }
}
function buildRecord() {
  const kind = $('action').value;
  let record;
  if (kind === 'raw') record = JSON.parse($('raw').value);
  else if (kind === 'layout') record = { action: 'layout', mode: $('mode').value };
  else if (kind === 'code_snippet') record = { action: 'code_snippet', code: $('code').value, language: $('language').value };
  else if (kind === 'step_video') { record = { action: 'step_video', url: $('videoUrl').value, placement: $('placement').value }; if ($('videoTitle').value) record.title = $('videoTitle').value; }
  else { const l = lesson(); const s = l && l.steps[Number($('step').value)]; record = { action: 'slide', step_id: s ? s.step_id : null }; }
  if (kind !== 'raw' && $('cursor').value.trim()) record.cursor = $('cursor').value.trim();
  return record;
}
function showActionFields() { document.querySelectorAll('[data-for]').forEach((d) => { d.hidden = d.dataset.for !== $('action').value; }); }
function act(fn) { return async () => { try { say(await fn()); await load(); } catch (e) { say(e.message, true); } }; }
function showKeyBox() { $('keyBox').hidden = false; $('console').hidden = true; }
$('course').onchange = () => { fillLessons(); loadQuestions().catch((e) => say(e.message, true)); };
$('lesson').onchange = fillSteps;
$('action').onchange = showActionFields;
$('live').onclick = act(async () => { const s = await call('/admin/live', { courseId: course().id, lessonIndex: Number($('lesson').value), stepIndex: Number($('step').value) }); return 'Live at ' + s.cursor; });
$('end').onclick = act(async () => { await call('/admin/end', { courseId: course().id }); return 'Session ended'; });
$('demo').onclick = act(async () => { const d = await call('/admin/demo', { courseId: course().id }); return 'Demo class running on ' + d.lessonId + ', looping every ' + Math.round(d.loopSeconds) + ' s'; });
$('push').onclick = act(async () => { const l = lesson(); await call('/admin/push', { courseId: course().id, lessonId: l.id, record: buildRecord() }); return 'Pushed to ' + l.id; });
$('refreshQuestions').onclick = () => loadQuestions().catch((e) => say(e.message, true));
$('keySave').onclick = () => { key = $('keyInput').value.trim(); sessionStorage.setItem('tvr_admin_key', key); load().catch((e) => say(e.message, true)); };
showActionFields();
if (key) load().catch((e) => say(e.message, true)); else showKeyBox();
setInterval(() => { if (key && !$('console').hidden) loadQuestions().catch(() => {}); }, 5000);
</script>
</body></html>`;
}
