#include "numbers.h"

#include <cctype>
#include <climits>

namespace uvclq73::tools {
namespace {

// Digits of one base, saturated at ULLONG_MAX; false on anything else.
bool parseDigits(const std::string &digits, unsigned base, unsigned long long &value) {
  if (digits.empty()) return false;
  value = 0;
  for (char ch : digits) {
    const auto c = static_cast<unsigned char>(ch);
    unsigned digit = 0;
    if (std::isdigit(c))
      digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && std::isxdigit(c))
      digit = static_cast<unsigned>(std::toupper(c) - 'A' + 10);
    else
      return false;
    value = value > (ULLONG_MAX - digit) / base ? ULLONG_MAX : value * base + digit;
  }
  return true;
}

// Any integer the text names, however large (saturated at the long long
// range, which every caller's range lies within).
bool parseAny(const std::string &text, long long &value) {
  unsigned long long magnitude = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    if (!parseDigits(text.substr(2), 16, magnitude)) return false;
    value = magnitude > static_cast<unsigned long long>(LLONG_MAX)
                ? LLONG_MAX
                : static_cast<long long>(magnitude);
    return true;
  }
  const bool negative = !text.empty() && text[0] == '-';
  const bool sign = !text.empty() && (text[0] == '-' || text[0] == '+');
  if (!parseDigits(sign ? text.substr(1) : text, 10, magnitude)) return false;
  const auto limit = static_cast<unsigned long long>(LLONG_MAX);
  if (negative)
    value = magnitude > limit ? LLONG_MIN : -static_cast<long long>(magnitude);
  else
    value = magnitude > limit ? LLONG_MAX : static_cast<long long>(magnitude);
  return true;
}

}  // namespace

bool parseInteger(const std::string &text, long long low, long long high, long long &value) {
  long long parsed = 0;
  if (!parseAny(text, parsed) || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

std::string numberProblem(const std::string &what, const std::string &text, long long low,
                          long long high) {
  const std::string range = "(" + std::to_string(low) + ".." + std::to_string(high) + ")";
  long long value = 0;
  if (parseAny(text, value)) return what + " " + text + " is out of range " + range;
  return what + " '" + text + "' is not a number " + range;
}

}  // namespace uvclq73::tools
