#include "settings/indexed_member.h"

#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

#include "settings/json_write_steps.h"

namespace {

bool IsFormattedInputSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads the element number of `member` when it begins with list + "[": optional white
// space, an optional sign, at least one digit. Parsed by hand so that overflow is
// defined (no match) and the result is the same with every C runtime.
std::optional<std::int64_t> ReadIndex(std::string_view member, std::string_view list) {
  if (member.size() <= list.size() || member.substr(0, list.size()) != list ||
      member[list.size()] != '[')
    return std::nullopt;
  std::size_t pos = list.size() + 1;
  while (pos < member.size() && IsFormattedInputSpace(member[pos])) ++pos;
  bool negative = false;
  if (pos < member.size() && (member[pos] == '+' || member[pos] == '-'))
    negative = member[pos++] == '-';
  std::uint64_t magnitude = 0;
  const char* first = member.data() + pos;
  const char* last = member.data() + member.size();
  auto [end, error] = std::from_chars(first, last, magnitude);
  if (error != std::errc() || end == first) return std::nullopt;
  constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int64_t>::max();
  if (!negative) {
    if (magnitude > kMaxPositive) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMaxPositive + 1) return std::nullopt;
  return magnitude == kMaxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                       : -static_cast<std::int64_t>(magnitude);
}

template <class Object>
auto FindIndexed(Object& object, const char* name)
    -> std::pair<decltype(object.MemberBegin()), std::int64_t> {
  auto exact = jsonsteps::FindMember(object, name);
  if (exact != object.MemberEnd()) return {exact, -1};
  const std::string_view list(name);
  for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
    // The name counts up to its first NUL, as a C string would.
    std::string_view member(it->name.GetString(), it->name.GetStringLength());
    member = member.substr(0, member.find('\0'));
    if (auto index = ReadIndex(member, list)) return {it, *index};
  }
  return {object.MemberEnd(), -1};
}

}  // namespace

std::pair<JsonConstMemberIterator, std::int64_t> FindIndexedMember(const JsonValue& object,
                                                                   const char* name) {
  return FindIndexed(object, name);
}

std::pair<JsonMemberIterator, std::int64_t> FindIndexedMember(JsonValue& object, const char* name) {
  return FindIndexed(object, name);
}
