/*
 * Checks how one typed line becomes a single-precision number or one of three refusals:
 * unreadable, overflow or type mismatch. Tables of lines with their expected outcome, grouped by
 * topic, all run through one parameterized test, which compares the kind of reading first and the
 * value's bits after it. A last test feeds very long lines that would swamp the tables.
 */
#include <bit>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "ask/read_number_answer.h"

namespace morvane {
namespace {

// Comparing bits tells -0.0 (0x80000000) from 0.0, which == calls equal, so the cases for -0 prove
// that the sign is dropped.
std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

struct NumberCase {
  std::string line;
  NumberReading reading;
  float value = 0.0f;  // compared bit for bit when the line reads as a number
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; the cut at 60
// bytes keeps lines of hundreds of digits out of the reports.
void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << '[' << (c.line.size() > 60 ? c.line.substr(0, 60) + "..." : c.line) << ']';
}

// The expected value is usually a float literal, so the reader is held to the compiler's own
// rounding of the same number.
NumberCase Reads(std::string line, float value) {
  return {std::move(line), NumberReading::kNumber, value};
}
NumberCase Unreadable(std::string line) { return {std::move(line), NumberReading::kUnreadable}; }
NumberCase Overflows(std::string line) { return {std::move(line), NumberReading::kOverflow}; }
NumberCase Mismatch(std::string line) { return {std::move(line), NumberReading::kTypeMismatch}; }

class ReadNumberAnswerTest : public testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumberAnswerTest, ReadsLine) {
  const NumberCase& c = GetParam();
  const NumberAnswer answer = ReadNumberAnswer(c.line);
  // A wrong kind ends the test here, so a value is compared only when a number was both expected
  // and read.
  ASSERT_EQ(answer.reading, c.reading);
  if (c.reading == NumberReading::kNumber) {
    EXPECT_EQ(Bits(answer.value), Bits(c.value)) << answer.value << " instead of " << c.value;
  }
}

// E and D, in either case, mark the exponent, and digits may be missing on one side of the point:
// -.5e-1 is -0.05.
INSTANTIATE_TEST_SUITE_P(
    Decimal, ReadNumberAnswerTest,
    testing::Values(Reads("2", 2.0f), Reads("+2", 2.0f), Reads(" 2 ", 2.0f), Reads("\t2\t", 2.0f),
                    Reads("-12", -12.0f), Reads("1000", 1000.0f), Reads("1e3", 1000.0f),
                    Reads("1E+3", 1000.0f), Reads("1D3", 1000.0f), Reads("1d3", 1000.0f),
                    Reads("2.5", 2.5f), Reads(".5", 0.5f), Reads("5.", 5.0f),
                    Reads("-.5e-1", -0.05f), Reads("4.7E-2", 4.7E-2f), Reads("0.1", 0.1f),
                    Reads("007", 7.0f), Reads("1E38", 1E38f)));

// Blanks are dropped wherever they stand, even between digits or after the &, so "& H 1 0" reads
// as &H10, which is 16. A line with nothing else on it is zero, not unreadable.
INSTANTIATE_TEST_SUITE_P(Blanks, ReadNumberAnswerTest,
                         testing::Values(Reads("", 0.0f), Reads("  \t ", 0.0f),
                                         Reads("1 000", 1000.0f), Reads("- 2 . 5", -2.5f),
                                         Reads("1 E - 3", 1E-3f), Reads(" 2 5 % ", 25.0f),
                                         Reads("& H 1 0", 16.0f)));

// Anything left over refuses the whole line; 2x does not read as 2. A number needs a digit in its
// mantissa and, after E, in its exponent, and takes at most one sign and one suffix. The last case
// passes its length because a plain literal would end at the null byte and read as 2.
INSTANTIATE_TEST_SUITE_P(NotANumber, ReadNumberAnswerTest,
                         testing::Values(Unreadable("2x"), Unreadable("2 Hz"), Unreadable("1,2"),
                                         Unreadable("abc"), Unreadable("."), Unreadable("-."),
                                         Unreadable("E5"), Unreadable("-"), Unreadable("+"),
                                         Unreadable("1E"), Unreadable("1E+"), Unreadable("--2"),
                                         Unreadable("+-2"), Unreadable("1.2.3"),
                                         Unreadable("1e3e3"), Unreadable("1e3.5"),
                                         Unreadable("2%%"), Unreadable("2%x"), Unreadable("2!#"),
                                         Unreadable("\"2\""), Unreadable("\xC2\xBD"),
                                         Unreadable(std::string("2\0", 2))));

// The suffix % takes -32768 to 32767. Wholeness goes by the notation, not the value: 2.% and 2E1%
// are mismatches although they equal 2 and 20. That check comes before the range, so 1E39% is a
// mismatch where 1E39! overflows. With & larger whole numbers pass, rounded to single: floats near
// 123456789 are 8 apart, which gives 123456792.
INSTANTIATE_TEST_SUITE_P(
    Suffix, ReadNumberAnswerTest,
    testing::Values(Reads("25%", 25.0f), Reads("32767%", 32767.0f), Reads("-32768%", -32768.0f),
                    Reads("000032767%", 32767.0f), Reads("-0%", 0.0f), Reads("7!", 7.0f),
                    Reads("7.5!", 7.5f), Reads("1E3#", 1000.0f), Reads("123456789&", 123456792.0f),
                    Reads("-40000&", -40000.0f), Mismatch("2.5%"), Mismatch("2.%"),
                    Mismatch("2E1%"), Mismatch("32768%"), Mismatch("-32769%"), Mismatch("100000%"),
                    Mismatch("2.5&"), Mismatch("1E3&"), Mismatch("1E39%"), Overflows("1E39!"),
                    Overflows("1E39#"), Overflows(std::string("1").append(40, '0').append("&"))));

// A bare & means octal, as &O does. These forms take no sign, suffix or point. The long cases sit
// at the end of the range: &O1 with 42 zeros is 8^42 = 2^126 and fits, one zero more gives 2^129
// and overflows; FFFFFF with 26 zeros is (2^24 - 1) * 2^104, the largest float.
INSTANTIATE_TEST_SUITE_P(
    OtherBases, ReadNumberAnswerTest,
    testing::Values(Reads("&H10", 16.0f), Reads("&h1f", 31.0f), Reads("&HFFFF", 65535.0f),
                    Reads("&H0000010", 16.0f), Reads("&O17", 15.0f), Reads("&o17", 15.0f),
                    Reads("&17", 15.0f), Reads("&0", 0.0f),
                    Reads("&37777777777", 4294967296.0f),  // 2^32 - 1 rounds up
                    Reads("&O1" + std::string(42, '0'), 0x1p126f),
                    Reads("&HFFFFFF" + std::string(26, '0'), std::numeric_limits<float>::max()),
                    Overflows("&H1" + std::string(32, '0')),
                    Overflows("&O1" + std::string(43, '0')), Unreadable("&"), Unreadable("&H"),
                    Unreadable("&O"), Unreadable("&8"), Unreadable("&HG"), Unreadable("&O8"),
                    Unreadable("-&H10"), Unreadable("&H10%"), Unreadable("&H1.5")));

// Ends of the single range: only a value that rounds to infinity overflows;
// tiny values round to a subnormal or to zero without a message.
INSTANTIATE_TEST_SUITE_P(
    Range, ReadNumberAnswerTest,
    testing::Values(
        Overflows("1E39"), Overflows("-1E39"), Overflows("1E99999999999999999999999"),
        Reads("3.4028235E38", std::numeric_limits<float>::max()),
        Reads("-3.4028235E38", -std::numeric_limits<float>::max()), Overflows("3.4028236E38"),
        // Half-way between the largest float and 2^128: ties to even, which is infinity.
        Overflows("340282356779733661637539395458142568448"),
        Reads("340282356779733661637539395458142568447", std::numeric_limits<float>::max()),
        Reads("1E-45", std::numeric_limits<float>::denorm_min()), Reads("1E-40", 1E-40f),
        Reads("1E-50", 0.0f), Reads("-1E-50", 0.0f),  // no negative zero
        Reads("-0", 0.0f), Reads("0E99999999999999999999", 0.0f),
        Reads("1E-99999999999999999999", 0.0f)));

// The exact decimal value is rounded to single precision once; going
// through double on the way or summing digit by digit gives other bits.
INSTANTIATE_TEST_SUITE_P(
    RoundedOnce, ReadNumberAnswerTest,
    testing::Values(Reads("1.000000059604644775390625", 1.0f),  // exactly half-way: to even
                    Reads("1.0000000596046447753906250001", 0x1.000002p0f),
                    Reads("16777217", 16777216.0f), Reads("16777219", 16777220.0f),
                    Reads("0.3", 0.3f), Reads("3.14159265358979", 3.14159265358979f),
                    Reads("0." + std::string(300, '0') + "1E300", 0.1f),
                    Reads(std::string(300, '0') + "1" + std::string(300, '0') + "E-300", 1.0f)));

TEST(ReadNumberAnswerTest, SurvivesLongAndOddLines) {
  // Whatever a line holds, reading it is defined and ends.
  for (int length : {256, 5000}) {
    EXPECT_EQ(ReadNumberAnswer(std::string(length, '9')).reading, NumberReading::kOverflow);
    EXPECT_EQ(ReadNumberAnswer(std::string(length, '&')).reading, NumberReading::kUnreadable);
    // An exponent of this many digits fits no built-in integer type, so it has to come out as
    // overflow rather than wrap to some small power.
    EXPECT_EQ(ReadNumberAnswer("1E" + std::string(length, '9')).reading, NumberReading::kOverflow);
    EXPECT_EQ(ReadNumberAnswer("&H" + std::string(length, 'F')).reading, NumberReading::kOverflow);
    EXPECT_EQ(ReadNumberAnswer(std::string(length, '\xFF')).reading, NumberReading::kUnreadable);
  }
}

}  // namespace
}  // namespace morvane
