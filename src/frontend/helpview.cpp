/*
 * helpview.cpp: the help file's entries turned into one HTML page.
 */
#include "helpview.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "textpro.h"

namespace {

// Each input byte is translated once, so the ampersands of the entities written here are not
// escaped again: a<b comes out as a&lt;b.
std::string Escaped(const char *text) {
  std::string out;
  for (const char *c = text; *c != '\0'; c++) {
    switch (*c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += *c; break;
    }
  }
  return out;
}

struct Page {
  std::string contents;
  std::string body;
};

// TextLookupEntries calls this for the entries it finds, with BuildHelpHtml's page as data. The
// link and the heading's anchor use the same escaped name, so they match. An entry at depth 2 is
// indented by eight spaces, kept because the contents stand in a pre block.
void AddEntry(const struct lookupEntry *entry, int depth, const char *text, void *data) {
  Page *page = static_cast<Page *>(data);
  std::string name = Escaped(entry->name);
  page->contents += std::string(static_cast<size_t>(depth) * 4, ' ') + "<a href=\"#" + name + "\">" + name +
                    "</a>\n";
  page->body += "<h2><a name=\"" + name + "\">" + name + "</a></h2>\n<pre>" + Escaped(text) + "</pre>\n";
}

}  // namespace

extern "C" {

char *BuildHelpHtml(const char *helpFile) {
  Page page;
  if ((helpFile == NULL) || !TextLookupEntries(helpFile, AddEntry, &page)) return NULL;
  std::string html = "<html><head><title>VORLA Help</title></head><body>\n<h1><a name=\"CONTENTS\">Contents</a></h1>\n<pre>" +
                     page.contents + "</pre>\n" + page.body + "</body></html>\n";
  return strdup(html.c_str());
}

char *HelpAnchor(const char *keyword) {
  std::string anchor = (keyword != NULL) ? keyword : "";
  // Capitals come before escaping; the other way round &lt; would become &LT; and differ from what
  // AddEntry writes. A NULL keyword gives an empty anchor.
  for (char &c : anchor) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return strdup(Escaped(anchor.c_str()).c_str());
}

}  // extern "C"
