/*
 * Gathers benchmark results and prints them to standard output twice: first as an aligned table,
 * then as one JSON object per line. A caller fills a Figure, adding its measured values through
 * the chained Json calls, and hands it to Report, which keeps figures in the order they came.
 * Printing puts the measured fields between the figure's name and its goal. The goal check reads
 * the same list.
 */
#include "bench_report.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace uvclq73::bench {

// Cuts the text at 1023 characters, since vsnprintf stays inside the buffer and ends it with a
// zero.
std::string formatted(const char *format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

std::string quoted(const std::string &text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += formatted("\\u%04x", c);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void Json::key(const char *k) {
  if (!body_.empty()) body_ += ",";
  body_ += quoted(k) + ":";
}

Json &Json::str(const char *k, const std::string &value) {
  key(k);
  body_ += quoted(value);
  return *this;
}

Json &Json::num(const char *k, double value, int decimals) {
  key(k);
  // JSON has no NaN or infinity, so a ratio with a zero divisor is written as null.
  body_ += std::isfinite(value) ? formatted("%.*f", decimals, value) : "null";
  return *this;
}

Json &Json::integer(const char *k, long long value) {
  key(k);
  body_ += formatted("%lld", value);
  return *this;
}

Json &Json::boolean(const char *k, bool value) {
  key(k);
  body_ += value ? "true" : "false";
  return *this;
}

Json &Json::raw(const char *k, const std::string &json) {
  key(k);
  body_ += json;
  return *this;
}

std::string duration(double seconds) {
  // The size without its sign picks the unit, so -0.002 gives "-2.000 ms".
  double a = std::fabs(seconds);
  if (a < 1e-6) return formatted("%.1f ns", seconds * 1e9);
  if (a < 1e-3) return formatted("%.3f us", seconds * 1e6);
  if (a < 1) return formatted("%.3f ms", seconds * 1e3);
  return formatted("%.3f s", seconds);
}

void Report::add(Figure figure) { figures_.push_back(std::move(figure)); }

bool Report::allGoalsMet() const {
  // Figures without a goal cannot fail the report, and an empty report passes.
  for (const Figure &f : figures_)
    if (f.hasGoal && !f.met) return false;
  return true;
}

void Report::print() const {
  size_t nameWidth = 6, measuredWidth = 8;
  for (const Figure &f : figures_) {
    if (f.name.size() > nameWidth) nameWidth = f.name.size();
    if (f.measured.size() > measuredWidth) measuredWidth = f.measured.size();
  }
  auto line = [&](const std::string &a, const std::string &b, const std::string &c,
                  const std::string &d) {
    printf("%-*s  %-*s  %-14s %s\n", static_cast<int>(nameWidth), a.c_str(),
           static_cast<int>(measuredWidth), b.c_str(), c.c_str(), d.c_str());
  };
  line("Figure", "Measured", "Goal", "");
  line(std::string(nameWidth, '-'), std::string(measuredWidth, '-'), std::string(14, '-'), "----");
  for (const Figure &f : figures_)
    line(f.name, f.measured, f.goal, f.hasGoal ? (f.met ? "met" : "MISSED") : "");
  printf("\n");
  for (const Figure &f : figures_) {
    Json j;
    j.str("figure", f.name);
    std::string body = f.json.text();
    std::string head = j.text();
    // Merge: {"figure":..., <measured fields>, "goal":..., "met":...}
    std::string merged = head.substr(0, head.size() - 1);
    // An empty Json gives "{}", two characters, and adds nothing here; otherwise both braces are
    // cut off and a comma joins the fields.
    if (body.size() > 2) merged += "," + body.substr(1, body.size() - 2);
    if (f.hasGoal)
      merged += ",\"goal\":" + quoted(f.goal) + ",\"met\":" + (f.met ? "true" : "false");
    merged += "}";
    printf("%s\n", merged.c_str());
  }
  fflush(stdout);
}

}  // namespace uvclq73::bench
