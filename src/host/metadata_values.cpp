#include "host/metadata_values.h"

#include <limits>
#include <string_view>
#include <unordered_set>

#include "text/flag_text.h"

namespace {

// Pairs of one kind, first pair of a name kept, in the order the host gave them.
struct MetadataGroup {
  MetadataList pairs;
  std::unordered_set<std::string> names;

  void Add(std::string_view name, const char* value) {
    std::string key(name);
    if (names.insert(key).second) pairs.emplace_back(std::move(key), value);
  }
};

}  // namespace

void ApplyMetadataValues(CMetadataStore& store, const MetadataList& list) {
  MetadataGroup named;    // "object.variable" and plain names
  MetadataGroup unnamed;  // ".variable": only a fallback
  for (const auto& [full_name, value] : list) {
    std::string_view name(full_name);
    if (name.starts_with('.'))
      unnamed.Add(name.substr(1), value);
    else
      named.Add(ReduceMetadataName(name), value);
  }
  if (named.pairs.empty() && unnamed.pairs.empty()) return;
  MetadataList merged = std::move(named.pairs);
  for (auto& pair : unnamed.pairs)
    if (!named.names.contains(pair.first)) merged.push_back(std::move(pair));
  store.ApplyList(merged);
}

std::optional<std::int32_t> ReadMetadataInt(CMetadataStore& store, const std::string& name) {
  std::optional<std::string> value = store.Get(name, true);
  if (!value || value->empty()) return std::nullopt;
  std::optional<long long> number = ParseWholeInteger(*value);
  if (!number) return std::nullopt;
  // Clamped here rather than by the conversion: long is 32 bits on one platform and
  // 64 on the other, and both must give the same answer.
  if (*number > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (*number < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(*number);
}

std::optional<bool> ReadMetadataBool(CMetadataStore& store, const std::string& name) {
  std::optional<std::string> value = store.Get(name, true);
  if (!value) return std::nullopt;
  if (value->empty()) return true;
  if ((*value)[0] == '1') return true;
  if ((*value)[0] == '0') return false;
  return ParseFlagText(*value);
}
