// The report sink: what report_printf writes reaches the capture string as
// the formatting gives it.
#include "ground/report.h"

#include <gtest/gtest.h>

#include <string>

#include "ground/report_format.h"
#include "ground/run_context.h"

namespace kv17::testing {
namespace {

TEST(Report, PrintfWritesTheFormattedText) {
  std::string captured;
  report().capture = &captured;
  report_printf("%s%d%s%1.2f%s%1.12g\n", "ID", 12, " = ", 2.675, ", ", 0.1);
  report().capture = nullptr;
  EXPECT_EQ(captured, format_text("%s%d%s%1.2f%s%1.12g\n", "ID", 12, " = ", 2.675, ", ", 0.1));
}

}  // namespace
}  // namespace kv17::testing
