#include "output/block_writer.h"

#include <initializer_list>
#include <string>

#include "format/keywords.h"
#include "format/value_text.h"
#include "values/resistor_text.h"

namespace morvane {

namespace {

constexpr int kGround = 1000;

// Every line of a stage stands indented under its block.
constexpr char kIndent[] = "   ";

class StageLines {
 public:
  StageLines(PrintChannel& file, const StageValues& values, const std::string& tolerance_tag,
             int stage)
      : file_(file),
        values_(values),
        tag_(tolerance_tag),
        stage_(stage),
        base_(10.0f * static_cast<float>(stage) + 1) {}

  // The element keyword and its nodes: node B + offset for each offset, B the
  // stage's node base, and the integer 0 for kGround. Every node is a number
  // item, so two nodes stand two blanks apart.
  void Element(const char* keyword, std::initializer_list<int> offsets) {
    Keyword(std::string(kIndent) + keyword);
    for (int offset : offsets) {
      if (offset == kGround)
        PrintInteger(file_, 0, Separator::kAdjacent);
      else
        PrintNumber(file_, base_ + static_cast<float>(offset), Separator::kAdjacent);
    }
  }

  void Resistor(float ohms) {
    Keyword("R=");
    PrintText(file_, format::ResistanceText(ohms) + tag_, Separator::kEndOfLine);
  }
  void Capacitor(float farads) {
    Keyword("C=");
    PrintText(file_, format::CapacitanceText(farads) + format::kCapacitanceUnit + tag_,
              Separator::kEndOfLine);
  }

  void Keyword(std::string_view keyword) { PrintText(file_, keyword, Separator::kAdjacent); }

  void Heading() {
    Keyword(std::string(kIndent) + "* Stage");
    PrintNumber(file_, static_cast<float>(stage_), Separator::kEndOfLine);
  }

  void Amplifier() {
    Element(format::kOpAmp, {4, 3, 2});
    PrintText(file_, "A=1e6 R1=0 R2=0", Separator::kEndOfLine);
  }

  // R3 to ground unless it is open; R4 from the output, or a short.
  void Feedback() {
    if (!ResistorText(values_.r3).open) {
      Element(format::kResistor, {4, kGround});
      Resistor(values_.r3);
    }
    if (values_.r4 == 0) {
      Element(format::kShort, {4, 3});
      file_.EndLine();
    } else {
      Element(format::kResistor, {4, 3});
      Resistor(values_.r4);
    }
  }

  const StageValues& Values() const { return values_; }

 private:
  PrintChannel& file_;
  const StageValues& values_;
  const std::string& tag_;  // the value set's tolerance tag
  int stage_;
  float base_;
};

// Nodes by offset from B: −7 the stage input, 1 and 2 the internal nodes (2
// the non-inverting input), 3 the output, 4 the feedback junction.
void WriteLowPassStage(StageLines& s) {
  s.Heading();
  s.Element(format::kResistor, {-7, 1});
  s.Resistor(s.Values().r1);
  s.Element(format::kResistor, {1, 2});
  s.Resistor(s.Values().r2);
  s.Element(format::kCapacitor, {2, kGround});
  s.Capacitor(s.Values().c1);
  s.Amplifier();
  s.Element(format::kCapacitor, {3, 1});
  s.Capacitor(s.Values().c2);
  s.Feedback();
}

void WriteHighPassStage(StageLines& s) {
  s.Heading();
  s.Element(format::kCapacitor, {-7, 1});
  s.Capacitor(s.Values().c1);
  s.Element(format::kCapacitor, {1, 2});
  s.Capacitor(s.Values().c2);
  s.Element(format::kResistor, {2, kGround});
  s.Resistor(s.Values().r1);
  s.Amplifier();
  s.Element(format::kResistor, {3, 1});
  s.Resistor(s.Values().r2);
  s.Feedback();
}

}  // namespace

void WriteBlock(PrintChannel& file, const ValueSet& set, FilterKind kind,
                std::string_view block_name) {
  PrintText(file, format::kBlock, Separator::kEndOfLine);
  const int stages = static_cast<int>(set.stages.size());
  for (int stage = 1; stage <= stages; ++stage) {
    StageLines lines(file, set.stages[stage - 1], set.tolerance_tag, stage);
    if (kind == FilterKind::kLowPass)
      WriteLowPassStage(lines);
    else
      WriteHighPassStage(lines);
  }
  PrintText(file, block_name, Separator::kAdjacent);
  PrintText(file, std::string(" : ") + format::kTwoPort + " 4", Separator::kAdjacent);
  PrintNumber(file, 10.0f * static_cast<float>(stages) + 4, Separator::kEndOfLine);
  PrintText(file, format::kEnd, Separator::kEndOfLine);
}

}  // namespace morvane
