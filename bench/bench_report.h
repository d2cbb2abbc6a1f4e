// The bench's findings: one row of the table and one JSON line per figure.
#pragma once

#include <string>
#include <vector>

namespace uvclq73::bench {

// Fields of one JSON object, written in the order they were added.
class Json {
 public:
  Json &str(const char *key, const std::string &value);
  Json &num(const char *key, double value, int decimals = 3);
  Json &integer(const char *key, long long value);
  Json &boolean(const char *key, bool value);
  Json &raw(const char *key, const std::string &json);  // value already JSON
  std::string text() const { return "{" + body_ + "}"; }

 private:
  void key(const char *k);
  std::string body_;
};

std::string quoted(const std::string &text);

struct Figure {
  std::string name;      // "request.Lq73_GetLEDValue"
  std::string measured;  // for the table
  std::string goal;      // "" when the figure has none
  bool hasGoal = false;
  bool met = false;
  Json json;  // the measured fields
};

class Report {
 public:
  void add(Figure figure);
  // Table, then one JSON line per figure (lines starting with '{').
  void print() const;
  bool allGoalsMet() const;

 private:
  std::vector<Figure> figures_;
};

// "12.3 us" style, choosing the unit from the size of `seconds`.
std::string duration(double seconds);
std::string formatted(const char *format, ...);

}  // namespace uvclq73::bench
