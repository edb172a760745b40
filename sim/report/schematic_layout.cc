#include "sim/report/schematic_layout.h"

#include <algorithm>
#include <cmath>

#include "sim/read/engineering_text.h"
#include "sim/read/errors.h"
#include "sim/read/text_util.h"
#include "sim/report/block_label.h"
#include "sim/solve/designators.h"
#include "sim/solve/sallen_key.h"

namespace morvane::sim {
namespace {

// A stage's drawing, in pixels from its left end X and its signal line y0.
constexpr double kStagePitch = 360;
constexpr double kSeriesOneFrom = 10, kSeriesOneTo = 90;   // R1 (low-pass) or C1 (high-pass)
constexpr double kJunction = 100;                          // node a
constexpr double kSeriesTwoTo = 190;                       // R2 or C2, from a
constexpr double kShuntX = 200;                            // C1 or R1 to ground, from b
constexpr double kShuntEnd = 100;                          // below the signal line
constexpr double kPlusX = 240;                             // the op-amp's inputs
constexpr double kMinusDrop = 40;                          // the - input below the + input
constexpr double kTipX = 310, kTipDrop = 20;               // the op-amp's output
constexpr double kOutputX = 340;                           // node d
constexpr double kFeedbackRise = 60;                       // the feedback line above
constexpr double kFeedbackFrom = 175, kFeedbackTo = 265;   // C2 or R2 on it
constexpr double kMinusTapX = 225;                         // the divider's column
constexpr double kDividerDrop = 120;                       // R4's line below
constexpr double kFollowerDrop = 75;                       // a follower's wire below
constexpr double kGroundArmEnd = 200;                      // R3 down to ground
constexpr double kNextX = 350;                             // the way on to the next stage
// The block: the source left of the first stage, the output right of the last.
constexpr double kSourceX = 40, kSourceDrop = 60, kFirstStageX = 70;
constexpr double kBlockAbove = 130, kBlockBelow = 215;  // from the signal line: title to grounds

std::string Value(const Part& part) {
  return EngineeringText(part.value, part.kind == PartKind::kResistor ? kOhmUnit : kFaradUnit);
}

// "low-pass" or "high-pass" for the title; "" when the stages differ.
std::string Kinds(const std::vector<StageRoles>& stages) {
  bool low = false, high = false;
  for (const StageRoles& stage : stages) (stage.high_pass ? high : low) = true;
  return low && !high ? "low-pass" : high && !low ? "high-pass" : "low- and high-pass";
}

// The stage's input and output nodes as the file names them.
struct StageEnds {
  std::string input, output;
};

StageEnds EndsOf(const Block& block, const StageRoles& roles) {
  // The first series part joins the stage's input to the junction, the
  // second the junction onwards: their shared node is the junction.
  const Part& first = block.parts[static_cast<std::size_t>(roles.high_pass ? roles.c1 : roles.r1)];
  const Part& second = block.parts[static_cast<std::size_t>(roles.high_pass ? roles.c2 : roles.r2)];
  const bool first_out = first.nodes[1] == second.nodes[0] || first.nodes[1] == second.nodes[1];
  return {first_out ? first.nodes[0] : first.nodes[1],
          block.parts[static_cast<std::size_t>(roles.opamp)].nodes[1]};
}

void CheckChain(const Block& block, const std::vector<StageRoles>& stages,
                const std::string& file_name) {
  std::string before = block.input;
  for (std::size_t k = 0; k < stages.size(); ++k) {
    const StageEnds ends = EndsOf(block, stages[k]);
    if (ends.input != before)
      throw CircuitError(file_name, block.stages[k].line,
                         "--schematic: block " + block.name + ", " + block.stages[k].title +
                             " takes its input from node " + ends.input + ", not from " +
                             (k == 0 ? "the block's input " : "the stage before's output ") +
                             before + ": the stages are not one chain, and are not drawn");
    before = ends.output;
  }
  if (before != block.output)
    throw CircuitError(file_name, block.closing_line,
                       "--schematic: block " + block.name + " ends at node " + block.output +
                           ", not at its last stage's output " + before + ": not drawn");
}

class StageDrawer {
 public:
  StageDrawer(const Block& block, const std::vector<std::string>& designators, BlockDrawing& out)
      : block_(block), designators_(designators), out_(out) {}

  // Stage `roles` from (x, y0); its output continues to the next stage's
  // start unless it is the last.
  void Draw(const StageRoles& roles, double x, double y0, bool last) {
    auto at = [&](double dx, double dy) { return Point{x + dx, y0 + dy}; };
    const bool high = roles.high_pass;
    // The frequency network: series, series, the part to ground, feedback.
    Place(high ? roles.c1 : roles.r1, at(kSeriesOneFrom, 0), at(kSeriesOneTo, 0),
          PlacedPart::Side::kAbove);
    Wire({at(0, 0), at(kSeriesOneFrom, 0)});
    Wire({at(kSeriesOneTo, 0), at(kJunction, 0)});
    Place(high ? roles.c2 : roles.r2, at(kJunction, 0), at(kSeriesTwoTo, 0), PlacedPart::Side::kAbove);
    Wire({at(kSeriesTwoTo, 0), at(kPlusX, 0)});
    out_.junctions.push_back(at(kJunction, 0));
    out_.junctions.push_back(at(kShuntX, 0));
    Place(high ? roles.r1 : roles.c1, at(kShuntX, 0), at(kShuntX, kShuntEnd), PlacedPart::Side::kLeft);
    out_.grounds.push_back(at(kShuntX, kShuntEnd));
    Wire({at(kJunction, 0), at(kJunction, -kFeedbackRise), at(kFeedbackFrom, -kFeedbackRise)});
    Place(high ? roles.r2 : roles.c2, at(kFeedbackFrom, -kFeedbackRise),
          at(kFeedbackTo, -kFeedbackRise), PlacedPart::Side::kAbove);
    Wire({at(kFeedbackTo, -kFeedbackRise), at(kOutputX, -kFeedbackRise), at(kOutputX, kTipDrop)});
    // The op-amp and its output.
    const Part& amp = block_.parts[static_cast<std::size_t>(roles.opamp)];
    PlacedOpAmp opamp{at(kPlusX, 0), at(kPlusX, kMinusDrop), at(kTipX, kTipDrop),
                      designators_[static_cast<std::size_t>(roles.opamp)], "", amp.line};
    if (amp.gain_bandwidth > 0) opamp.note = "GBW " + EngineeringText(amp.gain_bandwidth, "Hz");
    out_.opamps.push_back(opamp);
    Wire({at(kTipX, kTipDrop), at(kOutputX, kTipDrop)});
    out_.junctions.push_back(at(kOutputX, kTipDrop));
    // The gain divider, or the wire of a follower.
    if (roles.unity()) {
      // A follower: the output straight back to the - input.
      Wire({at(kPlusX, kMinusDrop), at(kMinusTapX, kMinusDrop), at(kMinusTapX, kFollowerDrop),
            at(kOutputX, kFollowerDrop), at(kOutputX, kTipDrop)});
    } else {
      Wire({at(kPlusX, kMinusDrop), at(kMinusTapX, kMinusDrop), at(kMinusTapX, kDividerDrop)});
      Place(roles.r3, at(kMinusTapX, kDividerDrop), at(kMinusTapX, kGroundArmEnd),
            PlacedPart::Side::kLeft);
      out_.grounds.push_back(at(kMinusTapX, kGroundArmEnd));
      Place(roles.r4, at(kMinusTapX, kDividerDrop), at(kOutputX, kDividerDrop),
            PlacedPart::Side::kBelow);
      Wire({at(kOutputX, kDividerDrop), at(kOutputX, kTipDrop)});
      out_.junctions.push_back(at(kMinusTapX, kDividerDrop));
    }
    if (!last) Wire({at(kOutputX, kTipDrop), at(kNextX, kTipDrop), at(kNextX, 0), at(kStagePitch, 0)});
  }

 private:
  void Place(int part, Point from, Point to, PlacedPart::Side side) {
    const Part& p = block_.parts[static_cast<std::size_t>(part)];
    out_.parts.push_back({p.kind == PartKind::kResistor, from, to, side,
                          designators_[static_cast<std::size_t>(part)], Value(p), p.line});
  }
  void Wire(std::vector<Point> points) { out_.wires.push_back(std::move(points)); }

  const Block& block_;
  const std::vector<std::string>& designators_;
  BlockDrawing& out_;
};

BlockDrawing LayOutBlock(const Block& block, const std::string& file_name, double top) {
  std::vector<StageRoles> stages;
  try {
    stages = RecogniseStages(block, file_name);
  } catch (const CircuitError& error) {
    throw CircuitError(error.file(), error.line(),
                       std::string("--schematic draws Sallen-Key stages as morvane writes them: ") +
                           error.what() + "; not drawn");
  }
  CheckChain(block, stages, file_name);
  BlockDrawing drawing;
  drawing.title = BlockLabel(block.name) + ": " + std::to_string(stages.size()) +
                  (stages.size() == 1 ? " stage, " : " stages, ") + Kinds(stages);
  drawing.top = top;
  const double y0 = top + kBlockAbove;
  drawing.bottom = y0 + kBlockBelow;
  const std::vector<std::string> designators = Designators(block);
  StageDrawer stage(block, designators, drawing);
  for (std::size_t k = 0; k < stages.size(); ++k)
    stage.Draw(stages[k], kFirstStageX + kStagePitch * static_cast<double>(k), y0,
               k + 1 == stages.size());
  // The source: a circle from ground to the signal line.
  drawing.source = {kSourceX, y0 + kSourceDrop};
  drawing.wires.push_back({{kSourceX, y0 + kSourceDrop - 16}, {kSourceX, y0}, {kFirstStageX, y0}});
  drawing.wires.push_back({{kSourceX, y0 + kSourceDrop + 16}, {kSourceX, y0 + kSourceDrop + 30}});
  drawing.grounds.push_back({kSourceX, y0 + kSourceDrop + 30});
  const double last_out =
      kFirstStageX + kStagePitch * static_cast<double>(stages.size() - 1) + kOutputX;
  drawing.output = {last_out + 30, y0 + kTipDrop};
  drawing.wires.push_back({{last_out, y0 + kTipDrop}, drawing.output});
  return drawing;
}

}  // namespace

SchematicLayout LayOutSchematic(const CircuitFile& file, double top) {
  SchematicLayout layout;
  double widest = 0;
  for (const Block& block : file.blocks) {
    layout.blocks.push_back(LayOutBlock(block, file.name, top));
    top = layout.blocks.back().bottom;
    widest = std::max(widest, layout.blocks.back().output.x);
  }
  layout.width = widest + 60;
  layout.height = top + 20;
  return layout;
}

}  // namespace morvane::sim
