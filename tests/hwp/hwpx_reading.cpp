#include "tests/hwp/hwpx_reading.h"

#include <functional>
#include <memory>
#include <stdexcept>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace plimora::hwp::testing {

namespace {

using XmlDoc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

XmlDoc parse(const std::string& xml) {
  return XmlDoc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "part.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE),
                &xmlFreeDoc);
}

bool is(const xmlNode* n, const char* local) {
  return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(local)) == 0;
}

std::string attr(const xmlNode* n, const char* name) {
  xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
  std::string out = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return out;
}

std::string content(const xmlNode* n) {
  xmlChar* v = xmlNodeGetContent(n);
  std::string out = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return out;
}

void each_element(const xmlNode* n, const std::function<void(const xmlNode*)>& fn) {
  for (const xmlNode* c = n->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) {
      fn(c);
      each_element(c, fn);
    }
}

// Text of a paragraph's own runs; sub-lists (cells, notes) and equation scripts are skipped.
void paragraph_text(const xmlNode* n, std::string& out) {
  for (const xmlNode* c = n->children; c; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
      if (n->type == XML_ELEMENT_NODE && is(n, "t")) out += reinterpret_cast<const char*>(c->content);
      continue;
    }
    if (c->type != XML_ELEMENT_NODE || is(c, "subList") || is(c, "script")) continue;
    if (is(c, "tab")) out += '\t';
    else if (is(c, "lineBreak")) out += '\n';
    else paragraph_text(c, out);
  }
}

}  // namespace

bool well_formed(const std::string& xml) { return parse(xml) != nullptr; }

HwpxSection read_section(const std::string& xml) {
  XmlDoc doc = parse(xml);
  if (!doc) throw std::runtime_error("section part is not well-formed XML");
  HwpxSection s;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  for (const xmlNode* p = root->children; p; p = p->next) {
    if (!is(p, "p")) continue;
    std::string text;
    paragraph_text(p, text);
    s.texts.push_back(text);
  }
  each_element(root, [&s](const xmlNode* n) {
    if (is(n, "tbl")) ++s.tables;
    else if (is(n, "tc")) {
      ++s.cells;
      std::string text;
      each_element(n, [&text](const xmlNode* m) {
        if (is(m, "t")) text += content(m);
      });
      s.cell_texts.push_back(text);
    } else if (is(n, "equation")) {
      ++s.equations;
      s.fonts.push_back(attr(n, "font"));
      s.base_units.push_back(std::stoi(attr(n, "baseUnit")));
    } else if (is(n, "script")) s.scripts.push_back(content(n));
    else if (is(n, "pic")) ++s.pictures;
    else if (is(n, "colPr")) s.column_counts.push_back(std::stoi(attr(n, "colCount")));
    else if (is(n, "p")) {
      if (attr(n, "columnBreak") == "1") ++s.column_breaks;
      if (attr(n, "pageBreak") == "1") ++s.page_breaks;
    }
  });
  return s;
}

int count_elements(const std::string& xml, const std::string& local_name) {
  XmlDoc doc = parse(xml);
  if (!doc) throw std::runtime_error("part is not well-formed XML");
  int count = 0;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (is(root, local_name.c_str())) ++count;
  each_element(root, [&](const xmlNode* n) { count += is(n, local_name.c_str()); });
  return count;
}

std::vector<std::string> manifest_hrefs(const std::string& content_hpf) {
  XmlDoc doc = parse(content_hpf);
  if (!doc) throw std::runtime_error("content.hpf is not well-formed XML");
  std::vector<std::string> out;
  each_element(xmlDocGetRootElement(doc.get()), [&out](const xmlNode* n) {
    if (is(n, "item")) out.push_back(attr(n, "href"));
  });
  return out;
}

}  // namespace plimora::hwp::testing
