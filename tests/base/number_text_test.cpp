#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/number_text.h"

namespace kx {
namespace {

TEST(NumberText, StrRightAlignsRoundsAndFillsWithAsterisks) {
  struct Case {
    double n;
    int len, dec;
    const char* want;
  } cases[] = {
      {5, 10, 0, "         5"},
      {-5, 4, 0, "  -5"},
      {123, 3, 0, "123"},
      {1234, 3, 0, "***"},
      {-123, 3, 0, "***"},  // the sign needs a place too
      {3, 4, 0, "   3"},
      {1.5, 6, 2, "  1.50"},
      {2.5, 3, 0, "  3"},     // half away from zero
      {-2.5, 3, 0, " -3"},
      {1.005, 5, 2, " 1.01"},  // decimal rounding, not binary
      {2.675, 5, 2, " 2.68"},
      {0.125, 5, 2, " 0.13"},
      {9.996, 5, 2, "10.00"},
      {99.996, 5, 2, "*****"},  // rounding carries into a sixth place
      {-0.001, 5, 2, " 0.00"},  // no minus sign on a rounded zero
      {0.004, 4, 2, "0.00"},
      {0.006, 4, 2, "0.01"},
      {0, 1, 0, "0"},
      {0.5, 1, 0, "1"},
      {9999999, 9, 0, "  9999999"},
      {1e15, 16, 0, "1000000000000000"},
      {12345678901234567.0, 20, 0, "   12345678901234600"},  // 15 significant digits
      {7, 0, 0, "         7"},  // no width: ten places
      {7, 3, -1, "  7"},
  };
  for (const Case& c : cases) EXPECT_EQ(StrText(c.n, c.len, c.dec), c.want) << c.n << " " << c.len << " " << c.dec;
  EXPECT_EQ(StrText(std::numeric_limits<double>::infinity(), 4), "****");
  EXPECT_EQ(StrText(std::nan(""), 3), "***");
}

TEST(NumberText, DecimalTextHasNoBlanksAndKeepsNeededPlaces) {
  struct Case {
    double n;
    int dec;
    const char* want;
  } cases[] = {
      {5, 0, "5"},          {-3, 0, "-3"},        {0, 0, "0"},       {1.5, 2, "1.50"},
      {2.5, 0, "2.5"},      {0.1, 0, "0.1"},      {-0.25, 0, "-0.25"}, {1e20, 0, "100000000000000000000"},
      {1234.5678, 2, "1234.57"}, {0.1 + 0.2, 0, "0.3"}, {-0.0, 0, "0"},  {1e-7, 0, "0.0000001"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecimalText(c.n, c.dec), c.want) << c.n;
}

TEST(NumberText, TextToNumberReadsLikeVal) {
  struct Case {
    const char* text;
    double n;
    int dec;
  } cases[] = {
      {"5", 5, 0},        {"  5", 5, 0},      {"-12.50", -12.5, 2}, {"+3", 3, 0},  {"3abc", 3, 0},
      {"abc", 0, 0},      {"", 0, 0},         {".5", 0.5, 1},       {"-.5", -0.5, 1}, {"7.", 7, 0},
      {"1.2.3", 1.2, 1},  {"- 5", 0, 0},      {"1e5", 1, 0},        {"\t42", 42, 0},
  };
  for (const Case& c : cases) {
    int dec = -1;
    EXPECT_DOUBLE_EQ(TextToNumber(c.text, &dec), c.n) << c.text;
    EXPECT_EQ(dec, c.dec) << c.text;
  }
}

// StrText writes whole numbers below 10^15 itself; everything it gives must be
// what the general path through printf's digits gives: a table of edges
// (signs, zeros, the largest whole numbers it takes, asterisks, decimals to
// fill, numbers that are not whole or not finite), then many random numbers.
TEST(NumberText, StrTextAsTheGeneralPath) {
  const double edges[] = {0.0, -0.0, 1, -1, 9, -9, 10, -10, 99, 100, 12345, -12345, 999999999, -999999999,
                          1e9, 123456789012345, -123456789012345, 999999999999999, -999999999999999,
                          1e15, -1e15, 1e15 + 2, 9007199254740992.0, 1e300, -1e300, 0.5, -0.5, 1.5, 2.675,
                          -2.675, 1e-20, 999999999.5, -0.4, 4503599627370495.5,
                          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          std::nan("")};
  for (double n : edges)
    for (int len = -1; len <= 22; ++len)
      for (int dec = -1; dec <= 6; ++dec)
        ASSERT_EQ(StrText(n, len, dec), StrTextGeneral(n, len, dec)) << n << " " << len << " " << dec;
  std::mt19937_64 rng(42);
  for (int i = 0; i < 200000; ++i) {
    int digits = int(rng() % 17);
    uint64_t limit = 1;
    for (int d = 0; d < digits; ++d) limit *= 10;
    double n = double(rng() % limit) * (rng() % 2 ? -1 : 1);
    if (i % 4 == 3) n /= double(uint64_t(1) << (rng() % 8));  // halves, quarters ...: not whole
    int len = int(rng() % 21), dec = int(rng() % 5);
    ASSERT_EQ(StrText(n, len, dec), StrTextGeneral(n, len, dec)) << n << " " << len << " " << dec;
  }
}

// TextToNumber reads short digit strings without a general parser; every
// number must be the double the C library reads from the same digits (sign
// of zero included), for field texts of every shape and length.
TEST(NumberText, TextToNumberAsStrtod) {
  std::vector<std::string> texts = {"0", "-0", "-0.00", "  -.0", "000000000000000000001", "123456789012345",
                                    "1234567890123456", "-9007199254740993", "0.1", "0.000000000000000000001",
                                    "0.0000000000000000000001", "1.00000000000000000000000", "99999999999999.99",
                                    "   12.5  ", "7.", "-.5", "+.25", "4503599627370497.5",
                                    "179769313486231570000000000000000000000000000000000000000000000000000"};
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200000; ++i) {
    std::string t(rng() % 4, ' ');
    if (rng() % 3 == 0) t += '-';
    int whole = int(rng() % 19), places = int(rng() % 8);
    for (int d = 0; d < whole; ++d) t += char('0' + rng() % 10);
    if (places) {
      t += '.';
      for (int d = 0; d < places; ++d) t += char('0' + rng() % 10);
    }
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    // The digits as strtod takes them: no blanks, a zero before a bare point.
    std::string c = t.substr(std::min(t.find_first_not_of(' '), t.size()));
    if (!c.empty() && c[0] == '+') c.erase(0, 1);
    size_t at = !c.empty() && c[0] == '-' ? 1 : 0;
    c.insert(at, "0");
    // No digits at all reads as a plain zero.
    double want = t.find_first_of("0123456789") == std::string::npos ? 0.0 : std::strtod(c.c_str(), nullptr);
    double got = TextToNumber(t);
    ASSERT_EQ(got, want) << t;
    ASSERT_EQ(std::signbit(got), std::signbit(want)) << t;
  }
}

}  // namespace
}  // namespace kx
