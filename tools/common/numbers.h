// Numbers typed by a user, read one way by both tools: decimal, or hex after
// 0x, a leading sign for decimal only, nothing else in the text.
#pragma once

#include <string>

namespace uvclq73::tools {

// The whole text as a number; false when it is not one or lies outside
// [low, high].
bool parseInteger(const std::string &text, long long low, long long high, long long &value);

// Why text is no number of [low, high], in the words both tools use:
// "LED level 35 is out of range (0..6)", "LED level 'x' is not a number
// (0..6)".
std::string numberProblem(const std::string &what, const std::string &text, long long low,
                          long long high);

}  // namespace uvclq73::tools
