// Reads an HWP file with @ohah/hwpjs and prints, as one JSON object, what the tests check:
// page definitions (paper size, direction), body paragraphs (text, breaks), column definitions, tables (cells with address, spans,
// border fill and text), pictures (size, bin data id), endnote texts, embedded images and
// the line types of each border fill (left, right, top, bottom).
// usage: node hwpjs_check.js NPM_DIR FILE
const { createRequire } = require('module');
const fs = require('fs');
const path = require('path');

const [npmDir, file] = process.argv.slice(2);
const hwpjs = createRequire(path.join(npmDir, 'package.json'))('@ohah/hwpjs');
const doc = JSON.parse(hwpjs.toJson(fs.readFileSync(file)));

const out = { pages: [], paragraphs: [], columns: [], tables: [], pictures: [], endnotes: [], images: [], border_fills: [] };

const textOf = (paragraphs) =>
  (paragraphs || [])
    .map((p) => (p.records || []).filter((r) => r.type === 'para_text').map((r) => r.text).join(''))
    .join('\n');

function find(node, type) {
  if (!node || typeof node !== 'object') return null;
  if (node.type === type) return node;
  for (const child of node.children || []) {
    const hit = find(child, type);
    if (hit) return hit;
  }
  return null;
}

function control(c) {
  if (c.ctrl_id === 'secd') {
    const page = find(c, 'page_def');
    if (page) {
      const p = page.page_def;
      out.pages.push({ width: p.paper_width, height: p.paper_height, direction: p.attributes.paper_direction });
    }
  }
  if (c.ctrl_id === 'cold') out.columns.push(c.attribute.column_count);
  if (c.ctrl_id === 'tbl ') {
    const t = find(c, 'table');
    out.tables.push(
      (t ? t.table.cells : []).map((cell) => ({
        row: cell.cell_attributes.row_address,
        col: cell.cell_attributes.col_address,
        row_span: cell.cell_attributes.row_span,
        col_span: cell.cell_attributes.col_span,
        border_fill: cell.cell_attributes.border_fill_id,
        text: textOf(cell.paragraphs),
      })),
    );
  }
  if (c.ctrl_id === 'gso ') {
    const pic = find(c, 'shape_component_picture');
    if (pic) out.pictures.push({ width: c.width, height: c.height, bin: pic.shape_component_picture.picture_info.bindata_id });
  }
  if (c.ctrl_id === 'en  ') {
    const list = find(c, 'list_header');
    out.endnotes.push(textOf(list ? list.paragraphs : c.paragraphs));
  }
}

for (const section of doc.body_text.sections) {
  for (const p of section.paragraphs) {
    out.paragraphs.push({ text: textOf([p]), breaks: p.para_header.column_divide_type });
    for (const r of p.records || []) if (r.type === 'ctrl_header') control(r);
  }
}
for (const item of (doc.bin_data && doc.bin_data.items) || [])
  out.images.push({ index: item.index, hex: Buffer.from(item.data, 'base64').toString('hex') });
for (const fill of doc.doc_info.border_fill || []) out.border_fills.push(fill.borders.map((b) => b.line_type));
process.stdout.write(JSON.stringify(out));
