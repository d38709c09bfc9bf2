/*
 * Checks how a link is taken out of a tag and made absolute, using literal strings alone, so no
 * test depends on a file or on another test. The finders return an offset and length within the
 * tag they were given. A target is then resolved against a base, which BaseOf cuts from the page's
 * own location. An absent result means an anchor when it comes from the link finder, and a link
 * that is not to be used when it comes from the resolver.
 */
#include "analysis/page_links.h"

#include <gtest/gtest.h>

#include "analysis/version_format.h"

namespace tl {
namespace {

// Copies the span out of the tag so that it can be compared as text: in <a href=news.htm> it has
// offset 8 and length 8. An absent span stays absent, which keeps a skipped anchor distinct from
// an empty target.
std::optional<std::string> Target(std::string_view tag) {
  auto span = FindLinkTarget(tag);
  if (!span) return std::nullopt;
  return std::string(tag.substr(span->offset, span->length));
}

TEST(FindLinkTarget, TakesTheHrefValueAndSkipsAnchors) {
  EXPECT_EQ(Target("<a href=\"news.htm\">"), "news.htm");
  EXPECT_EQ(Target("<a class=x href = \"news.htm\" >"), "news.htm");
  EXPECT_EQ(Target("<a href=news.htm>"), "news.htm");
  EXPECT_EQ(Target("<a href=news.htm target=_top>"), "news.htm");
  EXPECT_EQ(Target("<a href='news.htm' class='x'>"), "news.htm");
  // Only the kind of quote that opened the value closes it, so the apostrophe is part of the name.
  EXPECT_EQ(Target("<a href=\"it's.htm\">"), "it's.htm");
  EXPECT_EQ(Target("<area shape=rect href=\"m.htm\">"), "m.htm");
  EXPECT_EQ(Target("<a href=\"unclosed"), "unclosed");  // the page ended inside the tag
  // A tag without an href value gives an empty span, not an absent one; MakeAbsoluteLink turns the
  // empty target down.
  EXPECT_EQ(Target("<a target=\"x\">"), "");
  EXPECT_EQ(Target("<a href>"), "");
  EXPECT_EQ(Target("<a href=\"#top\">"), std::nullopt);
  EXPECT_EQ(Target("<a href=#top>"), std::nullopt);
  // The name attribute makes this an anchor even though a usable href follows.
  EXPECT_EQ(Target("<a name=\"here\" href=\"x.htm\">"), std::nullopt);
}

TEST(FindImageName, TakesOnlyAQuotedSource) {
  auto span = FindImageName("<img alt=\"\" src=\"logo.gif\">");
  ASSERT_TRUE(span);
  EXPECT_EQ(std::string_view("<img alt=\"\" src=\"logo.gif\">").substr(span->offset, span->length),
            "logo.gif");
  // Unlike an href, an image source without quotes is not found at all.
  EXPECT_FALSE(FindImageName("<img src=logo.gif>"));
}

TEST(MakeAbsoluteLink, ResolvesAgainstTheBase) {
  const std::string base = "http://www.example.test/news/";
  // An empty optional means the target yields no link. Otherwise the fragment and blanks are
  // dropped, a bare host gains a slash, and letter case is kept. Only one leading "../" is
  // resolved: "../../up.htm" removes "news/" and leaves the second "../" in the result.
  struct Case {
    const char* target;
    std::optional<std::string> absolute;
  } cases[] = {
      {"../index.htm", "http://www.example.test/index.htm"},
      {"/top/a.htm", "http://www.example.test/top/a.htm"},
      {"./b.htm", "http://www.example.test/news/b.htm"},
      {"c.htm#part", "http://www.example.test/news/c.htm"},
      {"d .htm", "http://www.example.test/news/d.htm"},
      {"http://other.test", "http://other.test/"},
      {"HTTP://Other.test/Page.HTM", "HTTP://Other.test/Page.HTM"},
      {"../../up.htm", "http://www.example.test/../up.htm"},
      {"sub/", "http://www.example.test/news/sub/"},
      {"cgi-bin/query", "http://www.example.test/news/cgi-bin/query"},
      {"notes.text", "http://www.example.test/news/notes.text"},
      {"mailto:editor@example.test", std::nullopt},
      {"javascript:void(0)", std::nullopt},
      {"map/world.map", std::nullopt},
      {"", std::nullopt},
      {"#part", std::nullopt},
      // Another scheme cannot be monitored; a location without one keeps ours.
      {"https://secure.test/a.htm", "https://secure.test/a.htm"},
      {"HTTPS://Secure.test", "HTTPS://Secure.test/"},
      {"ftp://files.test/", std::nullopt},
      {"//cdn.test/lib/page.htm", "http://cdn.test/lib/page.htm"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeAbsoluteLink(c.target, base), c.absolute) << c.target;
  // On a secure page the scheme-relative link is secure too; the rest resolve as before.
  const std::string secure = "https://www.example.test/news/";
  EXPECT_EQ(MakeAbsoluteLink("//cdn.test/p.htm", secure), "https://cdn.test/p.htm");
  // The base's scheme is recognised in any case, but the link gets it in lower case.
  EXPECT_EQ(MakeAbsoluteLink("//cdn.test/p.htm", "HTTPS://h/"), "https://cdn.test/p.htm");
  EXPECT_EQ(MakeAbsoluteLink("/top/a.htm", secure), "https://www.example.test/top/a.htm");
  // A target with its own scheme keeps it; the secure base doesn't upgrade it.
  EXPECT_EQ(MakeAbsoluteLink("http://www.example.test/x.htm", secure),
            "http://www.example.test/x.htm");
}

TEST(BaseOf, CutsAfterTheLastSlash) {
  EXPECT_EQ(BaseOf("http://www.example.test/news/index.htm"), "http://www.example.test/news/");
  EXPECT_EQ(BaseOf("http://www.example.test/"), "http://www.example.test/");
  // Scheme and host alone: the host's root, not "http://".
  EXPECT_EQ(BaseOf("http://www.example.test"), "http://www.example.test/");
  EXPECT_EQ(MakeAbsoluteLink("a.htm", BaseOf("http://www.example.test")),
            "http://www.example.test/a.htm");
}

}  // namespace
}  // namespace tl
