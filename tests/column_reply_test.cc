#include "dialogue/column_reply.h"

#include <gtest/gtest.h>

TEST(ColumnReply, Smoke) {
  auto c = parse_column_reply(" 2 ");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->index, 1u);
}
