/*
 * Implements the shared steps for changing one member of a JSON object: prepare the target, find
 * the member, build the new value aside, store it. OpenMember does the first two and StoreMember
 * the last, while the caller fills the value in between. The iterator from OpenMember stays usable
 * only as long as no member is added to or removed from the target before StoreMember.
 */
#include "settings/json_write_steps.h"

#include <cstring>

#include "settings/json_text.h"

namespace jsonsteps {

CJsonReport NotAnObject(const JsonValue& value) {
  return CJsonReport::Failure("Invalid JSON syntax: waiting for an object but has ",
                              JsonToText(value));
}

namespace {

template <class Object>
auto FindFirst(Object& object, const char* name) {
  const std::size_t length = std::strlen(name);
  auto it = object.MemberBegin();
  for (; it != object.MemberEnd(); ++it) {
    // Comparing the lengths first keeps "on" from matching "only" and keeps memcmp within the
    // stored name.
    if (it->name.GetStringLength() == length &&
        std::memcmp(it->name.GetString(), name, length) == 0)
      break;
  }
  return it;
}

}  // namespace

JsonMemberIterator FindMember(JsonValue& object, const char* name) {
  return FindFirst(object, name);
}
JsonConstMemberIterator FindMember(const JsonValue& object, const char* name) {
  return FindFirst(object, name);
}

void DeepCopy(JsonValue& to, const JsonValue& from) {
  JsonAllocator allocator;
  to.CopyFrom(from, allocator);
}

void SetText(JsonValue& value, std::string_view text) {
  JsonAllocator allocator;
  value.SetString(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
}

void StoreMember(JsonValue& target, JsonMemberIterator it, const char* name, JsonValue& value,
                 bool removable) {
  if (removable && (value.IsNull() || (value.IsObject() && value.ObjectEmpty()))) {
    if (it != target.MemberEnd()) target.RemoveMember(it);
  } else if (it == target.MemberEnd()) {
    JsonAllocator allocator;
    target.AddMember(JsonValue(rapidjson::StringRef(name)), value, allocator);
  } else {
    it->value = value;
  }
}

bool PrepareTarget(JsonValue& target, JsonOptions& options, CJsonReport& report) {
  if (target.IsNull()) {
    target.SetObject();
    // A new object has no members, so selection mode would skip them all. The flag is cleared in
    // the caller's options, which is how a null in a pattern comes to mean "everything below
    // here".
    options &= ~kJsonSelect;
    return true;
  }
  if (target.IsObject()) return true;
  report = NotAnObject(target);
  return false;
}

bool OpenMember(JsonValue& target, JsonOptions& options, const char* name, CJsonReport& report,
                JsonMemberIterator& it, bool& selecting, JsonValue& value) {
  if (!PrepareTarget(target, options, report)) return false;
  it = FindMember(target, name);
  // Has to follow PrepareTarget, which may just have cleared the flag.
  selecting = options & kJsonSelect;
  if (!selecting) return true;
  if (it == target.MemberEnd()) return false;
  DeepCopy(value, it->value);
  return true;
}

}  // namespace jsonsteps
