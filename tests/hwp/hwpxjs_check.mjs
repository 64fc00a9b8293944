// Reads an HWPX package with @ssabrojs/hwpxjs and prints, as one JSON object, the text it
// extracts from the body and the document information it finds.
// usage: node hwpxjs_check.mjs NPM_DIR FILE
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [npmDir, file] = process.argv.slice(2);
const entry = path.join(npmDir, 'node_modules', '@ssabrojs', 'hwpxjs', 'dist', 'index.js');
const { HwpxReader } = await import(pathToFileURL(entry).href);
const reader = new HwpxReader();
const bytes = fs.readFileSync(file);
await reader.loadFromArrayBuffer(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
// Without the body's text the reader falls back to the preview text: leave that out, so the
// text printed is the body's.
for (const name of Object.keys(reader.files)) if (name.toLowerCase() === 'preview/prvtext.txt') delete reader.files[name];
const text = await reader.extractText();
const info = await reader.getDocumentInfo();
process.stdout.write(JSON.stringify({ text, info }));
