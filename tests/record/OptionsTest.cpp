// The command line of fourbars-record: what each option makes of the recording, and the
// mistakes it turns away.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/record/Options.h"

namespace {

// Takes a vector by value so that a test can write the arguments as a braced list. The views point
// at string literals, which outlive the call; the vector itself does not.
RecordOptions Parse(std::vector<std::string_view> arguments) {
  return ParseArguments(arguments);
}

// The expected end is written as start plus one cycle of 4100 ms: 3530 + 4100 = 7630, counted like
// the press at 0.
TEST(RecordOptions, WithoutOptionsOneSteadyCycle) {
  const RecordOptions options = Parse({"-o", "out.gif"});
  EXPECT_EQ(options.schedule.presses, std::vector<Ms>{0});
  EXPECT_EQ(options.schedule.start, 3530);
  EXPECT_EQ(options.schedule.end, 3530 + 4100);
  EXPECT_EQ(options.view, View::PaintArea);
  EXPECT_TRUE(options.loop);
  EXPECT_FALSE(options.replace);
  EXPECT_EQ(options.output, "out.gif");
}

TEST(RecordOptions, EachOptionAsGiven) {
  // Times are in milliseconds on the schedule's own clock, so `end` is a moment and not a length:
  // three cycles end at 3530 + 12300 = 15830.
  struct Case {
    std::vector<std::string_view> arguments;
    std::vector<Ms> presses;
    Ms start;
    Ms end;
  };
  // Presses come out in ascending order however they are listed, and a repeated --press adds to
  // the list. With 1200,300 the last press is 1200, so the end is 1200 + 7630 = 8830. An explicit
  // --duration replaces that computed end.
  const std::vector<Case> cases{
      {{"--cycles", "3"}, {0}, 3530, 3530 + 3 * 4100},
      {{"--cycles=2"}, {0}, 3530, 3530 + 2 * 4100},
      {{"--from-start", "--duration", "5000"}, {0}, 0, 5000},
      // A schedule of its own records from start-up, until the last press and one cycle after.
      {{"--press", "1200,300"}, {300, 1200}, 0, 1200 + 7630},
      {{"--press=0", "--press", "450", "--duration=2000"}, {0, 450}, 0, 2000},
      {{"--from-start"}, {0}, 0, 7630},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> arguments = c.arguments;
    // Arguments without an output are refused, so each row gets one here, on a copy because the
    // table is const. The name '-' is accepted for the GIF, though not for a still.
    arguments.insert(arguments.end(), {"-o", "-"});
    const RecordOptions options = Parse(arguments);
    EXPECT_EQ(options.schedule.presses, c.presses) << testing::PrintToString(c.arguments);
    EXPECT_EQ(options.schedule.start, c.start) << testing::PrintToString(c.arguments);
    EXPECT_EQ(options.schedule.end, c.end) << testing::PrintToString(c.arguments);
  }

  // A still's time counts from the start of the recording, so 4100 is exactly its end and still
  // allowed. Only the first colon separates time from path, which leaves 'a:b.png' whole, and the
  // stills keep the order given, not that of their times.
  const RecordOptions options = Parse({"--window", "--no-loop", "--force", "--still",
                                       "4100:end.png", "--still=0:a:b.png", "--output", "x.gif"});
  EXPECT_EQ(options.view, View::Window);
  EXPECT_FALSE(options.loop);
  EXPECT_TRUE(options.replace);
  ASSERT_EQ(options.stills.size(), 2u);
  EXPECT_EQ(options.stills[0].time, 4100);
  EXPECT_EQ(options.stills[0].path, "end.png");
  EXPECT_EQ(options.stills[1].path, "a:b.png");
  EXPECT_EQ(options.output, "x.gif");
  // Neither of these names an output, yet both parse, whereas an empty command line is refused.
  EXPECT_EQ(Parse({"--help"}).action, RecordOptions::Action::Help);
  EXPECT_EQ(Parse({"--version"}).action, RecordOptions::Action::Version);
  // Stills alone need no GIF.
  EXPECT_TRUE(Parse({"--still", "0:a.png"}).output.empty());
}

TEST(RecordOptions, MistakesAreTurnedAwayInOneLine) {
  struct Case {
    std::vector<std::string_view> arguments;
    // A fragment that must occur somewhere in the error text, not the whole of it.
    const char* message;
  };
  // Several rows sit just past a limit: 1001 cycles, a 9 ms duration, a still at 4101. A press at
  // 5000 in a 5000 ms recording is refused because presses must come before the end. Twenty nines
  // overflow a 64-bit integer and are reported as no whole number, not as out of range.
  const std::vector<Case> cases{
      {{}, "no output"},
      {{"-o"}, "-o needs a value"},
      {{"-o", ""}, "-o needs a file name"},
      {{"--frobnicate", "-o", "x"}, "unknown option --frobnicate"},
      {{"x.gif"}, "unexpected argument 'x.gif'"},
      {{"--cycles", "0", "-o", "x"}, "--cycles: 0 is outside 1 … 1000"},
      {{"--cycles", "1001", "-o", "x"}, "outside 1 … 1000"},
      {{"--cycles", "two", "-o", "x"}, "--cycles: 'two' is not a whole number"},
      {{"--cycles", "99999999999999999999", "-o", "x"}, "is not a whole number"},
      {{"--cycles", "2", "--press", "0", "-o", "x"}, "--cycles is for the steady cycle"},
      {{"--cycles", "2", "--from-start", "-o", "x"}, "--cycles is for the steady cycle"},
      {{"--press", "-5", "-o", "x"}, "--press: '-5' is not a whole number"},
      {{"--press", "100,,200", "-o", "x"}, "--press: '' is not a whole number"},
      {{"--press", "100,", "-o", "x"}, "is not a whole number"},
      {{"--press", "86400001", "-o", "x"}, "outside 0 … 86400000"},
      {{"--press", "5000", "--duration", "5000", "-o", "x"}, "5000 is not before the end"},
      {{"--duration", "9", "-o", "x"}, "--duration: 9 is outside 10"},
      {{"--duration", "1.5", "-o", "x"}, "not a whole number"},
      {{"--still", "100", "-o", "x"}, "--still: '100' is not MS:FILE.png"},
      {{"--still", "100:", "-o", "x"}, "is not MS:FILE.png"},
      {{"--still", "4101:a.png", "-o", "x"}, "4101 is after the end of the recording at 4100"},
      {{"--still", "0:-", "-o", "x"}, "not to '-'"},
      {{"--still", "0:x", "-o", "x"}, "x is named twice"},
      {{"--still", "0:a", "--still", "10:a", "-o", "x"}, "a is named twice"},
      {{"--window=yes", "-o", "x"}, "--window takes no value"},
      // An option of one value, given twice, whatever its spelling.
      {{"-o", "a.gif", "-o", "b.gif"}, "-o is given twice"},
      {{"-o", "a.gif", "--output=a.gif"}, "--output is given twice"},
      {{"--cycles", "2", "--cycles=3", "-o", "x"}, "--cycles is given twice"},
      {{"--duration", "900", "--duration", "900", "-o", "x"}, "--duration is given twice"},
  };
  for (const Case& c : cases) {
    try {
      Parse(c.arguments);
      // Reached only when nothing was thrown. The failure is not fatal, so the remaining rows
      // still run; an exception of another type would leave the loop and end the test.
      ADD_FAILURE() << testing::PrintToString(c.arguments) << " was taken";
    } catch (const UsageError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(c.message), std::string::npos)
          << testing::PrintToString(c.arguments) << ": " << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}

}  // namespace
