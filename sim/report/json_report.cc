#include "sim/report/json_report.h"

#include "sim/report/json_writer.h"

namespace morvane::sim {
namespace {

void WriteStage(JsonWriter& json, const StageResult& stage) {
  json.BeginObject().Key("title").String(stage.title).Key("fitted").Bool(stage.fit.fitted);
  if (!stage.fit.fitted) {
    json.Key("note").String(stage.note).EndObject();
    return;
  }
  json.Key("type").String(TypeName(stage.fit.type)).Key("stable").Bool(stage.fit.stable);
  json.Key("f0_hz").Number(stage.fit.f0).Key("q").Number(stage.fit.q).Key("gain").Number(stage.fit.gain);
  if (stage.compared)
    json.Key("f0_error").Number(stage.f0_error).Key("q_error").Number(stage.q_error).Key("gain_error").Number(stage.gain_error);
  if (stage.fit.stable) json.Key("gbw_needed_hz").Number(stage.gbw);
  json.EndObject();
}

void WriteBlock(JsonWriter& json, const Analysis& analysis, const BlockResult& block) {
  json.BeginObject().Key("name").String(block.name).Key("unstable").Bool(block.unstable);
  json.Key("solved_stage_by_stage").Bool(block.separable);
  if (!block.unstable) {
    json.Key("passband_db").Number(block.passband_db);
    json.Key("extra_points").BeginArray();
    for (std::size_t i = 0; i < block.extra_db.size(); ++i)
      json.BeginObject().Key("frequency_hz").Number(analysis.extra_frequencies[i]).Key("gain_db").Number(block.extra_db[i]).EndObject();
    json.EndArray();
    json.Key("cutoff_hz").Number(block.cutoff_hz);
    json.Key("max_diff_exact_db").Number(block.diff_exact_db);
    json.Key("max_diff_ideal_db").Number(block.diff_ideal_db);
    json.Key("gain_db").BeginArray();
    for (double v : block.gain_db) json.Number(v);
    json.EndArray();
  }
  if (block.opamp_poles && analysis.kind == 'H') json.Key("upper_edge_hz").Number(block.upper_edge_hz);
  if (block.gbw_need) {
    json.Key("gbw_need_hz").Number(block.gbw_need->block_hz).Key("stage_gbw_need_hz").BeginArray();
    for (double hz : block.gbw_need->stage_hz) json.Number(hz);
    json.EndArray();
  }
  json.Key("stages").BeginArray();
  for (const StageResult& stage : block.stages) WriteStage(json, stage);
  json.EndArray().EndObject();
}

}  // namespace

std::string JsonReport(const Analysis& analysis) {
  JsonWriter json;
  json.BeginObject().Key("file").String(analysis.file);
  json.Key("design").BeginObject();
  if (analysis.header.complete())
    json.Key("kind").String(analysis.header.kind == 'H' ? "high-pass" : "low-pass").Key("stages").Integer(analysis.header.stages)
        .Key("fc_hz").Number(analysis.header.fc).Key("gain").Number(analysis.header.gain);
  json.Key("reference_hz").Number(analysis.reference_hz).EndObject();
  json.Key("frequencies_hz").BeginArray();
  for (double f : analysis.frequencies) json.Number(f);
  json.EndArray();
  if (analysis.has_ideal) {
    json.Key("ideal_db").BeginArray();
    for (double v : analysis.ideal_db) json.Number(v);
    json.EndArray();
  }
  json.Key("exact_block").String(analysis.blocks[analysis.exact].name);
  json.Key("blocks").BeginArray();
  for (const BlockResult& block : analysis.blocks) WriteBlock(json, analysis, block);
  json.EndArray();
  if (analysis.stat) {
    const StatResult& stat = *analysis.stat;
    json.Key("stat").BeginObject().Key("block").String(stat.block).Key("pass").Bool(stat.pass).Key("unstable").Bool(stat.unstable);
    json.Key("windows").BeginArray();
    for (const WindowResult& w : stat.nominal)
      json.BeginObject().Key("frequency_hz").Number(w.window.frequency).Key("low_db").Number(w.window.low_db)
          .Key("high_db").Number(w.window.high_db).Key("gain_db").Number(w.gain_db).Key("pass").Bool(w.pass).EndObject();
    json.EndArray();
    json.Key("other_blocks").BeginObject();
    for (const auto& [name, pass] : stat.other_blocks) json.Key(name).Bool(pass);
    json.EndObject();
    const YieldResult& y = stat.yield;
    json.Key("monte_carlo").BeginObject().Key("trials").Integer(y.trials).Key("passed").Integer(y.passed)
        .Key("unstable").Integer(y.unstable).Key("yield").Number(y.yield).Key("low").Number(y.low).Key("high").Number(y.high)
        .Key("seed").Integer(static_cast<long long>(analysis.monte_carlo.seed))
        .Key("vary").String(analysis.monte_carlo.resistors_only ? "resistors" : "all").EndObject();
    json.EndObject();
  } else {
    json.Key("stat").Null();
  }
  json.EndObject();
  return json.str() + "\n";
}

}  // namespace morvane::sim
