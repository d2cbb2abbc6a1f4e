// A small, strict JSON reader for what lq73ctl prints with --json: one
// document in, a tree out, or false when the text is not exactly one JSON
// value (duplicate keys in an object count as invalid).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace uvclq73::test::ctl {

struct Json {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  std::string text;  // a string's value, a number's or literal's JSON text
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> fields;

  // The field's value; a Null value when there is none.
  const Json &operator[](const std::string &key) const;
  bool has(const std::string &key) const;
};

bool parseJson(const std::string &text, Json &value);

}  // namespace uvclq73::test::ctl
