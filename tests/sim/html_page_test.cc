// The page as a reader gets it: one well-formed file with every section,
// nothing outside it (no script, no style sheet, no picture or page it
// loads), text from the circuit file escaped; and the same file loaded by a
// real browser, headless, without an error and not blank.
#include "sim/report/html_page.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

#include "sim/read/circuit_reader.h"
#include "sim/read/mask_words.h"
#include "sim/report/svg_plot.h"
#include "sim/report/text_report.h"
#include "tests/sim/design_fixture.h"
#include "tests/sim/output_checks.h"
#include "tests/sim/sim_run.h"
#include "tests/sim/tool_path.h"

namespace morvane::sim {
namespace {

const char* const kSections[] = {"design", "blocks", "plot",  "schematic",
                                 "noise",  "headroom", "check", "parts"};

std::string Page(const std::string& circuit, const std::string& name = "design.ckt",
                 bool percentiles = false) {
  AnalysisOptions options;
  options.monte_carlo.trials = 200;
  options.plot = true;
  options.spread_trials = 100;
  if (percentiles) {
    options.percentile_trials = 100;
    options.signal_v = 1;
    options.rails_v = 13;
  }
  const CircuitFile file = ReadCircuit(circuit, name);
  return HtmlPage(Analyze(file, options, nullptr), file, "9.9.9");
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// Well-formed as XML once its doctype is off (the page is written so), one
// section of each id, and no reference out of the file: every href an
// anchor in it, no src, no script, no style sheet, no url() but an SVG
// fragment's, no address but the SVG namespace's name.
void CheckPage(const std::string& page, const std::vector<std::string>& expected_sections =
                                             {std::begin(kSections), std::end(kSections)}) {
  const std::string doctype = "<!DOCTYPE html>\n";
  ASSERT_EQ(page.rfind(doctype, 0), 0u);
  std::vector<testing::XmlElement> elements;
  ASSERT_EQ(testing::XmlProblem("<?xml version=\"1.0\"?>\n" + page.substr(doctype.size()), &elements),
            "");
  std::vector<std::string> sections;
  for (const testing::XmlElement& element : elements) {
    if (element.name == "section") sections.push_back(element.attributes.at("id"));
    EXPECT_NE(element.name, "script");
    EXPECT_NE(element.name, "link");
    EXPECT_NE(element.name, "img");
    EXPECT_EQ(element.attributes.count("src"), 0u) << element.name;
    if (element.attributes.count("href")) {
      EXPECT_EQ(element.attributes.at("href").rfind("#", 0), 0u) << element.attributes.at("href");
    }
    for (const auto& [key, value] : element.attributes)
      EXPECT_EQ(key.rfind("on", 0), std::string::npos) << key << ": no script in an attribute";
  }
  EXPECT_EQ(sections, expected_sections);
  EXPECT_EQ(Count(page, "url("), Count(page, "url(#"));
  // The one address: the SVG namespace's name, which nothing fetches.
  EXPECT_EQ(Count(page, "http"), Count(page, "xmlns=\"http://www.w3.org/2000/svg\""));
}

TEST(HtmlPage, OneFileWithEverySectionAndNothingOutsideIt) {
  for (char kind : {'L', 'H'}) {
    SCOPED_TRACE(kind);
    const std::string page = Page(testing::DesignedCircuitFile({kind, 2, 10, 1000}), "g10.ckt", true);
    CheckPage(page);
    // Two pictures inline, the plot's and the schematic's; the figures of
    // every block, their noise and headroom (a 1 V signal against 13 V
    // rails), the check's verdict and yield, the spread, the parts.
    EXPECT_EQ(Count(page, "<svg "), 2u);
    EXPECT_EQ(Count(page, "<article class=\"block\">"), 3u);
    for (const char* expected :
         {"<h3>FILT exact: 2 stages, solved stage by stage</h3>",
          kind == 'L' ? "step overshoot" : "step undershoot",
          "<th scope=\"row\">pass-band gain</th>", "Block FSV1 E96 1 %, nominal: ",
          "Monte Carlo: 200 trials", "Spread over 100 trials of their own", ".1 (line ",
          ">R1.1<", "FSV1 E96 1 %: 2 stages, ", "<td>FSV5</td>", "morvane-sim 9.9.9",
          "<th scope=\"row\">output noise</th>", "<th>output peak</th>", "within 13 V, ",
          "<th scope=\"row\">signal-to-noise ratio</th>", " Hz over these trials: 1 % ",
          " stable trials; "})
      EXPECT_NE(page.find(expected), std::string::npos) << expected;
  }
}

// The file's own text is escaped wherever it lands; a file without a STAT
// check says so; one the schematic cannot draw gets the reason in its place.
TEST(HtmlPage, FileTextEscapedAndWhatIsNotThereSaid) {
  std::string circuit = testing::DesignedCircuitFile({'L', 2, 10, 1000});
  const std::string plain = circuit.substr(0, circuit.find("STAT"));
  std::string odd = Replace(plain, "   OPA", "   RES 14  0 R=10k\r\n   OPA");
  const std::string page = Page(odd, "<script>alert(1)</script>&.ckt");
  CheckPage(page);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;&amp;.ckt"), std::string::npos);
  EXPECT_NE(page.find("No STAT section: nothing to check."), std::string::npos);
  EXPECT_NE(page.find("Not drawn: &lt;script&gt;"), std::string::npos);
  EXPECT_NE(page.find("block FILT, Stage 1: not a Sallen-Key stage"), std::string::npos);
  EXPECT_EQ(Count(page, "<svg "), 1u);
}

// What the page shows as a reader reads it: tags off (each a line break),
// the entities it writes back to their characters.
std::string PageText(const std::string& page) {
  std::string text;
  for (std::size_t at = 0; at < page.size();) {
    if (page[at] == '<') {
      at = page.find('>', at) + 1;
      text += '\n';
      continue;
    }
    text += page[at++];
  }
  for (const auto& [entity, character] :
       {std::pair{"&#160;", " "}, {"&apos;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"},
        {"&amp;", "&"}}) {
    const std::string from = entity;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
      text.replace(at, from.size(), character);
  }
  return text;
}

// The words and figures of one line of the text report, as the page may lay
// them out in cells: split at each run of two blanks and after a label's ": ".
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string rest = line.substr(line.find_first_not_of(' '));
  for (std::size_t at; !rest.empty();) {
    at = std::min(rest.find("  "), rest.find(": "));
    fields.push_back(rest.substr(0, at));
    if (at == std::string::npos) break;
    rest = rest.substr(at + 2);
    rest.erase(0, rest.find_first_not_of(' '));
  }
  return fields;
}

// With --mask the page has a section of its own: the mask as read, where
// each band was judged, each block's verdict and worst margins, each tagged
// block's mask yield with what its trials assumed, the 5 % capacitor figure
// and the note on 1 % capacitors: every field of the text report's lines
// for them, from the same study. The STAT yield says what it assumed too,
// and the plot inline is the --svg plot, with the mask's regions shaded.
TEST(HtmlPage, TheMaskSectionGivesTheTextReportsFigures) {
  struct Case {
    testing::DesignRequest design;
    const char* mask;
    std::vector<std::string> expected;  // lines of it, as the page writes them
  };
  const Case cases[] = {
      {{'L', 2, 10, 1000}, "fp=500 ap=1 fs=4000 as=30",
       {"<td>FSV5 E24 5 %</td><td><span class=\"fail\">FAIL</span></td>"}},
      {{'H', 2, 10, 1000}, "fp=2k ap=1 fs=250 as=30 gain=20", {"(high-pass), gain 20.0000 dB (gain=)"}},
      // The gain-1000 design's E24 rounding makes FSV5 unstable.
      {{'L', 2, 1000, 1000}, "fp=500 ap=1 fs=4000 as=30",
       {"<td colspan=\"2\" class=\"fail\">UNSTABLE: no margins</td>",
        "FSV5 <span class=\"fail\">UNSTABLE</span>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    AnalysisOptions options;
    options.monte_carlo.trials = 300;
    options.plot = true;
    options.spread_trials = 100;
    options.mask = ParseMaskWords("--mask", c.mask);
    const CircuitFile file = ReadCircuit(testing::DesignedCircuitFile(c.design), "g.ckt");
    const Analysis analysis = Analyze(file, options, nullptr);
    const std::string page = HtmlPage(analysis, file, "9.9.9");
    std::vector<std::string> sections(std::begin(kSections), std::end(kSections));
    sections.insert(sections.end() - 1, "mask");
    CheckPage(page, sections);
    for (const std::string& expected : c.expected)
      EXPECT_NE(page.find(expected), std::string::npos) << expected;
    EXPECT_NE(page.find("<li><a href=\"#mask\">Mask</a></li>"), std::string::npos);
    // The text report's lines of the mask and of the yields, from the STAT
    // check's Monte Carlo line on.
    const std::string report = TextReport(analysis);
    // The trials' percentiles and the sensitivities are not the yields; the
    // page starts a sentence where the report goes on from its label.
    auto other = [](const std::string& line) {
      return line.empty() || line.rfind("  gain at ", 0) == 0 ||
             line.rfind("  the gain at", 0) == 0 || line.find("of the variance") != std::string::npos;
    };
    auto lower = [](std::string text) {
      std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
      return text;
    };
    const std::string shown = lower(PageText(page));
    std::istringstream lines(report.substr(report.find("\n  Monte Carlo: ")));
    int checked = 0;
    for (std::string line; std::getline(lines, line);) {
      if (other(line)) continue;
      if (line.rfind("Mask ", 0) == 0) line.erase(0, 5);
      if (line.rfind("Note: ", 0) == 0) line.erase(0, 6);
      for (const std::string& field : Fields(lower(line))) {
        ++checked;
        EXPECT_NE(shown.find(field), std::string::npos) << "'" << field << "' of '" << line << "'";
      }
    }
    EXPECT_GT(checked, 30);
    const std::string plot = GainPlotSvg(analysis);
    EXPECT_NE(page.find(plot.substr(plot.find("<svg"))), std::string::npos);
    for (const char* panel : {"pass-band-detail", "full-response"})
      EXPECT_EQ(Count(page, std::string("<g clip-path=\"url(#") + panel + "-area)\" fill=\"#7f3f00\""), 1u)
          << "the mask shaded in the " << panel;
  }
}

// Debian's chromium, headless, on the page morvane-sim writes (with a mask,
// so that every section is there): the DOM it builds holds every section
// and both pictures, no message reaches its console, and its screenshot is
// far from the blank one of an empty page.
TEST(HtmlPage, ARealBrowserLoadsItAndShowsIt) {
  const std::string chromium = testing::FindTool("chromium");
  if (chromium.empty()) {
    if (std::getenv("MORVANE_REQUIRE_CHROMIUM"))
      FAIL() << "chromium is required here but not installed";
    GTEST_SKIP() << "chromium is not installed (Debian package chromium): the browser test skipped";
  }
  TemporaryDirectory dir;
  Write(dir / "g10.ckt", testing::DesignedCircuitFile({'L', 2, 10, 1000}));
  PipeRun run = Sim({dir / "g10.ckt", "--trials", "500", "--mask", "fp=500 ap=1 fs=4000 as=30",
                     "--html", dir / "page.html"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  Write(dir / "blank.html", "<!DOCTYPE html>\n<html><head><title>-</title></head><body></body></html>\n");
  // A browser of its own: a new empty profile each time, nothing fetched.
  auto browse = [&](const std::string& page, const Arguments& what) {
    Arguments arguments = {"--headless", "--disable-gpu", "--no-first-run",
                           "--disable-background-networking", "--disable-component-update",
                           "--disable-sync", "--user-data-dir=" + dir / ("profile-" + page),
                           "--enable-logging=stderr", "--v=0", "--window-size=1280,2000"};
    if (geteuid() == 0) arguments.push_back("--no-sandbox");
    arguments.insert(arguments.end(), what.begin(), what.end());
    arguments.push_back("file://" + dir / page);
    PipeRunOptions options;
    options.timeout_seconds = 120;
    return RunWithInput(chromium, "", options, arguments);
  };
  const PipeRun dom = browse("page.html", {"--dump-dom"});
  ASSERT_EQ(dom.exit_status, 0) << dom.err;
  std::vector<std::string> ids(std::begin(kSections), std::end(kSections));
  ids.push_back("mask");
  for (const std::string& id : ids)
    EXPECT_NE(dom.out.find("<section id=\"" + id + "\">"), std::string::npos) << id;
  EXPECT_EQ(Count(dom.out, "<svg "), 2u);
  EXPECT_EQ(dom.err.find(":CONSOLE"), std::string::npos) << dom.err;
  const PipeRun shot = browse("page.html", {"--screenshot=" + dir / "page.png"});
  ASSERT_EQ(shot.exit_status, 0) << shot.err;
  const PipeRun blank = browse("blank.html", {"--screenshot=" + dir / "blank.png"});
  ASSERT_EQ(blank.exit_status, 0) << blank.err;
  const std::string png = ReadFileBytes(dir / "page.png"), empty = ReadFileBytes(dir / "blank.png");
  ASSERT_EQ(png.substr(1, 3), "PNG");
  ASSERT_EQ(empty.substr(1, 3), "PNG");
  // A white page packs into a few kilobytes; tables, text and curves do not.
  EXPECT_GT(png.size(), 20 * empty.size()) << png.size() << " against " << empty.size();
}

}  // namespace
}  // namespace morvane::sim
