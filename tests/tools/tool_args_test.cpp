// Command-line handling of vantor.exe: options anywhere, positionals in order,
// and every kind of bad input ends in a UsageError with a message that names it.
#include "tools/tool_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::tool {
namespace {

// Exercises ArgList and the number parsers behind the command line. An ArgList is used up in a
// fixed order: options are taken out by name first, then positionals from the front, and ExpectEnd
// objects to whatever is left. Faults surface as UsageError, whose text and exit code are checked
// too.
TEST(ToolArgs, OptionsAreTakenFromAnyPositionAndPositionalsStayInOrder) {
  ArgList args({"Section", "--file", "a.ini", "Key", "--default=x y"});
  EXPECT_EQ(args.TakeOption("--file").value_or(""), "a.ini");
  EXPECT_EQ(args.TakeOption("--default").value_or(""), "x y");
  EXPECT_FALSE(args.TakeOption("--other").has_value());
  EXPECT_EQ(args.TakePositional("SECTION"), "Section");
  EXPECT_EQ(args.TakePositional("KEY"), "Key");
  EXPECT_NO_THROW(args.ExpectEnd());
}

// After "--" even "--file" is an ordinary word. The "--" itself is not handed out as a positional.
TEST(ToolArgs, DoubleDashEndsOptionsAndNegativeNumbersArePositional) {
  ArgList args({"--", "--file", "-5"});
  EXPECT_FALSE(args.WantsHelp());
  EXPECT_FALSE(args.TakeOption("--file").has_value());
  EXPECT_EQ(args.TakePositional("A"), "--file");
  EXPECT_EQ(args.TakePositional("B"), "-5");
}

TEST(ToolArgs, HelpIsRecognisedBeforeDoubleDashOnly) {
  EXPECT_TRUE(ArgList({"x", "--help"}).WantsHelp());
  EXPECT_TRUE(ArgList({"-h"}).WantsHelp());
  EXPECT_FALSE(ArgList({"--", "--help"}).WantsHelp());
}

TEST(ToolArgs, BadCommandLinesNameTheirFault) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{}, "missing argument KEY"},
      {{"--file"}, "option --file needs a value"},
      {{"--file", "--default", "x"}, "option --file needs a value"},
      {{"k", "extra"}, "unexpected argument 'extra'"},
      {{"--bogus", "k"}, "unknown option --bogus"},
      {{"--file", "a", "k", "--file", "b"}, "option --file repeated"},
      {{"--file=a", "--file=b", "k"}, "option --file repeated"},
      {{"k", "--default", "x", "--file", "a", "--default=y"}, "option --default repeated"},
  };
  for (const auto& c : cases) {
    std::string message;
    try {
      ArgList args(c.args);
      args.TakeOption("--file");
      args.TakeOption("--default");
      args.TakePositional("KEY");
      args.ExpectEnd();
    } catch (const UsageError& e) {
      message = e.what();
      EXPECT_EQ(e.ExitCode(), kExitUsage);
    }
    EXPECT_EQ(message, c.message);
  }
}

TEST(ToolArgs, AFlagGivenTwiceIsRepeatedNotUnknown) {
  EXPECT_TRUE(ArgList({"--int", "k"}).TakeFlag("--int"));
  EXPECT_FALSE(ArgList({"k"}).TakeFlag("--int"));
  ArgList twice({"--int", "k", "--int"});
  try {
    twice.TakeFlag("--int");
    ADD_FAILURE() << "a repeated flag was taken";
  } catch (const UsageError& e) {
    EXPECT_STREQ(e.what(), "option --int repeated");
  }
}

// The second argument is the largest value allowed, itself included: 999 passes with a limit of
// 999. The twenty-digit case is too big even for 64 bits, so it must not wrap round into the
// range.
TEST(ToolArgs, UnsignedNumbersInDecimalAndHexWithinTheirRange) {
  EXPECT_EQ(ParseUnsigned("0", 10, "n"), 0u);
  EXPECT_EQ(ParseUnsigned("999", 999, "n"), 999u);
  EXPECT_EQ(ParseUnsigned("0x0300", 0xFFFF, "n"), 0x300u);
  EXPECT_EQ(ParseUnsigned("0XfF", 0xFFFF, "n"), 0xFFu);
  EXPECT_EQ(ParseUnsigned("4294967295", 0xFFFFFFFFu, "n"), 0xFFFFFFFFu);
  for (const char* bad :
       {"", "0x", "-1", "+1", "12a", "1.5", " 1", "0x1g", "65536", "99999999999999999999"}) {
    EXPECT_THROW(ParseUnsigned(bad, 0xFFFF, "n"), UsageError) << bad;
  }
}

// The lowest value has a magnitude one above the highest, so a parser cannot read it as a positive
// int32_t and negate it.
TEST(ToolArgs, SignedNumbersCoverTheWholeRangeAndNothingMore) {
  EXPECT_EQ(ParseSigned("-5", "v"), -5);
  EXPECT_EQ(ParseSigned("2147483647", "v"), 2147483647);
  EXPECT_EQ(ParseSigned("-2147483648", "v"), INT32_MIN);
  for (const char* bad : {"", "-", "2147483648", "-2147483649", "1x", "--1"}) {
    EXPECT_THROW(ParseSigned(bad, "v"), UsageError) << bad;
  }
}

// Blanks around the number and a plus sign are fine here, though ParseUnsigned refuses both. The
// prefix must be a small "0x", while ParseUnsigned takes "0X" as well; the hex digits may be of
// either case.
TEST(ToolArgs, WholeNumbersAreTheOnesTheLibraryReadsEntirely) {
  const struct {
    const char* text;
    bool whole;
  } cases[] = {
      {"2", true},     {"-5", true},   {"+7", true},     {" 42 ", true},
      {"0x1F", true},  {"0xff", true}, {"", false},      {"  ", false},
      {"-", false},    {"0x", false},  {"12abc", false}, {"Office LaserJet", false},
      {"0X1F", false}, {"1 2", false}, {"0x1G", false},
  };
  for (const auto& row : cases) EXPECT_EQ(IsWholeNumber(row.text), row.whole) << "'" << row.text << "'";
}

}  // namespace
}  // namespace vantor::tool
