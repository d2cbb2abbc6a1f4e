#include "models.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "numbers.h"

namespace uvclq73::tools {
namespace {

bool equalsIgnoringCase(const std::string &a, const char *b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && b[i] == '\0';
}

// One to four hex digits, nothing else.
bool parseHex(const std::string &digits, uint32_t &value) {
  if (digits.empty() || digits.size() > 4) return false;
  value = 0;
  for (char ch : digits) {
    const auto c = static_cast<unsigned char>(ch);
    if (!std::isxdigit(c)) return false;
    value =
        value * 16 + static_cast<uint32_t>(std::isdigit(c) ? c - '0' : std::toupper(c) - 'A' + 10);
  }
  return true;
}

std::string hexText(uint32_t selector) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", selector);
  return buf;
}

}  // namespace

bool resolveModel(const std::string &name, uint32_t &selector, std::string &error) {
  std::vector<const uvclq73::ModelRow *> byCode;
  for (const uvclq73::ModelRow &m : uvclq73::kModels)
    if (equalsIgnoringCase(name, m.code)) byCode.push_back(&m);
  if (byCode.size() == 1) {
    selector = byCode[0]->selector;
    return true;
  }
  if (byCode.size() > 1) {
    // Two rows share a code in the table; say which and let the user pick.
    std::string list, choices;
    for (size_t i = 0; i < byCode.size(); ++i) {
      const char *sep = i == 0 ? "" : i + 1 == byCode.size() ? " and " : ", ";
      list += sep + hexText(byCode[i]->selector);
      choices += (i == 0 ? "" : " or ") + std::string("--model ") + hexText(byCode[i]->selector);
    }
    error = "model " + std::string(byCode[0]->code) + " belongs to " +
            (byCode.size() == 2 ? std::string("two") : std::to_string(byCode.size())) +
            " selectors, " + list + ": choose one with " + choices;
    return false;
  }
  long long number = 0;
  if (parseInteger(name, 0, UINT32_MAX, number)) {
    const auto value = static_cast<uint32_t>(number);
    if (uvclq73::findModel(value) != nullptr) {
      selector = value;
      return true;
    }
    error = "unknown model selector " + hexText(value);
    // Selectors are written in hex: digits that name one in hex were meant so.
    uint32_t hex = 0;
    if (parseHex(name, hex) && uvclq73::findModel(hex) != nullptr) {
      error += " (" + name + " is decimal; did you mean " + hexText(hex) + "?)";
      return false;
    }
  } else {
    error = "unknown model '" + name + "'";
  }
  error += " (known: run 'lq73ctl models')";
  return false;
}

bool parseUsbId(const std::string &text, uvclq73::UsbId &usbId) {
  const size_t colon = text.find(':');
  uint32_t vendor = 0, product = 0;
  if (colon == std::string::npos || !parseHex(text.substr(0, colon), vendor) ||
      !parseHex(text.substr(colon + 1), product))
    return false;
  usbId.vendor = static_cast<uint16_t>(vendor);
  usbId.product = static_cast<uint16_t>(product);
  return true;
}

}  // namespace uvclq73::tools
