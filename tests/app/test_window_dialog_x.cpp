// The number dialog answered for real: while it runs its nested main loop, xdotool focuses it,
// replaces the entry's text by typing and presses Enter through the X server's XTest extension.
#include <glib.h>

#include "WindowFixture.h"

namespace {

using namespace windowtest;

TEST_F(WindowTest, NumberDialogTakesWhatTheUserTypesAndOkWithEnter) {
  if (!TypedAnswer::Available()) GTEST_SKIP() << "xdotool is not installed";
  const struct {
    const char *typed;
    double expected;
  } rows[] = {{"42.5", 42.5}, {"12abc", 12}};
  for (const auto &row : rows) {
    double value = 7;
    {
      TypedAnswer user("Number please", row.typed);
      EXPECT_EQ(main_AskUserForNumberDialog("Number please", "How many?", &value), 1.0);
    }
    EXPECT_DOUBLE_EQ(value, row.expected) << row.typed;
  }
}

}  // namespace
