#include "models.h"

#include <cctype>
#include <cstdio>

#include "UvcLq73.h"

namespace lq73ctl {
namespace {

// Product IDs as the header documents them beside each selector; shown only.
const std::vector<Model> kModels = {
    {LQ73_MODEL_A998, 0x3002, LQ73_CODE_1},  {LQ73_MODEL_6688, 0xA0EC, LQ73_CODE_2},
    {LQ73_MODEL_8866, 0xA003, LQ73_CODE_3},  {LQ73_MODEL_3322, 0xA002, LQ73_CODE_4},
    {LQ73_MODEL_2233, 0xA007, LQ73_CODE_2},  {LQ73_MODEL_8899, 0x3004, LQ73_CODE_5},
    {LQ73_MODEL_8003, 0x3008, LQ73_CODE_6},  {LQ73_MODEL_9988, 0x3005, LQ73_CODE_1},
    {LQ73_MODEL_0101, 0xA00C, LQ73_CODE_7},  {LQ73_MODEL_0202, 0xA00C, LQ73_CODE_8},
    {LQ73_MODEL_0303, 0xA00C, LQ73_CODE_9},  {LQ73_MODEL_0404, 0xA00C, LQ73_CODE_10},
    {LQ73_MODEL_0505, 0xA00C, LQ73_CODE_11},
};

bool EqualsIgnoringCase(const std::string &a, const char *b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && b[i] == '\0';
}

// "0x3322" or "3322": one to four hex digits.
bool ParseSelector(const std::string &text, uint32_t &value) {
  size_t start = (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? 2 : 0;
  size_t digits = text.size() - start;
  if (digits == 0 || digits > 4) return false;
  value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isxdigit(c)) return false;
    value =
        value * 16 + static_cast<uint32_t>(std::isdigit(c) ? c - '0' : std::toupper(c) - 'A' + 10);
  }
  return true;
}

std::string Hex(uint32_t selector) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", selector);
  return buf;
}

}  // namespace

const std::vector<Model> &Models() { return kModels; }

const Model *FindModel(uint32_t selector) {
  for (const Model &m : kModels)
    if (m.selector == selector) return &m;
  return nullptr;
}

bool ResolveModel(const std::string &name, uint32_t &selector, std::string &error) {
  std::vector<const Model *> byCode;
  for (const Model &m : kModels)
    if (EqualsIgnoringCase(name, m.code)) byCode.push_back(&m);
  if (byCode.size() == 1) {
    selector = byCode[0]->selector;
    return true;
  }
  if (byCode.size() > 1) {
    // Two rows share a code in the table; say which and let the user pick.
    std::string list, choices;
    for (size_t i = 0; i < byCode.size(); ++i) {
      const char *sep = i == 0 ? "" : i + 1 == byCode.size() ? " and " : ", ";
      list += sep + Hex(byCode[i]->selector);
      choices += (i == 0 ? "" : " or ") + std::string("--model ") + Hex(byCode[i]->selector);
    }
    error = "model " + std::string(byCode[0]->code) + " belongs to " +
            (byCode.size() == 2 ? std::string("two") : std::to_string(byCode.size())) +
            " selectors, " + list + ": choose one with " + choices;
    return false;
  }
  uint32_t value = 0;
  if (ParseSelector(name, value)) {
    if (FindModel(value) != nullptr) {
      selector = value;
      return true;
    }
    error = "unknown model selector " + Hex(value);
  } else {
    error = "unknown model '" + name + "'";
  }
  error += " (known: run 'lq73ctl models')";
  return false;
}

}  // namespace lq73ctl
