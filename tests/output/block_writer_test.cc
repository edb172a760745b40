#include "output/block_writer.h"

#include <gtest/gtest.h>

#include "output/component_listing.h"
#include "values/resistor_text.h"

namespace morvane {
namespace {

ValueSet OneStage(const StageValues& stage, const char* tag) { return {{stage}, tag}; }

std::string Block(const ValueSet& set, FilterKind kind, const char* name) {
  TextFileChannel file;
  WriteBlock(file, set, kind, name);
  return file.Text();
}

TEST(BlockWriter, OpenR3AndZeroR4AreTestedEachOnItsOwn) {
  // R3 just at the open threshold is a resistor; R4 of 0 is a short even when
  // R3 is there; an open R3 with a real R4 keeps the R4 line.
  const std::string at_threshold = Block(
      OneStage({.c1 = 4.7e-9f, .c2 = 1e-8f, .r1 = 1000, .r2 = 2000, .r3 = kOpenThreshold}, ""),
      FilterKind::kLowPass, "FILT");
  EXPECT_NE(at_threshold.find("   RES 15  0 R=1E+20\r\n   SHO 15  14 \r\n"), std::string::npos)
      << at_threshold;
  const std::string open_with_r4 = Block(
      OneStage({.c1 = 4.7e-9f, .c2 = 1e-8f, .r1 = 1000, .r2 = 2000, .r3 = 1e23f, .r4 = 3000}, ""),
      FilterKind::kLowPass, "FILT");
  EXPECT_EQ(open_with_r4.find("RES 15  0"), std::string::npos);
  EXPECT_NE(open_with_r4.find("   CAP 14  12 C=10nF\r\n   RES 15  14 R=3000\r\nFILT"),
            std::string::npos)
      << open_with_r4;
}

TEST(BlockWriter, ValuesLoseTheirSignPositionAndCarryTheTag) {
  const std::string block = Block(
      OneStage({.c1 = 4.7e-10f, .c2 = 4.7e-10f, .r1 = 1e7f, .r2 = 0.5f, .r3 = 1e23f}, " #UD 5%#"),
      FilterKind::kHighPass, "FSV5");
  EXPECT_EQ(block,
            "BLK\r\n"
            "   * Stage 1 \r\n"
            "   CAP 4  12 C=.47nF #UD 5%#\r\n"
            "   CAP 12  13 C=.47nF #UD 5%#\r\n"
            "   RES 13  0 R=1E+07 #UD 5%#\r\n"
            "   OPA 15  14  13 A=1e6 R1=0 R2=0\r\n"
            "   RES 14  12 R=.5 #UD 5%#\r\n"
            "   SHO 15  14 \r\n"
            "FSV5 : 2POR 4 14 \r\n"
            "END\r\n");
}

// A console-like channel: 80 columns, the column kept as the console keeps it.
class ScreenChannel : public PrintChannel {
 public:
  void Write(std::string_view text) override {
    text_ += text;
    for (char c : text) column_ = c == '\n' ? 0 : (column_ + 1) % 80;
  }
  int Column() const override { return column_; }
  bool HasWidthLimit() const override { return true; }
  void EndLine() override { Write("\n"); }
  std::string text_;

 private:
  int column_ = 0;
};

TEST(ComponentListing, LongNumbersMoveTheBreaksByThePrintRules) {
  // Numbers in exponent form are longer than a zone: C2 moves to column 28,
  // and after R1's value, ending at column 59, the zone step would pass the
  // last zone, so R2 starts a new line instead.
  ScreenChannel screen;
  PrintComponentListing(screen,
                        OneStage({.c1 = 1.23456e-15f,
                                  .c2 = 1e-8f,
                                  .r1 = 1.234567e15f,
                                  .r2 = 2.345678e-5f,
                                  .r3 = kOpenThreshold,
                                  .r4 = 1.5e20f},
                                 ""),
                        FilterKind::kLowPass);
  EXPECT_EQ(screen.text_,
            "FILTER CIRCUIT\n"
            "C in nF, R in ohms\n"
            "--- Stage 1 \n"
            "C1: 1.23456E-06             C2: 10        R1: 1.234567E+15 \n"
            "R2: 2.345678E-05            R3: 1E+20     R4: 1.5E+20 \n");
}

}  // namespace
}  // namespace morvane
