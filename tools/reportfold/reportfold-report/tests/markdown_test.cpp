// The Markdown converter: whole conversions with their exact HTML.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <new>
#include <string>

#include "reportfold/report/py_markdown.hpp"

namespace orvan::reportfold::report::py_markdown {
namespace {

// Both sides are plain C strings, so a case ends at its first NUL byte. A hex escape such as \x02
// takes in all hex digits after it, so the character that follows one must not be a hex digit.
struct Case {
  const char* markdown;
  const char* html;
};

void check(const std::vector<Case>& cases) {
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch. The input is printed
  // because failures from every table report this same line.
  for (const auto& c : cases) EXPECT_EQ(markdown(c.markdown), c.html) << "input: " << c.markdown;
}

// An underline counts only when it is all = or all -, so "=-=" stays paragraph text. At most six
// hashes set the level: of seven, the last is left as text. Closing hashes are dropped unless
// escaped, and a # line splits a paragraph without blank lines around it.
TEST(Markdown, Headers) {
  check({
      {"Title\n=-=", "<p>Title\n=-=</p>"},
      {"Title\n===   ", "<h1>Title</h1>"},
      {"Title\n---", "<h2>Title</h2>"},
      {"Title\n=====\nmore", "<h1>Title</h1>\n<p>more</p>"},
      {"#Title", "<h1>Title</h1>"},
      {"####### x", "<h6># x</h6>"},
      {"## Title ##", "<h2>Title</h2>"},
      {"## a \\#", "<h2>a #</h2>"},
      {"# a\\", "<h1>a\\</h1>"},
      {"#", "<h1></h1>"},
      {"text\n# Head\nmore", "<p>text</p>\n<h1>Head</h1>\n<p>more</p>"},
      {"# Head #\n\npara with *em*", "<h1>Head</h1>\n<p>para with <em>em</em></p>"},
  });
}

// Up to two spaces may part the marks of a rule; with three, "-   -   -" is read as nested lists.
// Dashes under a one-line paragraph make a heading, but under two lines they make a rule. A tab
// fills to the next multiple of four columns, so "x\ty" gets three spaces. STX and ETX bytes are
// dropped and the text between them stays.
TEST(Markdown, RulesAndParagraphs) {
  check({
      {"***", "<hr />"},
      {"- - -", "<hr />"},
      {"_  _  _", "<hr />"},
      {"  * * *   ", "<hr />"},
      {"--", "<p>--</p>"},
      {"-   -   -", "<ul>\n<li>\n<ul>\n<li>-</li>\n</ul>\n</li>\n</ul>"},
      {"\xc3\xa9\nx\n---", "<p>\xc3\xa9\nx</p>\n<hr />"},
      {"x\n---", "<h2>x</h2>"},
      {"para\n   \nnext", "<p>para</p>\n<p>next</p>"},
      {"x\ty", "<p>x   y</p>"},
      {"a\r\nb\rc", "<p>a\nb\nc</p>"},
      {"[id]: /some/page", "<p>[id]: /some/page</p>"},
      {"\x02wzxhzdk:0\x03 text", "<p>wzxhzdk:0 text</p>"},
      {"", ""},
      {"   ", ""},
      {"\n\t\n", ""},
  });
}

// A blank line between items wraps the text of each in a paragraph, the first item's too. The
// first marker decides the list's type, so "* a" followed by "1. b" stays one bullet list. Content
// belongs to an item when indented four spaces.
TEST(Markdown, Lists) {
  check({
      {"1. a\n2. b", "<ol>\n<li>a</li>\n<li>b</li>\n</ol>"},
      {"1. a\n\n2. b", "<ol>\n<li>\n<p>a</p>\n</li>\n<li>\n<p>b</p>\n</li>\n</ol>"},
      {"* a\n1. b", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>"},
      {"* a\ncontinued", "<ul>\n<li>a\ncontinued</li>\n</ul>"},
      {"* a\n\n    more", "<ul>\n<li>\n<p>a</p>\n<p>more</p>\n</li>\n</ul>"},
      {"* a\n    * b\n    * c\n* d", "<ul>\n<li>a<ul>\n<li>b</li>\n<li>c</li>\n</ul>\n</li>\n<li>d</li>\n</ul>"},
      {"1. a\n    1. b", "<ol>\n<li>a<ol>\n<li>b</li>\n</ol>\n</li>\n</ol>"},
      {"1. one\n\n    para\n\n2. two", "<ol>\n<li>\n<p>one</p>\n<p>para</p>\n</li>\n<li>\n<p>two</p>\n</li>\n</ol>"},
      {"- a\n\n- b", "<ul>\n<li>\n<p>a</p>\n</li>\n<li>\n<p>b</p>\n</li>\n</ul>"},
      {"* ", "<ul>\n<li></li>\n</ul>"},
  });
}

// Blank lines inside a code block are kept, while those at its end shrink to one newline. An
// unmarked line directly after a quoted one continues the quote, and quotes parted by a blank line
// join into one.
TEST(Markdown, CodeAndQuotes) {
  check({
      {"    x\n\n    y", "<pre><code>x\n\ny\n</code></pre>"},
      {"    a < b", "<pre><code>a &lt; b\n</code></pre>"},
      {"    code\n\n\n", "<pre><code>code\n</code></pre>"},
      {"text\n\n    code\n\nafter", "<p>text</p>\n<pre><code>code\n</code></pre>\n<p>after</p>"},
      {"> a\nb", "<blockquote>\n<p>a\nb</p>\n</blockquote>"},
      {"> a\n\n> b", "<blockquote>\n<p>a</p>\n<p>b</p>\n</blockquote>"},
      {">", "<blockquote></blockquote>"},
      {"> quote\n>\n> * item", "<blockquote>\n<p>quote</p>\n<ul>\n<li>item</li>\n</ul>\n</blockquote>"},
  });
}

// Backslashes are doubled for C++: "\\\\`x`" is two backslashes in Markdown, and gives one
// backslash with the backticks left as text. A lone <div> passes without a paragraph, yet
// "<div>block</div>" is wrapped in one. An ampersand is left alone only when it starts a complete
// entity, so "&nbsp" without its semicolon is escaped.
TEST(Markdown, InlineCodeEscapesBreaksAndRawHtml) {
  check({
      {"`x < y`", "<p><code>x &lt; y</code></p>"},
      {"``a ` b``", "<p><code>a ` b</code></p>"},
      {"a\\`b` c`", "<p>a`b<code>c</code></p>"},
      {"\\\\`x`", "<p>\\`x`</p>"},
      {"\\*not em\\*", "<p>*not em*</p>"},
      {"\\a", "<p>\\a</p>"},
      {"a  \nb", "<p>a<br />\nb</p>"},
      {"Line one  \nLine two", "<p>Line one<br />\nLine two</p>"},
      {"<span class=\"c\">x</span>", "<p><span class=\"c\">x</span></p>"},
      {"<http://example.org>", "<p><http://example.org></p>"},
      {"a < b <! c", "<p>a &lt; b &lt;! c</p>"},
      {"<div>", "<div>"},
      {"<div class=\"x\">", "<div class=\"x\">"},
      {"<span>", "<p><span></p>"},
      {"<!-- c -->", "<!-- c -->"},
      {"<div>block</div>", "<p><div>block</div></p>"},
      {"<a href=\"x\\*y\">z</a>", "<p><a href=\"x\\*y\">z</a></p>"},
      {"<b>bold</b> and *em*", "<p><b>bold</b> and <em>em</em></p>"},
      {"&amp; &#42; &#x2A; & x", "<p>&amp; &#42; &#x2A; &amp; x</p>"},
      {"&copy;", "<p>&copy;</p>"},
      {"x &nbsp y", "<p>x &amp;nbsp y</p>"},
  });
}

// After an opening run of three marks, whichever kind closes first is the inner one: "***a*b**"
// puts em inside strong, "***a**b*" the reverse. Underscores are stricter than asterisks:
// "**a*b***" converts, but "__a_b___" stays text, as does snake_case_name.
TEST(Markdown, Emphasis) {
  check({
      {"***a*b**", "<p><strong><em>a</em>b</strong></p>"},
      {"***a**b*", "<p><em><strong>a</strong>b</em></p>"},
      {"**a*b***", "<p><strong>a<em>b</em></strong></p>"},
      {"___a_b__", "<p><strong><em>a</em>b</strong></p>"},
      {"__a_b___", "<p>__a_b___</p>"},
      {"*a*", "<p><em>a</em></p>"},
      {"**a**", "<p><strong>a</strong></p>"},
      {"**", "<p>**</p>"},
      {"*", "<p>*</p>"},
      {"a * b ** c", "<p>a * b ** c</p>"},
      {"a **** b", "<p>a **** b</p>"},
      {"snake_case_name", "<p>snake_case_name</p>"},
      {"_word_", "<p><em>word</em></p>"},
      {"__word__", "<p><strong>word</strong></p>"},
      {"a__", "<p>a__</p>"},
      {"**strong _em_ after**", "<p><strong>strong <em>em</em> after</strong></p>"},
      {"**_a_ `c` and _b_ `d`**", "<p><strong><em>a</em> <code>c</code> and <em>b</em> <code>d</code></strong></p>"},
      {"**a** `c` and **b** `d`", "<p><strong>a</strong> <code>c</code> and <strong>b</strong> <code>d</code></p>"},
  });
}

// A quoted part is a title only at the end of the parentheses; in (u "x" y) the whole becomes the
// address, with its quotes escaped. Whitespace across a title's line break becomes one space. Link
// text is converted further, but an image's alt text keeps its marks.
TEST(Markdown, LinksAndImages) {
  check({
      {"[link](http://x.org \"Title\")", "<p><a href=\"http://x.org\" title=\"Title\">link</a></p>"},
      {"[link](<http://x.org> 'T')", "<p><a href=\"http://x.org\" title=\"T\">link</a></p>"},
      {"[a](http://x.org/(b))", "<p><a href=\"http://x.org/(b)\">a</a></p>"},
      {"[text] (http://x)", "<p>[text] (http://x)</p>"},
      {"[no end", "<p>[no end</p>"},
      {"[a [b] c](u)", "<p><a href=\"u\">a [b] c</a></p>"},
      {"[t](u \"line\n   two\")", "<p><a href=\"u\" title=\"line two\">t</a></p>"},
      {"[t](u \"x\" y)", "<p><a href=\"u &quot;x&quot; y\">t</a></p>"},
      {"[a](<u>  )", "<p><a href=\"u\">a</a></p>"},
      {"[a](u)[b](v)", "<p><a href=\"u\">a</a><a href=\"v\">b</a></p>"},
      {"![a *b*](i.png)", "<p><img alt=\"a *b*\" src=\"i.png\" /></p>"},
      {"![alt](p.png \"T\")", "<p><img alt=\"alt\" src=\"p.png\" title=\"T\" /></p>"},
      {"*a [l](u) b*", "<p><em>a <a href=\"u\">l</a> b</em></p>"},
      {"[*e*](u)", "<p><a href=\"u\"><em>e</em></a></p>"},
  });
}

TEST(Markdown, AutoformatAndDedent) {
  EXPECT_EQ(autoformat(""), "");
  EXPECT_EQ(autoformat("  Title\n  ====="), "<h1>Title</h1>");
  EXPECT_EQ(autoformat("  one\n\n  two"), "<p>one</p>\n<p>two</p>");
  EXPECT_EQ(dedent("  a\n    b\n  c"), "a\n  b\nc");
  // Only the exact shared prefix goes, and tabs are not expanded: the lines share one space, then
  // differ in tab against space.
  EXPECT_EQ(dedent(" \ta\n  b"), "\ta\n b");
  EXPECT_EQ(dedent("\ta\n\tb"), "a\nb");
  // Lines of whitespace alone come out empty, not merely shortened by the shared margin.
  EXPECT_EQ(dedent("  \n   \n"), "\n\n");
  // U+3000 is three bytes in UTF-8, so stripping has to recognise whole characters, as Python's
  // strip does.
  EXPECT_EQ(py_strip("\x1c\u3000 x \n"), "x");
}

// Deep nesting and long marker lines finish (nesting beyond the bound is kept as text).
TEST(Markdown, HostileInputsFinish) {
  const std::string quotes(5000, '>');
  EXPECT_FALSE(markdown(quotes + " deep").empty());
  std::string nested;
  for (int i = 0; i < 300; ++i) nested += std::string(static_cast<std::size_t>(i) * 4, ' ') + "* x\n";
  EXPECT_FALSE(markdown(nested).empty());
  std::string rule;
  for (int i = 0; i < 20000; ++i) rule += "- ";
  EXPECT_EQ(markdown(rule), "<hr />");
  // 20000 letters plus four characters of <h1> and five of </h1>.
  EXPECT_EQ(markdown("# " + std::string(20000, 'a')).size(), 20009u);
}

// Nesting deeper than the converter follows: lists of 300 and 800 levels (4 spaces a level, 1.3 MB
// at 800), bullet, ordered and with quotes, are followed to the same depth, the rest kept as the
// text of the deepest item, and converted within a bound of memory of the text's size (every level
// used to keep its own copy of all below it: 3 GB at 800 levels). Run in a child whose address space
// is held to what the test program has plus 256 MB.
TEST(Markdown, DeepListsStayWithinBoundedMemory) {
  // Indentation grows with each level, so the size grows with the square of the depth: 300 levels
  // of "- a" take 180600 bytes.
  const auto nested = [](int levels, const char* item) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += std::string(static_cast<std::size_t>(i) * 4, ' ') + item;
    return text;
  };
  const auto count = [](const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  const struct {
    int levels;
    const char* item;
    const char* list;
  } cases[] = {{300, "- a\n", "<ul>"}, {800, "- a\n", "<ul>"}, {300, "1. a\n", "<ol>"}, {300, "- > a\n", "<ul>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.levels) + " levels of " + c.item);
    const std::string text = nested(c.levels, c.item);
    long pages = 0;
    {
      // The first field of statm is the whole virtual size in pages, the same measure RLIMIT_AS
      // limits. It is read after the text is built, so the text is counted in it.
      std::ifstream statm("/proc/self/statm");
      statm >> pages;
    }
    // A failed read leaves zero, which would make the bound too small for what the process already
    // holds.
    ASSERT_GT(pages, 0);
    // The limit is set in a child because a lowered hard limit cannot be raised again without
    // privilege and would bind the tests that follow.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // Expectations failing in the child would not reach the parent's results, so the outcome
    // travels as an exit code. Each path ends in _exit, which skips exit handlers and the flushing
    // of output buffers copied by the fork.
    if (child == 0) {
      const rlim_t bound = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256u << 20);
      const rlimit limit{bound, bound};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
      try {
        const std::string html = markdown(text);
        // The depth followed (two steps of the parser a level), the rest as text, no more than
        // the text itself with the markup of the levels followed.
        const bool followed = count(html, c.list) == 100 && count(html, "<li>") == 100;
        // For 300 levels of "- a" the limit is 180600 + 100000 = 280600 bytes, so repeating the
        // remaining text at several levels would fail here.
        _exit(followed && html.size() < text.size() + 100000 ? 0 : 1);
      } catch (const std::bad_alloc&) {
        _exit(3);
      }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal, as on stack exhaustion, has no exit code; the raw status is
    // printed instead.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    // Code 2 means that the limit could not be set, so nothing was converted.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not the depth or size expected, 3: out of memory";
  }
}

}  // namespace
}  // namespace orvan::reportfold::report::py_markdown
