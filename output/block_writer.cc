#include "output/block_writer.h"

#include <initializer_list>
#include <string>

#include "output/nanofarads.h"
#include "values/number_text.h"
#include "values/resistor_text.h"

namespace morvane {

namespace {

constexpr int kGround = 1000;

// A value without its sign position: the values written here are positive.
std::string ValueText(float value) { return NumberText(value).substr(1); }

class StageLines {
 public:
  StageLines(PrintChannel& file, const ValueSet& set, int stage)
      : file_(file), set_(set), stage_(stage), base_(10.0f * static_cast<float>(stage) + 1) {}

  // The element keyword and its nodes: node B + offset for each offset, B the
  // stage's node base, and the integer 0 for kGround. Every node is a number
  // item, so two nodes stand two blanks apart.
  void Element(const char* keyword, std::initializer_list<int> offsets) {
    Keyword(keyword);
    for (int offset : offsets) {
      if (offset == kGround)
        PrintInteger(file_, 0, Separator::kAdjacent);
      else
        PrintNumber(file_, base_ + static_cast<float>(offset), Separator::kAdjacent);
    }
  }

  void Resistor(int row) {
    Keyword("R=");
    PrintText(file_, ValueText(Value(row)) + set_.tolerance_tag, Separator::kEndOfLine);
  }
  void Capacitor(int row) {
    Keyword("C=");
    PrintText(file_, ValueText(Nanofarads(Value(row))) + "nF" + set_.tolerance_tag,
              Separator::kEndOfLine);
  }

  void Keyword(const char* keyword) { PrintText(file_, keyword, Separator::kAdjacent); }

  void Heading() {
    Keyword("   * Stage");
    PrintNumber(file_, static_cast<float>(stage_), Separator::kEndOfLine);
  }

  void Amplifier() {
    Element("   OPA", {4, 3, 2});
    PrintText(file_, "A=1e6 R1=0 R2=0", Separator::kEndOfLine);
  }

  // R3 to ground unless it is open; R4 from the output, or a short.
  void Feedback() {
    if (!ResistorText(Value(kRowR3)).open) {
      Element("   RES", {4, kGround});
      Resistor(kRowR3);
    }
    if (Value(kRowR4) == 0) {
      Element("   SHO", {4, 3});
      file_.EndLine();
    } else {
      Element("   RES", {4, 3});
      Resistor(kRowR4);
    }
  }

  float Value(int row) const { return set_.values(row, stage_); }

 private:
  PrintChannel& file_;
  const ValueSet& set_;
  int stage_;
  float base_;
};

// Nodes by offset from B: −7 the stage input, 1 and 2 the internal nodes (2
// the non-inverting input), 3 the output, 4 the feedback junction.
void WriteLowPassStage(StageLines& s) {
  s.Heading();
  s.Element("   RES", {-7, 1});
  s.Resistor(kRowR1);
  s.Element("   RES", {1, 2});
  s.Resistor(kRowR2);
  s.Element("   CAP", {2, kGround});
  s.Capacitor(kRowC1);
  s.Amplifier();
  s.Element("   CAP", {3, 1});
  s.Capacitor(kRowC2);
  s.Feedback();
}

void WriteHighPassStage(StageLines& s) {
  s.Heading();
  s.Element("   CAP", {-7, 1});
  s.Capacitor(kRowC1);
  s.Element("   CAP", {1, 2});
  s.Capacitor(kRowC2);
  s.Element("   RES", {2, kGround});
  s.Resistor(kRowR1);
  s.Amplifier();
  s.Element("   RES", {3, 1});
  s.Resistor(kRowR2);
  s.Feedback();
}

}  // namespace

void WriteBlock(PrintChannel& file, const ValueSet& set, int stages, FilterKind kind,
                std::string_view block_name) {
  PrintText(file, "BLK", Separator::kEndOfLine);
  for (int stage = 1; stage <= stages; ++stage) {
    StageLines lines(file, set, stage);
    if (kind == FilterKind::kLowPass)
      WriteLowPassStage(lines);
    else
      WriteHighPassStage(lines);
  }
  PrintText(file, block_name, Separator::kAdjacent);
  PrintText(file, " : 2POR 4", Separator::kAdjacent);
  PrintNumber(file, 10.0f * static_cast<float>(stages) + 4, Separator::kEndOfLine);
  PrintText(file, "END", Separator::kEndOfLine);
}

}  // namespace morvane
