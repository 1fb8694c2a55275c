// Datetime (T) fields: the value a field reads carries its time of day, goes
// back into a T field whole, and seeks its own record in a tag on the field.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/date.h"
#include "tests/support/written_tables.h"
#include "tests/tables/table_fixtures.h"
#include "tables/area.h"
#include "tables/check.h"
#include "tables/workareas.h"

namespace kx::tables {
namespace {

constexpr uint32_t kHour = 3600000, kMinute = 60000, kSecond = 1000;

struct Stamp {
  int year, month, day;
  uint32_t ms;  // after midnight
};

// Times across the day, two in the same second, days far apart, and the
// datetimes of records 9 and 22 of the reference Types table, whose keys are
// not the plain division of the time by the day.
const std::vector<Stamp> kStamps = {
    {2024, 2, 29, 0},
    {2024, 2, 29, 1 * kSecond},
    {2024, 2, 29, 12 * kHour + 34 * kMinute + 56 * kSecond},
    {2024, 2, 29, 12 * kHour + 34 * kMinute + 56 * kSecond + 400},
    {2024, 2, 29, 23 * kHour + 59 * kMinute + 59 * kSecond},
    {1900, 1, 1, 6 * kHour},
    {2013, 10, 21, 15 * kHour + 54 * kMinute + 21 * kSecond},
    {1996, 5, 16, 6 * kHour + 49 * kMinute + 40 * kSecond},
    {9999, 12, 31, 23 * kHour + 59 * kMinute + 59 * kSecond},
};

uint32_t Second(const Value& v) { return (v.time_ms() + 500) / kSecond; }

Value StampValue(const Stamp& s) { return Value::FromDateTime(DateFromYmd(s.year, s.month, s.day), s.ms); }

// A copy of the reference Types table (its tag TTFLD is on the T field TFLD)
// emptied and refilled with kStamps, one record each.
std::string TableOfStamps(const std::string& name) {
  std::string dir = test::ScratchFolder(name);
  std::string t = test::CopyTable(test::Reference("Types"), dir, "Types");
  WorkAreas w;
  EXPECT_TRUE(w.Open(t, "T"));
  EXPECT_TRUE(w.Zap());
  for (size_t i = 0; i < kStamps.size(); ++i) {
    EXPECT_TRUE(w.AppendBlank());
    EXPECT_TRUE(w.PutField("IFLD", Value::Number(double(i + 1))));  // its tag is a candidate
    EXPECT_TRUE(w.PutField("TFLD", StampValue(kStamps[i])));
  }
  EXPECT_TRUE(w.Commit());
  w.Close();
  test::KeepWrittenTable(t, "Types");
  return t;
}

TEST(DateTime, FieldKeepsItsTimeOfDay) {
  std::string t = TableOfStamps("tables_datetime_keep");
  WorkAreas w;
  ASSERT_TRUE(w.Open(t, "T", OpenMode::Exclusive, true));
  for (uint32_t r = 1; r <= kStamps.size(); ++r) {
    SCOPED_TRACE(r);
    ASSERT_TRUE(w.GoTo(r));
    Value v = w.GetField("TFLD");
    ASSERT_TRUE(v.IsDate());
    EXPECT_EQ(v.date(), DateFromYmd(kStamps[r - 1].year, kStamps[r - 1].month, kStamps[r - 1].day));
    EXPECT_EQ(v.time_ms(), kStamps[r - 1].ms);
  }
  // A plain date is a datetime at midnight.
  ASSERT_TRUE(w.GoTo(1));
  EXPECT_EQ(w.GetField("TFLD"), Value::FromDate(DateFromYmd(2024, 2, 29)));
}

TEST(DateTime, EmptyDateStoresTheBlankDatetime) {
  std::string t = TableOfStamps("tables_datetime_empty");
  WorkAreas w;
  ASSERT_TRUE(w.Open(t, "T"));
  ASSERT_TRUE(w.GoTo(3));
  ASSERT_TRUE(w.PutField("TFLD", Value::FromDateTime(Date{}, 5 * kHour)));
  ASSERT_TRUE(w.Commit());
  EXPECT_EQ(w.GetField("TFLD"), Value::FromDate(Date{}));
  Area* a = w.Current();
  const DbfField& f = a->dbf->fields()[size_t(w.FieldPos("TFLD") - 1)];
  EXPECT_EQ(a->rec.substr(f.offset, 8), std::string(8, '\0'));
  Fault check = CheckIndex(*a);
  EXPECT_TRUE(check.ok()) << check.what;
}

// The record copy of the refresh: the image of a record written into another
// record keeps every datetime to the millisecond.
TEST(DateTime, RecordImageCopyKeepsTheTime) {
  std::string t = TableOfStamps("tables_datetime_copy");
  {
    WorkAreas w;
    ASSERT_TRUE(w.Open(t, "T"));
    size_t n = w.RecCount();
    for (uint32_t r = 1; r <= n; ++r) {
      ASSERT_TRUE(w.GoTo(r));
      std::vector<Value> image;
      for (int i = 1; i <= w.FieldCount(); ++i) image.push_back(w.GetField(i));
      ASSERT_TRUE(w.AppendBlank());
      for (size_t i = 0; i < image.size(); ++i)
        if (w.Field(int(i + 1)).name != "IFLD") {
          ASSERT_TRUE(w.PutField(int(i + 1), image[i]));
        }
      ASSERT_TRUE(w.PutField("IFLD", Value::Number(double(100 + r))));
    }
    ASSERT_TRUE(w.Commit());
    Fault f = CheckIndex(*w.Current());
    EXPECT_TRUE(f.ok()) << f.what;
  }
  WorkAreas w;
  ASSERT_TRUE(w.Open(t, "T", OpenMode::Exclusive, true));
  for (uint32_t r = 1; r <= kStamps.size(); ++r) {
    SCOPED_TRACE(r);
    ASSERT_TRUE(w.GoTo(r + uint32_t(kStamps.size())));
    EXPECT_EQ(w.GetField("TFLD"), StampValue(kStamps[r - 1]));
  }
}

// What GetField gives for a T field is a seek key of the T tag: it finds the
// first record with that datetime (to the second); seconds off, nothing.
TEST(DateTime, SeekWithTheFieldsValueFindsTheRecord) {
  std::string t = TableOfStamps("tables_datetime_seek");
  WorkAreas w;
  ASSERT_TRUE(w.Open(t, "T", OpenMode::Exclusive, true));
  ASSERT_TRUE(w.SetOrder(w.OrderByName("TTFLD")));
  for (uint32_t r = 1; r <= kStamps.size(); ++r) {
    SCOPED_TRACE(r);
    ASSERT_TRUE(w.GoTo(r));
    Value v = w.GetField("TFLD");
    EXPECT_TRUE(w.Seek(v));
    EXPECT_EQ(w.GetField("TFLD").date(), v.date());
    EXPECT_EQ(Second(w.GetField("TFLD")), Second(v));
    EXPECT_LE(w.RecNo(), r);
    uint32_t off = v.time_ms() < 12 * kHour ? v.time_ms() + 7 * kSecond : v.time_ms() - 7 * kSecond;
    EXPECT_FALSE(w.Seek(Value::FromDateTime(v.date(), off)));
  }
  // A text is no datetime key.
  test::RecordingHandler handler;
  EXPECT_FALSE(w.Seek(Value::Text("20240229")));
  ASSERT_EQ(handler.errors.size(), 1u);
}

}  // namespace
}  // namespace kx::tables
