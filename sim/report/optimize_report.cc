#include "sim/report/optimize_report.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "sim/read/text_util.h"
#include "sim/report/json_writer.h"
#include "sim/report/safe_text.h"

namespace morvane::sim {
namespace {

std::string Format(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string Pad(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string Percent(double relative) { return Format("%+.3f %%", relative * 100); }

const char* kDesignators[] = {"R1", "R2", "C1", "C2", "R3", "R4"};

std::vector<std::string> NewTexts(const StageChange& stage) {
  const StageChoice& c = stage.chosen;
  return {c.r1.text, c.r2.text, c.c1.text, c.c2.text, c.r3.text, c.r4.text};
}

std::string WithUnit(const std::string& text, int designator) {
  return text + (designator == 2 || designator == 3 ? " nF" : " ohm");
}

const BlockResult& Studied(const Analysis& analysis, const std::string& name) {
  for (const BlockResult& block : analysis.blocks)
    if (block.name == name) return block;
  return analysis.blocks.front();
}

std::string YieldText(const YieldResult& y) {
  return Format("%.2f %%", y.yield * 100) + " (" + std::to_string(y.passed) + " of " +
         std::to_string(y.trials) + "; 95 % interval " + Format("%.2f", y.low * 100) + " to " +
         Format("%.2f %%", y.high * 100) + ")";
}

void WriteStage(std::ostringstream& out, const BlockChange& block, std::size_t s) {
  const StageChange& stage = block.stages[s];
  const std::vector<std::string> now = NewTexts(stage);
  out << "  " << Pad(stage.roles.title, 14) << Pad("file", 16)
      << (block.rechosen ? "chosen\n" : "kept\n");
  for (int d = 0; d < 6; ++d) {
    if (stage.old_text[static_cast<std::size_t>(d)].empty()) continue;
    bool changed = stage.old_text[static_cast<std::size_t>(d)] != now[static_cast<std::size_t>(d)];
    out << "    " << Pad(kDesignators[d], 12)
        << Pad(WithUnit(stage.old_text[static_cast<std::size_t>(d)], d), 16)
        << WithUnit(now[static_cast<std::size_t>(d)], d) << (changed ? "" : "  (same)") << "\n";
  }
  const StageResult& before = Studied(block.before, block.name).stages[s];
  const StageResult& after = Studied(block.after, block.name).stages[s];
  auto errors = [&](const char* label, double StageResult::*field) {
    out << "    " << Pad(label, 12) << Pad(before.compared ? Percent(before.*field) : "-", 16)
        << (after.compared ? Percent(after.*field) : "-") << "\n";
  };
  errors("f0 error", &StageResult::f0_error);
  errors("Q error", &StageResult::q_error);
  errors("gain error", &StageResult::gain_error);
  if (!stage.roles.unity())
    out << "    R3 || R4 is " << Format("%.3f", stage.balance_ratio) << " x "
        << (stage.balanced
                ? (stage.roles.high_pass ? "R1 (the + input's resistance)"
                                         : "R1 + R2 (the + input's resistance)")
                : "the file's R3 || R4 (the exact stage does not match it to the + input)")
        << "\n";
}

void WriteBlock(std::ostringstream& out, const BlockChange& block) {
  out << "\nBlock " << block.name << " (" << SeriesText(block.series) << ", "
      << ShortText(block.tolerance * 100, 4) << " %): "
      << (block.rechosen ? "re-chosen"
                         : "kept: the chosen parts did no better on the check's trials")
      << "\n";
  out << "  each stage's f0, Q and gain within " << ShortText(block.bound * 100, 3)
      << " % of the exact block's; "
      << "faithful choices weighed per stage:";
  for (int count : block.search.candidates) out << " " << count;
  out << "; " << block.search.combinations << " combinations estimated, " << block.search.counted
      << " counted over the search's trials\n";
  for (std::size_t s = 0; s < block.stages.size(); ++s) WriteStage(out, block, s);
  const BlockResult& before = Studied(block.before, block.name);
  const BlockResult& after = Studied(block.after, block.name);
  out << "  largest |gain - exact| over the sweep: " << Format("%.4f dB", before.diff_exact_db)
      << " -> " << Format("%.4f dB", after.diff_exact_db) << "\n";
  const StatResult& old_stat = *block.before.stat;
  const StatResult& new_stat = *block.after.stat;
  for (std::size_t w = 0; w < old_stat.nominal.size(); ++w) {
    const WindowResult& a = old_stat.nominal[w];
    const WindowResult& b = new_stat.nominal[w];
    out << "  STAT window at " << ShortText(a.window.frequency, 7) << " Hz, "
        << ShortText(a.window.low_db, 6) << " dB to " << ShortText(a.window.high_db, 6)
        << " dB: nominal " << Format("%.4f dB", a.gain_db) << (a.pass ? " PASS" : " FAIL") << " -> "
        << Format("%.4f dB", b.gain_db) << (b.pass ? " PASS" : " FAIL") << "\n";
  }
  out << "  yield before " << YieldText(old_stat.yield) << "\n";
  out << "  yield after  " << YieldText(new_stat.yield) << "\n";
}

void WriteYieldJson(JsonWriter& json, const YieldResult& y) {
  json.BeginObject();
  json.Key("trials")
      .Integer(y.trials)
      .Key("passed")
      .Integer(y.passed)
      .Key("unstable")
      .Integer(y.unstable);
  json.Key("yield").Number(y.yield).Key("low").Number(y.low).Key("high").Number(y.high);
  json.EndObject();
}

void WriteErrorsJson(JsonWriter& json, const StageResult& stage) {
  json.BeginObject();
  if (stage.compared) {
    json.Key("f0")
        .Number(stage.f0_error)
        .Key("q")
        .Number(stage.q_error)
        .Key("gain")
        .Number(stage.gain_error);
  } else {
    json.Key("f0").Null().Key("q").Null().Key("gain").Null();
  }
  json.EndObject();
}

void WriteCheckJson(JsonWriter& json, const Analysis& analysis, const std::string& name) {
  json.BeginObject();
  json.Key("windows").BeginArray();
  for (const WindowResult& w : analysis.stat->nominal) {
    json.BeginObject()
        .Key("frequency_hz")
        .Number(w.window.frequency)
        .Key("low_db")
        .Number(w.window.low_db);
    json.Key("high_db")
        .Number(w.window.high_db)
        .Key("gain_db")
        .Number(w.gain_db)
        .Key("pass")
        .Bool(w.pass);
    json.EndObject();
  }
  json.EndArray();
  json.Key("nominal_pass").Bool(analysis.stat->pass);
  json.Key("largest_diff_exact_db").Number(Studied(analysis, name).diff_exact_db);
  json.Key("yield");
  WriteYieldJson(json, analysis.stat->yield);
  json.EndObject();
}

void WriteBlockJson(JsonWriter& json, const BlockChange& block) {
  json.BeginObject();
  json.Key("name").String(block.name).Key("series").String(SeriesText(block.series));
  json.Key("tolerance")
      .Number(block.tolerance)
      .Key("bound")
      .Number(block.bound)
      .Key("rechosen")
      .Bool(block.rechosen);
  json.Key("search").BeginObject().Key("candidates").BeginArray();
  for (int count : block.search.candidates) json.Integer(count);
  json.EndArray()
      .Key("combinations")
      .Integer(block.search.combinations)
      .Key("counted")
      .Integer(block.search.counted);
  json.Key("passed").Integer(block.search.search_passed).EndObject();
  json.Key("stages").BeginArray();
  for (std::size_t s = 0; s < block.stages.size(); ++s) {
    const StageChange& stage = block.stages[s];
    const std::vector<std::string> now = NewTexts(stage);
    json.BeginObject().Key("title").String(stage.roles.title).Key("parts").BeginArray();
    for (int d = 0; d < 6; ++d) {
      if (stage.old_text[static_cast<std::size_t>(d)].empty()) continue;
      json.BeginObject()
          .Key("designator")
          .String(kDesignators[d])
          .Key("unit")
          .String(d == 2 || d == 3 ? "nF" : "ohm");
      json.Key("old")
          .String(stage.old_text[static_cast<std::size_t>(d)])
          .Key("new")
          .String(now[static_cast<std::size_t>(d)]);
      json.EndObject();
    }
    json.EndArray();
    json.Key("errors_before");
    WriteErrorsJson(json, Studied(block.before, block.name).stages[s]);
    json.Key("errors_after");
    WriteErrorsJson(json, Studied(block.after, block.name).stages[s]);
    if (stage.roles.unity())
      json.Key("balance_ratio").Null();
    else
      json.Key("balance_ratio").Number(stage.balance_ratio);
    json.Key("balanced_to_input").Bool(stage.balanced);
    json.EndObject();
  }
  json.EndArray();
  json.Key("before");
  WriteCheckJson(json, block.before, block.name);
  json.Key("after");
  WriteCheckJson(json, block.after, block.name);
  json.EndObject();
}

}  // namespace

std::string OptimizeTextReport(const OptimizeResult& result, const std::string& output) {
  std::ostringstream out;
  out << "morvane-sim --optimize: " << result.input << " -> " << output << "\n";
  const PartRanges& r = result.ranges;
  out << "Parts: resistors " << RangeText(r.r_low, r.r_high, "ohm") << "; capacitors "
      << (result.keep_capacitors ? std::string("kept as the file has them")
                                 : "from E12, " + RangeText(r.c_low, r.c_high, "F"))
      << "\n";
  out << "Search: " << result.search_trials << " trials of its own (seed " << result.search_seed
      << "); check: " << result.trials << " trials, seed " << result.seed
      << ", the same trials before and after\n";
  for (const BlockChange& block : result.blocks) WriteBlock(out, block);
  out << "\nParts list (" << output << ")\n";
  out << "  " << Pad("block", 7) << Pad("stage", 10) << Pad("part", 6) << Pad("value", 14)
      << Pad("series", 8) << "tolerance\n";
  for (const PartRow& row : result.parts)
    out << "  " << Pad(row.block, 7) << Pad(row.stage, 10) << Pad(row.designator, 6)
        << Pad(row.value + " " + row.unit, 14) << Pad(row.series, 8) << row.tolerance << "\n";
  out << "\nWritten: " << output << " (" << result.comment.substr(2) << ")\n";
  // Block names and titles come from the file as written.
  return PrintableText(out.str());
}

std::string OptimizeJsonReport(const OptimizeResult& result, const std::string& output) {
  JsonWriter json;
  json.BeginObject();
  json.Key("input").String(result.input).Key("output").String(output);
  json.Key("seed")
      .Integer(static_cast<long long>(result.seed))
      .Key("trials")
      .Integer(result.trials);
  json.Key("search_seed")
      .String(std::to_string(result.search_seed))
      .Key("search_trials")
      .Integer(result.search_trials);
  json.Key("keep_capacitors").Bool(result.keep_capacitors);
  const PartRanges& r = result.ranges;
  json.Key("ranges")
      .BeginObject()
      .Key("r_min_ohm")
      .Number(r.r_low)
      .Key("r_max_ohm")
      .Number(r.r_high);
  json.Key("c_min_f").Number(r.c_low).Key("c_max_f").Number(r.c_high).EndObject();
  json.Key("comment").String(result.comment);
  json.Key("blocks").BeginArray();
  for (const BlockChange& block : result.blocks) WriteBlockJson(json, block);
  json.EndArray();
  json.Key("parts").BeginArray();
  for (const PartRow& row : result.parts) {
    json.BeginObject().Key("block").String(row.block).Key("stage").String(row.stage);
    json.Key("designator")
        .String(row.designator)
        .Key("value")
        .String(row.value)
        .Key("unit")
        .String(row.unit);
    json.Key("series").String(row.series).Key("tolerance").String(row.tolerance).EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.str() + "\n";
}

std::string PartsListCsv(const OptimizeResult& result) {
  std::ostringstream out;
  out << "block,stage,designator,value,series,tolerance\n";
  for (const PartRow& row : result.parts)
    out << CsvField(row.block) << "," << CsvField(row.stage) << "," << row.designator << ","
        << row.value << " " << row.unit << "," << row.series << "," << row.tolerance << "\n";
  return out.str();
}

}  // namespace morvane::sim
