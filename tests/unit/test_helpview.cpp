// The help viewer's page: every entry of the help file, reached from the
// contents by its anchor, with its text escaped for HTML.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "helpview.h"

namespace {

TEST(HelpPageTest, EntriesBecomeAnchoredSectionsUnderTheContents) {
  std::string path = testing::TempDir() + "helpview_sample.hlp";
  FILE *file = fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  fputs("0MBEGIN-ENTRY-MAIN\nTopics:\nEND-ENTRY\n"
        "1IBEGIN-ENTRY-rules\n$$ a comment line\n(defrule a (x) => (y)) & <more>\nEND-ENTRY\n",
        file);
  fclose(file);
  char *html = BuildHelpHtml(path.c_str());
  ASSERT_NE(html, nullptr);
  std::string page = html;
  free(html);
  size_t contents = page.find("<a href=\"#RULES\">RULES</a>");
  size_t section = page.find("<h2><a name=\"RULES\">RULES</a></h2>");
  ASSERT_NE(contents, std::string::npos);
  ASSERT_NE(section, std::string::npos);
  EXPECT_LT(contents, section);
  EXPECT_LT(page.find("name=\"MAIN\""), section);
  EXPECT_NE(page.find("(defrule a (x) =&gt; (y)) &amp; &lt;more&gt;"), std::string::npos);
  EXPECT_EQ(page.find("a comment line"), std::string::npos);
  // A second build reads the file again (nothing is left loaded).
  html = BuildHelpHtml(path.c_str());
  EXPECT_NE(html, nullptr);
  free(html);
  remove(path.c_str());

  EXPECT_EQ(BuildHelpHtml("/nonexistent/vorla.hlp"), nullptr);
  char *anchor = HelpAnchor("defrule");
  EXPECT_STREQ(anchor, "DEFRULE");
  free(anchor);
}

}  // namespace
