/*
 * Presents a finished filter plan in two forms, text for a reader and JSON for a program. Both
 * take their figures from the same FilterPlan and compute no design values of their own. The small
 * helpers format frequencies, margins and stage counts, and MaskOptionWords supplies the mask for
 * the check command that ends both reports.
 */
#include "sim/report/plan_report.h"

#include <cstdio>
#include <sstream>

#include "sim/read/text_util.h"
#include "sim/report/json_writer.h"

namespace morvane::sim {
namespace {

// A margin such as -0.0002 rounds to "-0.000 dB", which would look like a miss, so its sign is
// dropped. The match is on the whole string, so a format without " dB" is not touched.
std::string Format(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return std::string(buffer) == "-0.000 dB" ? "0.000 dB" : buffer;
}

std::string Hz(double hz) { return ShortText(hz, 6) + " Hz"; }

std::string Kind(const MaskRequirement& mask) { return mask.low_pass() ? "low-pass" : "high-pass"; }

std::string Stages(int stages) {
  return std::to_string(stages) + (stages == 1 ? " stage" : " stages");
}

// "(pass band 0.480 dB, stop band 0.455 dB)"
std::string Margins(const PlannedDesign& d) {
  // "%+" writes the sign of a positive margin too: 0.48 reads "+0.480 dB".
  return "pass band " + Format("%+.3f dB", d.pass_margin_db) + ", stop band " +
         Format("%+.3f dB", d.stop_margin_db);
}

}  // namespace

// Gain is added only when the mask gave one, so the check command does not state a gain the user
// never set. The words are separated by spaces, which is why both callers put them in quotes.
std::string MaskOptionWords(const MaskRequirement& mask) {
  std::string words = "fp=" + ShortText(mask.fp, 9) + " ap=" + ShortText(mask.ap, 9) +
                      " fs=" + ShortText(mask.fs, 9) + " as=" + ShortText(mask.as, 9);
  if (mask.has_gain) words += " gain=" + ShortText(mask.gain_db, 9);
  return words;
}

std::string PlanTextReport(const FilterPlan& plan) {
  const MaskRequirement& mask = plan.mask;
  const PlannedDesign& d = plan.design;
  std::ostringstream out;
  out << "morvane-sim --plan: fp=" << Hz(mask.fp) << " ap=" << ShortText(mask.ap)
      << " dB fs=" << Hz(mask.fs) << " as=" << ShortText(mask.as) << " dB (" << Kind(mask)
      << "), gain " << ShortText(plan.gain_db) << " dB\n";
  // The formula is printed beside plan.order_needed, not evaluated here. For fp=1000 ap=1 fs=4000
  // as=20 it gives log10(99 / 0.2589) / (2 log10(4)), about 2.145. The ratio is turned over for a
  // high-pass mask, whose fp lies above fs, to keep its logarithm positive.
  out << "  Butterworth order needed: " << Format("%.3f", plan.order_needed)
      << " = log10((10^(as/10) - 1) / (10^(ap/10) - 1)) / (2 log10("
      << (mask.low_pass() ? "fs/fp" : "fp/fs") << "))\n";
  // Each stage is second-order, so an odd least order goes up by one: 3 becomes order 4, 2 stages.
  if (plan.odd_would_do())
    out << "  order " << plan.least_order
        << " would do, but morvane builds second-order stages: order " << plan.order << ", "
        << Stages(plan.order / 2) << "\n";
  else
    out << "  order " << plan.order << ", " << Stages(plan.order / 2) << "\n";
  // From here on the figures come from d, whose order and stages can differ from the plan's when
  // the needed order is out of reach.
  if (!plan.within_reach) {
    out << "  that is more than the " << kMostStages
        << " stages morvane builds; the best they do (order " << d.order << "):\n";
  }
  // A low-pass mask takes its lower Fc limit from the pass band and its upper one from the stop
  // band; a high-pass mask swaps them, hence min and max. When the limits cross, say at least 1200
  // Hz but at most 1100 Hz, each is printed with its own direction.
  if (d.feasible)
    out << "  Fc from " << Hz(std::min(d.fc_pass_hz, d.fc_stop_hz)) << " to "
        << Hz(std::max(d.fc_pass_hz, d.fc_stop_hz)) << " meets both edges with ideal parts\n";
  else
    out << "  no Fc meets both edges: the pass-band edge needs Fc "
        << (mask.low_pass() ? "at least " : "at most ") << Hz(d.fc_pass_hz)
        << ", the stop-band edge " << (mask.low_pass() ? "at most " : "at least ")
        << Hz(d.fc_stop_hz) << "\n";
  // fc_text is the value to type in, repeated in the answers below; the balanced Fc is shown
  // beside it for comparison.
  out << "  Fc proposed: " << d.fc_text << " Hz (the margins balance at " << Hz(d.balanced_fc_hz)
      << "), margins " << Margins(d) << (d.feasible ? "" : ": both edges missed") << "\n";
  out << "  morvane's answers: " << (mask.low_pass() ? "L" : "H") << " (" << Kind(mask) << "), "
      << Stages(d.stages) << ", gain " << plan.gain_text << " V/V, Fc " << d.fc_text
      << " Hz, N, C, name " << plan.name << ":\n";
  out << "    " << plan.command << "      (writes " << Upper(plan.name) << ".CKT)\n";
  out << "  then check it: morvane-sim " << Upper(plan.name) << ".CKT --mask \""
      << MaskOptionWords(mask) << "\"\n";
  return out.str();
}

std::string PlanJsonReport(const FilterPlan& plan, const std::string& program_version) {
  const MaskRequirement& mask = plan.mask;
  const PlannedDesign& d = plan.design;
  JsonWriter json;
  json.BeginObject().Key("format_version").Integer(1);
  json.Key("program").BeginObject().Key("name").String("morvane-sim");
  json.Key("version").String(program_version).EndObject();
  json.Key("plan").BeginObject();
  json.Key("mask").BeginObject().Key("kind").String(Kind(mask));
  json.Key("fp_hz").Number(mask.fp).Key("ap_db").Number(mask.ap);
  json.Key("fs_hz").Number(mask.fs).Key("as_db").Number(mask.as);
  // gain_db is written whether or not the mask set it; gain_given tells the two cases apart.
  json.Key("gain_db").Number(plan.gain_db).Key("gain_given").Bool(mask.has_gain).EndObject();
  json.Key("order_needed").Number(plan.order_needed).Key("least_order").Integer(plan.least_order);
  json.Key("odd_order_would_do").Bool(plan.odd_would_do());
  // These are the order and stages the mask calls for; the design object below has those of the
  // proposed design, so compare them when within_reach is false.
  json.Key("order").Integer(plan.order).Key("stages").Integer(plan.order / 2);
  json.Key("within_reach").Bool(plan.within_reach);
  json.Key("design").BeginObject().Key("order").Integer(d.order).Key("stages").Integer(d.stages);
  json.Key("feasible").Bool(d.feasible);
  // Unlike the text report's range, these two stay unsorted: which one is the lower limit depends
  // on the mask's kind.
  json.Key("fc_for_pass_band_hz")
      .Number(d.fc_pass_hz)
      .Key("fc_for_stop_band_hz")
      .Number(d.fc_stop_hz);
  json.Key("balanced_fc_hz").Number(d.balanced_fc_hz).Key("fc_hz").Number(d.fc_hz);
  json.Key("pass_band_margin_db").Number(d.pass_margin_db);
  json.Key("stop_band_margin_db").Number(d.stop_margin_db).EndObject();
  // Gain and Fc go out as strings, the same text the report tells the user to enter, not as
  // numbers.
  json.Key("morvane").BeginObject().Key("kind").String(mask.low_pass() ? "L" : "H");
  json.Key("stages").Integer(d.stages).Key("gain").String(plan.gain_text);
  json.Key("fc").String(d.fc_text).Key("name").String(plan.name);
  json.Key("answers").String(plan.answers).Key("command").String(plan.command).EndObject();
  json.Key("check").String("morvane-sim " + Upper(plan.name) + ".CKT --mask \"" +
                           MaskOptionWords(mask) + "\"");
  json.EndObject().EndObject();
  return json.str() + "\n";
}

}  // namespace morvane::sim
