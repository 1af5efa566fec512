#include "convert/csv_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "dialogue/column_reply.h"
#include "dialogue/file_steps.h"
#include "test_util.h"

using namespace brindlecast;

namespace {

ColumnIndex column(const std::string& reply) {
  std::optional<ColumnIndex> c = parse_column_reply(reply);
  EXPECT_TRUE(c.has_value()) << reply;
  return c.value_or(ColumnIndex{});
}

std::string report(const std::string& path, uint64_t rows, uint64_t cols) {
  return "📁 Output FIle: " + path + "\n📊 " + std::to_string(rows) + "rows × " +
         std::to_string(cols) + "columns\n\n🔁 Ready for another file...\n\n";
}

TEST(CsvOutput, NameBesideTheInputWithFallbackWhenTaken) {
  TempDir dir;
  const std::string input = dir / "sales.txt";
  const Folder folder(input);
  EXPECT_EQ(choose_output_path(folder, input, column("3")), dir / "sales_Col3.csv");
  EXPECT_EQ(choose_output_path(folder, input, column("007")), dir / "sales_Col7.csv");
  EXPECT_EQ(choose_output_path(folder, input, column("1_0")), dir / "sales_Col10.csv");
  EXPECT_EQ(choose_output_path(folder, dir / "report.final.txt", column("1")),
            dir / "report.final_Col1.csv");

  write_file(dir / "sales_Col3.csv", "taken");
  EXPECT_EQ(choose_output_path(folder, input, column("3")), dir / "sales_Col3-New.csv");
  // The fallback is not tested here: what is there is checked only when the
  // file is put in place (check_replaceable).
  write_file(dir / "sales_Col3-New.csv", "taken too");
  EXPECT_EQ(choose_output_path(folder, input, column("3")), dir / "sales_Col3-New.csv");

  ASSERT_TRUE(std::filesystem::create_directory(dir / "sales_Col4.csv"));  // a folder counts too
  EXPECT_EQ(choose_output_path(folder, input, column("4")), dir / "sales_Col4-New.csv");

#ifndef _WIN32  // Windows lets only privileged users create symbolic links.
  // A dangling symbolic link is something that exists.
  std::filesystem::create_symlink(dir / "nowhere", dir / "sales_Col5.csv");
  EXPECT_EQ(choose_output_path(folder, input, column("5")), dir / "sales_Col5-New.csv");
#endif
}

TEST(CsvOutput, RunsWriteTheNameThenTheFallbackThenOverwriteIt) {
  TempDir dir;
  const std::string input = dir / "in.txt";
  ValueStore store;
  for (const char* v : {"a", "b,c", "d"})
    append_value(store, v);
  FoldedRows rows = fold_rows(store);

  std::ostringstream first;
  write_csv_output(input, column("2"), rows, first);
  EXPECT_EQ(printed(first), report(dir / "in_Col2.csv", 3, 1));
  EXPECT_EQ(read_file(dir / "in_Col2.csv"), "a\r\n\"b,c\"\r\nd\r\n");

  std::ostringstream second;
  write_csv_output(input, column("2"), FoldedRows{&store, 3, 2, 2}, second);
  EXPECT_EQ(printed(second), report(dir / "in_Col2-New.csv", 2, 2));
  EXPECT_EQ(read_file(dir / "in_Col2-New.csv"), "a,\"b,c\"\r\nd\r\n");

  ValueStore other;
  append_value(other, "z");
  std::ostringstream third;
  write_csv_output(input, column("2"), fold_rows(other), third);
  EXPECT_EQ(printed(third), report(dir / "in_Col2-New.csv", 1, 1));
  // A new file takes the fallback's place: nothing of the old one is left,
  // neither before nor after the new bytes.
  EXPECT_EQ(read_file(dir / "in_Col2-New.csv"), "z\r\n");
  EXPECT_EQ(read_file(dir / "in_Col2.csv"), "a\r\n\"b,c\"\r\nd\r\n");  // left alone
  EXPECT_FALSE(std::filesystem::exists(dir / "in_Col2-New-New.csv"));
}

TEST(CsvOutput, FoldersInTheWayOfBothNamesFailTheStep) {
  TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir / "in_Col1.csv"));
  ASSERT_TRUE(std::filesystem::create_directory(dir / "in_Col1-New.csv"));
  ValueStore store;
  append_value(store, "a");
  std::ostringstream out;
  write_csv_output(dir / "in.txt", column("1"), fold_rows(store), out);

  const std::string prefix = "❌ Failed to write CSV file: ";
  std::string text = printed(out);
  ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
  // In the same words on every platform.
  EXPECT_NE(text.find(dir / "in_Col1-New.csv" + ": Is a directory"), std::string::npos) << text;
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "no ready message: " << text;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "in_Col1-New.csv"));
}

TEST(CsvOutput, ByteOrderMarkOfTheFirstValueStartsTheFile) {
  TempDir dir;
  ValueStore store;
  append_value(store, "\uFEFFid");
  append_value(store, "1");
  std::ostringstream out;
  write_csv_output(dir / "in.txt", column("1"), fold_rows(store), out);
  EXPECT_EQ(read_file(dir / "in_Col1.csv"), "\xEF\xBB\xBFid\r\n1\r\n");
}

}  // namespace

// The step itself prints nothing: it returns where the file went and what it
// holds, tells its report when the writing starts and ends, and fails by
// throwing the cause (nothing left behind).
TEST(CsvOutput, StepReturnsWhatWasWrittenAndThrowsTheCause) {
  TempDir dir;
  const std::string input = dir / "in.txt";
  const Folder folder(input);
  ValueStore store;
  for (const char* v : {"a", "b", "c"})
    append_value(store, v);
  std::string events;
  Report report = [&](const Happening& h) {
    ASSERT_NE(h.kind, Happening::Kind::kWarnings);
    events += h.kind == Happening::Kind::kStepStarted
                  ? std::string("start ") + h.step + " " + std::to_string(h.total) + ";"
                  : std::string("end;");
  };
  WrittenCsv written =
      write_csv_output(folder, input, column("4"), FoldedRows{&store, 3, 2, 2}, report);
  EXPECT_EQ(written.path, dir / "in_Col4.csv");
  EXPECT_EQ(written.rows, 2u);
  EXPECT_EQ(written.columns, 2u);
  EXPECT_FALSE(written.folder_gone);
  EXPECT_EQ(events, "start Writing the CSV 3;end;");
  EXPECT_EQ(read_file(dir / "in_Col4.csv"), "a,b\r\nc\r\n");

  ASSERT_TRUE(std::filesystem::create_directory(dir / "in_Col5.csv"));
  ASSERT_TRUE(std::filesystem::create_directory(dir / "in_Col5-New.csv"));
  try {
    write_csv_output(folder, input, column("5"), fold_rows(store), report);
    ADD_FAILURE() << "a folder at both names must fail the step";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(dir / "in_Col5-New.csv"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "in_Col5-New.csv"));
}

// A report that asks to follow the writing is told the bytes of the values
// written after every full buffer, in order, never beyond them all.
TEST(CsvOutput, FollowedWritingIsToldTheBytesWritten) {
  TempDir dir;
  const std::string input = dir / "in.txt";
  const Folder folder(input);
  ValueStore store;
  const std::string value(1000, 'v');
  for (int i = 0; i < 3000; ++i)  // 3 MB of values: more than one buffer
    append_value(store, value);
  std::vector<uint64_t> done;
  Report report = [&](const Happening& h) {
    if (h.kind == Happening::Kind::kStepStarted)
      *h.follow = true;
    if (h.kind == Happening::Kind::kBytesDone)
      done.push_back(h.done);
  };
  write_csv_output(folder, input, column("1"), fold_rows(store), report);
  ASSERT_GE(done.size(), 2u);
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  EXPECT_LE(done.back(), 3000000u);
  EXPECT_EQ(std::filesystem::file_size(dir / "in_Col1.csv"), 3000u * 1002);
}
