// The texts of an SVG as an XML parser reads them, for the chart's tests.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// The content of every <text> and <title> element of `svg`; `well_formed`
// false (and nothing) when libxml2 does not parse it.
inline std::vector<std::string> SvgTexts(const std::string& svg, bool& well_formed) {
  std::vector<std::string> texts;
  xmlDocPtr doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "chart.svg", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  well_formed = doc != nullptr;
  if (doc == nullptr) return texts;
  std::vector<xmlNodePtr> stack = {xmlDocGetRootElement(doc)};
  while (!stack.empty()) {
    xmlNodePtr node = stack.back();
    stack.pop_back();
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
      if (child->type == XML_ELEMENT_NODE) stack.push_back(child);
    if (node->type == XML_ELEMENT_NODE && (xmlStrcmp(node->name, BAD_CAST "text") == 0 ||
                                           xmlStrcmp(node->name, BAD_CAST "title") == 0)) {
      xmlChar* content = xmlNodeGetContent(node);
      texts.push_back(reinterpret_cast<const char*>(content));
      xmlFree(content);
    }
  }
  xmlFreeDoc(doc);
  return texts;
}

// How many <path> elements outside <defs> (the glyphs) draw in each style
// attribute, spaces dropped: "fill:rgb(11%,31%,61%);..." -> count.
inline std::map<std::string, int> SvgPathStyles(const std::string& svg) {
  std::map<std::string, int> styles;
  xmlDocPtr doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "chart.svg", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
  if (doc == nullptr) return styles;
  std::vector<xmlNodePtr> stack = {xmlDocGetRootElement(doc)};
  while (!stack.empty()) {
    xmlNodePtr node = stack.back();
    stack.pop_back();
    if (xmlStrcmp(node->name, BAD_CAST "defs") == 0) continue;
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
      if (child->type == XML_ELEMENT_NODE) stack.push_back(child);
    if (xmlStrcmp(node->name, BAD_CAST "path") != 0) continue;
    xmlChar* style = xmlGetProp(node, BAD_CAST "style");
    std::string text = style == nullptr ? "" : reinterpret_cast<const char*>(style);
    xmlFree(style);
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    ++styles[text];
  }
  xmlFreeDoc(doc);
  return styles;
}

// How many paths of `styles` have every one of `parts` in their style.
inline int CountPathsWith(const std::map<std::string, int>& styles, const std::vector<std::string>& parts) {
  int n = 0;
  for (const auto& [style, count] : styles) {
    bool all = true;
    for (const std::string& part : parts) all = all && style.find(part) != std::string::npos;
    if (all) n += count;
  }
  return n;
}
