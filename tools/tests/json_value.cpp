#include "json_value.h"

#include <cctype>
#include <regex>

namespace uvclq73::test::ctl {
namespace {

class Reader {
 public:
  explicit Reader(const std::string &text) : s_(text) {}

  bool document(Json &value) {
    if (!parse(value)) return false;
    space();
    return i_ == s_.size();
  }

 private:
  void space() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }

  bool string(std::string &out) {
    if (i_ >= s_.size() || s_[i_] != '"') return false;
    for (++i_; i_ < s_.size(); ++i_) {
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') {
        out += s_[i_];
        continue;
      }
      if (++i_ >= s_.size()) return false;
      const char e = s_[i_];
      if (e == 'u') {
        if (i_ + 4 >= s_.size()) return false;
        for (size_t k = 1; k <= 4; ++k)
          if (!std::isxdigit(static_cast<unsigned char>(s_[i_ + k]))) return false;
        out += static_cast<char>(std::stoi(s_.substr(i_ + 1, 4), nullptr, 16));
        i_ += 4;
      } else if (e == '"' || e == '\\' || e == '/') {
        out += e;
      } else if (e == 'n') {
        out += '\n';
      } else if (e == 't') {
        out += '\t';
      } else {
        return false;
      }
    }
    return false;
  }

  bool parse(Json &value) {
    space();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{') {
      value.kind = Json::kObject;
      ++i_;
      space();
      if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
      for (;;) {
        space();
        std::string key;
        if (!string(key)) return false;
        space();
        if (i_ >= s_.size() || s_[i_++] != ':') return false;
        Json item;
        if (!parse(item) || value.has(key)) return false;
        value.fields.emplace_back(key, item);
        space();
        if (i_ >= s_.size()) return false;
        if (s_[i_] == '}') return ++i_, true;
        if (s_[i_++] != ',') return false;
      }
    }
    if (c == '[') {
      value.kind = Json::kArray;
      ++i_;
      space();
      if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
      for (;;) {
        Json item;
        if (!parse(item)) return false;
        value.items.push_back(item);
        space();
        if (i_ >= s_.size()) return false;
        if (s_[i_] == ']') return ++i_, true;
        if (s_[i_++] != ',') return false;
      }
    }
    if (c == '"') {
      value.kind = Json::kString;
      return string(value.text);
    }
    size_t end = i_;
    while (end < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[end])) ||
                               s_[end] == '-' || s_[end] == '.' || s_[end] == '+'))
      ++end;
    value.text = s_.substr(i_, end - i_);
    i_ = end;
    if (value.text == "null") return value.kind = Json::kNull, true;
    if (value.text == "true" || value.text == "false") return value.kind = Json::kBool, true;
    value.kind = Json::kNumber;
    static const std::regex number(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?)");
    return std::regex_match(value.text, number);
  }

  const std::string &s_;
  size_t i_ = 0;
};

}  // namespace

const Json &Json::operator[](const std::string &key) const {
  static const Json none;
  for (const auto &field : fields)
    if (field.first == key) return field.second;
  return none;
}

bool Json::has(const std::string &key) const {
  for (const auto &field : fields)
    if (field.first == key) return true;
  return false;
}

bool parseJson(const std::string &text, Json &value) {
  value = Json();
  return Reader(text).document(value);
}

}  // namespace uvclq73::test::ctl
