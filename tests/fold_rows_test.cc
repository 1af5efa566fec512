#include "convert/fold_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stored_values.h"

using namespace brindlecast;

namespace {

TEST(FoldRows, WorkedFigures) {
  struct Case {
    uint64_t total_items, items_per_row, rows, last_row;
  } cases[] = {
      {1, 1, 1, 1},
      {999999, 1, 999999, 1},
      {1000000, 1, 1000000, 1},
      {1000001, 2, 500001, 1},
      {1999999, 2, 1000000, 1},
      {2000000, 2, 1000000, 2},
      {2000001, 3, 666667, 3},
      {2500000, 3, 833334, 1},
      {3000001, 4, 750001, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.total_items) + " values");
    FoldedRows rows = fold_count(c.total_items);
    EXPECT_EQ(rows.total_items, c.total_items);
    EXPECT_EQ(rows.items_per_row, c.items_per_row);
    EXPECT_EQ(rows.row_count, c.rows);
    EXPECT_EQ(row_length(rows, 0), c.items_per_row);
    EXPECT_EQ(row_length(rows, rows.row_count - 1), c.last_row);
  }
}

// For any count: never more than a million rows, the fewest values per row
// that achieve it, full rows but the last, and nothing lost.
TEST(FoldRows, RowsStayWithinTheLimitForAnyCount) {
  const uint64_t counts[] = {2,
                             7,
                             999999,
                             1000002,
                             1500000,
                             4000000,
                             123456789012,
                             uint64_t{1} << 40,
                             UINT64_MAX / 3,
                             UINT64_MAX};
  for (uint64_t total : counts) {
    SCOPED_TRACE(std::to_string(total) + " values");
    FoldedRows rows = fold_count(total);
    EXPECT_LE(rows.row_count, kMaxRows);
    EXPECT_GE(rows.items_per_row, 1u);
    EXPECT_LE(rows.items_per_row, total);
    if (rows.items_per_row > 1) {  // one value fewer per row would need too many rows
      EXPECT_GT(total, (rows.items_per_row - 1) * kMaxRows);
    }
    uint64_t last = row_length(rows, rows.row_count - 1);
    EXPECT_GE(last, 1u);
    EXPECT_LE(last, rows.items_per_row);
    EXPECT_EQ((rows.row_count - 1) * rows.items_per_row + last, total);
  }
}

TEST(FoldRows, PlacementKeepsFileOrder) {
  ValueStore store;
  for (const char* v : {"a", "b", "c", "d", "e", "f", "g"})
    append_value(store, v);

  // Seven values alone: one per row.
  FoldedRows single = fold_rows(store);
  EXPECT_EQ(single.values, &store);
  EXPECT_EQ(single.total_items, 7u);
  EXPECT_EQ(single.items_per_row, 1u);
  EXPECT_EQ(single.row_count, 7u);

  // The same values three to a row: (a, b, c), (d, e, f), (g).
  FoldedRows three{&store, 7, 3, 3};
  std::vector<std::vector<std::string>> got;
  std::vector<std::string> stored = stored_values(store);
  uint64_t next = 0;
  for (uint64_t r = 0; r < three.row_count; ++r) {
    got.emplace_back();
    for (uint64_t k = 0; k < row_length(three, r); ++k)
      got.back().push_back(stored[next++]);
  }
  std::vector<std::vector<std::string>> expected = {{"a", "b", "c"}, {"d", "e", "f"}, {"g"}};
  EXPECT_EQ(got, expected);
}

}  // namespace
