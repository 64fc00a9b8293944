// Renders an HWP file with the hwp.js viewer in headless Chromium and prints, as JSON, the
// text of the rendered pages and the number of pictures drawn (or the viewer's error); with a
// third argument it also keeps a screenshot of the first page there.
// usage: node hwpjs_viewer.js NPM_DIR FILE [SCREENSHOT.png]
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const { execFile } = require('child_process');

const [npmDir, file, screenshot] = process.argv.slice(2);
if (!npmDir || !file) {
  console.error('usage: node hwpjs_viewer.js NPM_DIR FILE [SCREENSHOT.png]');
  process.exit(2);
}
const library = path.join(npmDir, 'node_modules', 'hwp.js', 'build', 'esm.js');

const page = `<!doctype html>
<html><head><meta charset="utf-8">
<script type="importmap">{"imports": {"fs": "/fs.js"}}</script>
<style>body { margin: 0; background: #888; }</style>
</head><body>
<div id="viewer"></div>
<pre id="plimora-result" style="display:none"></pre>
<script type="module">
import { Viewer } from '/hwp.js';
const out = document.getElementById('plimora-result');
try {
  const bytes = new Uint8Array(await (await fetch('/document.hwp')).arrayBuffer());
  new Viewer(document.getElementById('viewer'), bytes, { type: 'array' });
  const viewer = document.getElementById('viewer');
  const pictures = [...viewer.querySelectorAll('*')].filter((e) => e.style.backgroundImage.startsWith('url(')).length;
  out.textContent = JSON.stringify({ text: viewer.textContent, pictures });
} catch (e) {
  out.textContent = JSON.stringify({ error: String(e && e.stack || e) });
}
</script></body></html>`;

const server = http.createServer((req, res) => {
  const send = (type, body) => {
    res.writeHead(200, { 'Content-Type': type });
    res.end(body);
  };
  if (req.url === '/') return send('text/html; charset=utf-8', page);
  if (req.url === '/hwp.js') return send('text/javascript', fs.readFileSync(library));
  if (req.url === '/fs.js') return send('text/javascript', 'export default {};');
  if (req.url === '/document.hwp') return send('application/octet-stream', fs.readFileSync(file));
  res.writeHead(404);
  res.end();
});

function chromium(args) {
  const flags = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
                 '--disable-default-apps', '--disable-sync', '--disable-extensions', '--no-first-run',
                 '--metrics-recording-only', '--no-default-browser-check', '--hide-scrollbars',
                 '--virtual-time-budget=10000'];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  return new Promise((resolve, reject) => {
    execFile('chromium', flags.concat(args), { maxBuffer: 64 << 20, timeout: 60000 }, (err, stdout, stderr) => {
      if (err) reject(new Error(`chromium failed: ${err.message}\n${stderr}`));
      else resolve(stdout);
    });
  });
}

server.listen(0, '127.0.0.1', async () => {
  const url = `http://127.0.0.1:${server.address().port}/`;
  try {
    const dom = await chromium(['--dump-dom', url]);
    const m = /<pre id="plimora-result"[^>]*>([\s\S]*?)<\/pre>/.exec(dom);
    if (!m || !m[1]) throw new Error('the page did not finish rendering');
    const decoded = m[1].replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&amp;/g, '&');
    if (screenshot) await chromium([`--screenshot=${screenshot}`, '--window-size=900,1300', url]);
    process.stdout.write(decoded + '\n');
    server.close();
  } catch (e) {
    console.error(String(e.message || e));
    server.close();
    process.exit(1);
  }
});
