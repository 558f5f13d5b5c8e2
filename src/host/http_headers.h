// HttpHeaders: HTTP header fields in both directions, names compared without case.
//
// An ordered multimap: names are ordered byte by byte after folding each byte with the
// C library's lower-case conversion (a prefix comes first); equal names are all kept,
// a later one after the earlier ones; names and values keep their case.
#pragma once

#include <map>
#include <string>
#include <string_view>

struct HttpHeaderNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

using HttpHeaders = std::multimap<std::string, std::string, HttpHeaderNameLess>;

// [any-thread] The value of the first header whose name equals `name` ignoring case;
// null when there is none. Valid while `headers` is unchanged.
const std::string* FindHttpHeader(const HttpHeaders& headers, std::string_view name);
