// An edit command answered for real: the Time Scale menu command's number dialog gets its
// answer typed through the X server's XTest extension (xdotool), as a user would type it.
#include <glib.h>

#include <cstring>

#include "WindowFixture.h"

namespace {

using namespace windowtest;

TEST_F(WindowTest, TimeScaleFromTheMenuTakesTheNumberTheUserTypes) {
  if (!TypedAnswer::Available()) GTEST_SKIP() << "xdotool is not installed";
  GCallback handler = nullptr;
  for (const main_HandlerRow &row : main_HandlerTable())
    if (std::strcmp(row.name, "on_menuitem_ScaleTime_activate") == 0) handler = row.function;
  ASSERT_NE(handler, nullptr);
  {
    TypedAnswer user("Time Scale", "2");
    reinterpret_cast<void (*)(GtkMenuItem *, gpointer)>(handler)(nullptr, nullptr);
  }
  // Points 1 and 2 of voice 0 are selected: their 10 s become 20 s.
  const std::vector<PointState> g = Graph();
  EXPECT_DOUBLE_EQ(g[1].duration, 20);
  EXPECT_DOUBLE_EQ(g[2].duration, 20);
  EXPECT_DOUBLE_EQ(g[0].duration, 10);
  EXPECT_GT(SG_UndoRedo.TotalDataPointCount, 0);
}

}  // namespace
