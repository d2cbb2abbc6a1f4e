// The camera models a host can name on the command line, built from the
// selector and code constants of the public header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lq73ctl {

struct Model {
  uint32_t selector;
  uint16_t productId;
  const char *code;
};

const std::vector<Model> &Models();
const Model *FindModel(uint32_t selector);

// Resolves NAME (a model code such as LQ40, or a selector in hex such as
// 0x3322) to one selector; false with a readable reason otherwise.
bool ResolveModel(const std::string &name, uint32_t &selector, std::string &error);

}  // namespace lq73ctl
