#include "base/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

namespace kx {
namespace {

constexpr int kSignificant = 15;

// The 15 significant digits of |x| (x finite, not zero) and the decimal
// exponent of the first one: |x| = d.dddd... x 10^exponent.
void SignificantDigits(double x, std::string* digits, int* exponent) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*e", kSignificant - 1, std::fabs(x));
  digits->clear();
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') *digits += *p;
  *exponent = *p == 'e' ? std::atoi(p + 1) : 0;
}

// Adds one to a string of decimal digits.
void Increment(std::string* n) {
  int i = static_cast<int>(n->size()) - 1;
  while (i >= 0 && (*n)[i] == '9') (*n)[i--] = '0';
  if (i < 0) n->insert(n->begin(), '1');
  else ++(*n)[i];
}

// |x| rounded to `dec` places, as the digits of |x| x 10^dec (at least one).
std::string ScaledDigits(double x, int dec) {
  if (x == 0) return "0";
  std::string d;
  int e = 0;
  SignificantDigits(x, &d, &e);
  int keep = e + 1 + dec;  // digits of the rounded, scaled number
  if (keep < 0) return "0";
  if (keep == 0) return d[0] >= '5' ? "1" : "0";
  if (keep >= kSignificant) return d + std::string(keep - kSignificant, '0');
  std::string n = d.substr(0, keep);
  if (d[keep] >= '5') Increment(&n);
  return n;
}

std::string Fixed(double x, int dec) {
  std::string n = ScaledDigits(x, dec);
  if (static_cast<int>(n.size()) < dec + 1) n.insert(0, dec + 1 - n.size(), '0');
  bool zero = n.find_first_not_of('0') == std::string::npos;
  std::string out = (x < 0 && !zero) ? "-" : "";
  out.append(n, 0, n.size() - dec);
  if (dec > 0) {
    out += '.';
    out.append(n, n.size() - dec, dec);
  }
  return out;
}

// StrText of a whole number below 10^15 in size, whose 15 significant
// digits are all of it: its digits, then `dec` zeros after the point,
// right-aligned in `len` places.
std::string StrWhole(double x, int len, int dec) {
  uint64_t u = static_cast<uint64_t>(std::fabs(x));
  char digits[20];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  const bool minus = x < 0;  // -0.0 is not below 0
  const int64_t size = (minus ? 1 : 0) + k + (dec > 0 ? int64_t(dec) + 1 : 0);
  if (size > len) return std::string(static_cast<size_t>(len), '*');
  std::string out(static_cast<size_t>(len), ' ');
  size_t at = static_cast<size_t>(len - size);
  if (minus) out[at++] = '-';
  while (k > 0) out[at++] = digits[--k];
  if (dec > 0) {
    out[at++] = '.';
    for (int i = 0; i < dec; ++i) out[at++] = '0';
  }
  return out;
}

std::string Aligned(std::string s, int len) {
  if (static_cast<int>(s.size()) > len) return std::string(len, '*');
  s.insert(0, static_cast<size_t>(len) - s.size(), ' ');
  return s;
}

}  // namespace

std::string StrText(double n, int len, int dec) {
  if (len < 1) len = 10;
  if (dec < 0) dec = 0;
  if (std::fabs(n) < 1e15 && n == std::trunc(n)) return StrWhole(n, len, dec);
  return StrTextGeneral(n, len, dec);
}

std::string StrTextGeneral(double n, int len, int dec) {
  if (len < 1) len = 10;
  if (dec < 0) dec = 0;
  if (!std::isfinite(n)) return std::string(len, '*');
  return Aligned(Fixed(n, dec), len);
}

std::string DecimalText(double n, int decimals) {
  if (!std::isfinite(n)) return "*";
  if (decimals > 0) return Fixed(n, decimals);
  if (n == 0) return "0";
  std::string d;
  int e = 0;
  SignificantDigits(n, &d, &e);
  size_t last = d.find_last_not_of('0');
  int places = static_cast<int>(last) - e;  // digits after the point that are not trailing zeros
  return Fixed(n, places > 0 ? places : 0);
}

double TextToNumber(std::string_view s, int* decimals) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  const size_t from = i;
  bool point = false, any = false;
  int places = 0;
  // The digits as a whole number while it stays below 10^15, so exact.
  uint64_t whole = 0;
  int significant = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      any = true;
      if (point) ++places;
      if (whole != 0 || c != '0') {
        ++significant;
        whole = whole * 10 + static_cast<uint64_t>(c - '0');
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (decimals) *decimals = places;
  if (!any) return 0;
  if (significant <= 15 && places <= 22) {
    // Both the digits and the power of ten are exact doubles, so the one
    // division rounds as reading the decimal text does.
    static constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double v = static_cast<double>(whole) / kPow10[places];
    return negative ? -v : v;
  }
  std::string num;
  if (negative) num += '-';
  num += '0';  // before a leading point; harmless before digits
  num.append(s.substr(from, i - from));
  if (num.back() == '.') num.pop_back();
  double v = 0;
  std::from_chars(num.data(), num.data() + num.size(), v);
  return v;
}

}  // namespace kx
