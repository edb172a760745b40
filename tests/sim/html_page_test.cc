// The page as a reader gets it: one well-formed file with every section,
// nothing outside it (no script, no style sheet, no picture or page it
// loads), text from the circuit file escaped; and the same file loaded by a
// real browser, headless, without an error and not blank.
#include "sim/report/html_page.h"

#include <unistd.h>

#include <cstdlib>

#include "sim/read/circuit_reader.h"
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
void CheckPage(const std::string& page) {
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
  EXPECT_EQ(sections, std::vector<std::string>(std::begin(kSections), std::end(kSections)));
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
          "<th scope=\"row\">signal-to-noise ratio</th>"})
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

// Debian's chromium, headless, on the page morvane-sim writes: the DOM it
// builds holds every section and both pictures, no message reaches its
// console, and its screenshot is far from the blank one of an empty page.
TEST(HtmlPage, ARealBrowserLoadsItAndShowsIt) {
  const std::string chromium = testing::FindTool("chromium");
  if (chromium.empty()) {
    if (std::getenv("MORVANE_REQUIRE_CHROMIUM"))
      FAIL() << "chromium is required here but not installed";
    GTEST_SKIP() << "chromium is not installed (Debian package chromium): the browser test skipped";
  }
  TemporaryDirectory dir;
  Write(dir / "g10.ckt", testing::DesignedCircuitFile({'L', 2, 10, 1000}));
  PipeRun run = Sim({dir / "g10.ckt", "--trials", "500", "--html", dir / "page.html"});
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
  for (const char* id : kSections)
    EXPECT_NE(dom.out.find(std::string("<section id=\"") + id + "\">"), std::string::npos) << id;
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
