#include "host/http_headers.h"

#include <algorithm>
#include <cctype>

bool HttpHeaderNameLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

const std::string* FindHttpHeader(const HttpHeaders& headers, std::string_view name) {
  // find() may land on any of several equal names; the first is the lower bound.
  const auto it = headers.lower_bound(name);
  if (it == headers.end() || HttpHeaderNameLess()(name, it->first)) return nullptr;
  return &it->second;
}
