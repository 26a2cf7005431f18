// A tick that comes late, as to a process that was stopped, suspended or starved, at each place
// where a handler starts the next phase: the phase it starts lasts its full interval from then on,
// unless the tick was late by no more than the tolerance, when it keeps to the exact schedule.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/platform/CaseName.h"
#include "tests/sequence/SequenceHarness.h"

namespace sequence_test {
namespace {

using namespace std::chrono_literals;

struct LateTick {
  const char* name;
  Ms due;  // of the late tick in the reference timeline
  std::chrono::nanoseconds late;
  std::chrono::nanoseconds next;  // when the timer it starts first ticks
  Ms shift;                       // by how much everything from the late tick on comes later
};
void PrintTo(const LateTick& c, std::ostream* out) {
  *out << c.name;
}

class LateTickTest : public testing::TestWithParam<LateTick> {};

// Up to the end of the phase after the one that the late tick starts, the timeline is the
// reference, from the late tick on later by `shift`.
TEST_P(LateTickTest, ThePhaseItStartsLastsItsFullIntervalAndTheNextFollows) {
  const LateTick& c = GetParam();
  Program program;
  program.PressAt(0);
  program.AdvanceTo(c.due - 1);
  program.clock.JumpTo(At(c.due) + c.late);
  EXPECT_EQ(program.clock.NextWakeUp(), c.next);

  const Ms until = c.due + c.shift + 2100;
  program.AdvanceTo(until);
  std::vector<Step> expected = Reference(until - c.shift);
  for (Step& step : expected) {
    if (step.time >= c.due) step.time += c.shift;
  }
  EXPECT_TRUE(SameSteps(program.Log(), expected));
}

// Timer1's tick at 450 ends contracting and starts Timer2, whose tick at 1450 starts Timer3,
// whose tick at 2500 ends expanding and starts Timer4, whose tick at 3500 starts Timer1.
INSTANTIATE_TEST_SUITE_P(
    Sequence, LateTickTest,
    testing::Values(LateTick{"Timer1StartsTimer2HalfAMillisecondLate", 450, 500us, 1450ms, 0},
                    LateTick{"Timer1StartsTimer2FiveMillisecondsLate", 450, 5ms, 1455ms, 5},
                    LateTick{"Timer1StartsTimer2HalfASecondLate", 450, 500ms, 1950ms, 500},
                    LateTick{"Timer1StartsTimer2ThreeSecondsLate", 450, 3s, 4450ms, 3000},
                    LateTick{"Timer2StartsTimer3HalfAMillisecondLate", 1450, 500us, 1480ms, 0},
                    LateTick{"Timer2StartsTimer3FiveMillisecondsLate", 1450, 5ms, 1485ms, 5},
                    LateTick{"Timer2StartsTimer3HalfASecondLate", 1450, 500ms, 1980ms, 500},
                    LateTick{"Timer2StartsTimer3ThreeSecondsLate", 1450, 3s, 4480ms, 3000},
                    LateTick{"Timer3StartsTimer4HalfAMillisecondLate", 2500, 500us, 3500ms, 0},
                    LateTick{"Timer3StartsTimer4FiveMillisecondsLate", 2500, 5ms, 3505ms, 5},
                    LateTick{"Timer3StartsTimer4HalfASecondLate", 2500, 500ms, 4000ms, 500},
                    LateTick{"Timer3StartsTimer4ThreeSecondsLate", 2500, 3s, 6500ms, 3000},
                    LateTick{"Timer4StartsTimer1HalfAMillisecondLate", 3500, 500us, 3530ms, 0},
                    LateTick{"Timer4StartsTimer1FiveMillisecondsLate", 3500, 5ms, 3535ms, 5},
                    LateTick{"Timer4StartsTimer1HalfASecondLate", 3500, 500ms, 4030ms, 500},
                    LateTick{"Timer4StartsTimer1ThreeSecondsLate", 3500, 3s, 6530ms, 3000}),
    testing_support::CaseName());

}  // namespace
}  // namespace sequence_test
