#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ask/read_text_answer.h"

namespace morvane {
namespace {

struct TextCase {
  const char* line;
  std::optional<std::string> answer;  // nullopt: the line is unreadable
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << '[' << c.line << ']'; }

class ReadTextAnswerTest : public testing::TestWithParam<TextCase> {};

TEST_P(ReadTextAnswerTest, ReadsLine) {
  EXPECT_EQ(ReadTextAnswer(GetParam().line), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Plain, ReadTextAnswerTest,
    testing::Values(TextCase{"abc", "abc"}, TextCase{"  abc  ", "abc"}, TextCase{"\t abc  ", "abc"},
                    TextCase{"\t abc \t", "abc \t"},  // spaces and tabs lead; only spaces trail
                    TextCase{"a b", "a b"},           // inner blanks stay
                    TextCase{"AbC", "AbC"},
                    TextCase{"ab\"c",
                             "ab\"c"},  // a quote that does not lead is an ordinary character
                    TextCase{"", ""}, TextCase{"   \t ", ""}));

INSTANTIATE_TEST_SUITE_P(Comma, ReadTextAnswerTest,
                         testing::Values(TextCase{"a,b", std::nullopt}, TextCase{",", std::nullopt},
                                         TextCase{"abc,", std::nullopt},
                                         TextCase{"x\"a,b\"", std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    Quoted, ReadTextAnswerTest,
    testing::Values(TextCase{"\"a,b\"", "a,b"}, TextCase{"  \" L\"", " L"}, TextCase{"\"\"", ""},
                    TextCase{"\"a\" \t ", "a"}, TextCase{"\"  ab  \"", "  ab  "},
                    TextCase{"\"ab  ", "ab  "},  // no closing quote: up to the end, blanks kept
                    TextCase{"\"a,b", "a,b"}, TextCase{"\"a\"x", std::nullopt},
                    TextCase{"\"a\" x", std::nullopt}, TextCase{"\"a\",b", std::nullopt},
                    TextCase{"\"a\"\"b\"", std::nullopt}));

}  // namespace
}  // namespace morvane
