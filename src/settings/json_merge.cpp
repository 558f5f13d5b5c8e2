/*
 * Merges, compares and diffs JSON values as trees, with no knowledge of what the members mean. The
 * walks are recursive and find members by name, so the order of differently named members does not
 * matter; merging and diffing treat an array as one unit. JsonCompare uses JsonEqual to pass over
 * equal parts and brings the caller's reference up to date with the value it has just compared.
 */
#include "settings/json_merge.h"

#include <cstddef>
#include <string_view>

#include "platform/never_destroyed.h"
#include "settings/json_write_steps.h"

using jsonsteps::DeepCopy;

namespace {

std::string_view NameOf(const JsonValue& name) {
  return {name.GetString(), name.GetStringLength()};
}

// A name given as a C string counts up to its first NUL.
std::string_view CName(const JsonValue& name) {
  const std::string_view whole = NameOf(name);
  return whole.substr(0, whole.find('\0'));
}

// Linear search for the first member whose name has the same bytes and length. The iterator is
// const or mutable according to Object, so MergeMembers can write through the result.
template <class Object>
auto FindByName(Object& object, std::string_view name) {
  auto it = object.MemberBegin();
  while (it != object.MemberEnd() && NameOf(it->name) != name) ++it;
  return it;
}

// The member of `other` that matches `member` of `object`: the n-th member of that name
// in `other` for the n-th in `object`. Parsed text may repeat a name, and a lookup of
// the first match alone would make such an object differ from itself.
JsonValue::ConstMemberIterator FindSameOccurrence(const JsonValue& object,
                                                  JsonValue::ConstMemberIterator member,
                                                  const JsonValue& other) {
  const std::string_view name = NameOf(member->name);
  std::size_t earlier = 0;
  // Counts the members of the same name that come before this one. For the second "a" of
  // {"a":1,"a":2} that is 1, so the loop below steps past the first "a" of the other object and
  // stops at its second, or at MemberEnd() if there is none.
  for (auto it = object.MemberBegin(); it != member; ++it)
    if (NameOf(it->name) == name) ++earlier;
  auto found = FindByName(other, name);
  for (; found != other.MemberEnd() && earlier > 0; --earlier) {
    ++found;
    while (found != other.MemberEnd() && NameOf(found->name) != name) ++found;
  }
  return found;
}

void AppendCopy(JsonValue& object, const JsonValue& name, const JsonValue& value) {
  // The copies live on in the object after this allocator is gone, so JsonAllocator must not own
  // their memory. AddMember moves both values into the object.
  JsonAllocator allocator;
  JsonValue name_copy(name, allocator);
  JsonValue value_copy(value, allocator);
  object.AddMember(name_copy, value_copy, allocator);
}

// Objects merge member by member; any other pairing, arrays included, replaces the target. Merging
// {"a":{"b":1}} into {"a":{"c":2}} leaves both "b" and "c" under "a". The source must not lie
// inside the target, because appending can move the target's members.
void MergeMembers(const JsonValue& source, JsonValue& target) {
  if (!source.IsObject() || !target.IsObject()) {
    DeepCopy(target, source);
    return;
  }
  for (auto member = source.MemberBegin(); member != source.MemberEnd(); ++member) {
    // The lookup is repeated for each source member, so it also sees members appended by this
    // loop. A name repeated in the source therefore ends with its last scalar value: {"a":1,"a":2}
    // merged into {} gives 2.
    auto found = FindByName(target, CName(member->name));
    if (found != target.MemberEnd()) {
      MergeMembers(member->value, found->value);
    } else {
      AppendCopy(target, member->name, member->value);
    }
  }
}

bool NumbersEqual(const JsonValue& a, const JsonValue& b) {
  // An integer and a double compare as doubles, so 1 equals 1.0. Beyond 2^53 the conversion
  // rounds, and 9007199254740993 equals 9007199254740992.0.
  if (a.IsDouble() || b.IsDouble()) return a.GetDouble() == b.GetDouble();
  if (a.IsInt64() && b.IsInt64()) return a.GetInt64() == b.GetInt64();
  if (a.IsUint64() && b.IsUint64()) return a.GetUint64() == b.GetUint64();
  // Reached when one number is negative and the other is above the signed 64-bit maximum, so they
  // cannot be equal.
  return false;
}

}  // namespace

CJsonReport JsonMerge(const JsonValue& source, JsonValue& target, JsonOptions options) {
  if ((options & kJsonMergeObjects) && target.IsObject()) {
    MergeMembers(source, target);
  } else {
    DeepCopy(target, source);
  }
  return CJsonReport();
}

bool JsonEqual(const JsonValue& a, const JsonValue& b) {
  if (a.GetType() != b.GetType()) return false;
  switch (a.GetType()) {
    case rapidjson::kObjectType: {
      // With equal counts it is enough to walk one side: FindSameOccurrence gives each member of a
      // its own partner in b, so b has none left over.
      if (a.MemberCount() != b.MemberCount()) return false;
      for (auto member = a.MemberBegin(); member != a.MemberEnd(); ++member) {
        auto found = FindSameOccurrence(a, member, b);
        if (found == b.MemberEnd() || !JsonEqual(member->value, found->value)) return false;
      }
      return true;
    }
    case rapidjson::kArrayType:
      if (a.Size() != b.Size()) return false;
      for (rapidjson::SizeType i = 0; i < a.Size(); ++i)
        if (!JsonEqual(a[i], b[i])) return false;
      return true;
    case rapidjson::kStringType:
      return NameOf(a) == NameOf(b);
    case rapidjson::kNumberType:
      return NumbersEqual(a, b);
    // Null, true and false are separate RapidJSON types, so the type check above has already
    // settled them.
    default:
      return true;
  }
}

// With reference {"a":1,"b":2} and now {"a":1,"b":3,"c":4}, the difference becomes {"b":3,"c":4}.
// It is left untouched when nothing differs, so the caller passes in a null value.
CJsonReport JsonCompare(JsonValue& difference, const JsonValue& now, JsonValue& reference,
                        JsonOptions options) {
  if (JsonEqual(now, reference)) return CJsonReport();
  if (now.IsObject()) {
    JsonAllocator allocator;
    difference.SetObject();
    for (auto member = now.MemberBegin(); member != now.MemberEnd(); ++member) {
      JsonValue member_difference;
      JsonValue* earlier = nullptr;
      if (reference.IsObject()) {
        auto found = FindByName(reference, NameOf(member->name));
        if (found != reference.MemberEnd()) earlier = &found->value;
      }
      if (earlier) {
        JsonCompare(member_difference, member->value, *earlier, options);
      } else {
        DeepCopy(member_difference, member->value);
      }
      if (!member_difference.IsNull()) {
        JsonValue name(member->name, allocator);
        difference.AddMember(name, member_difference, allocator);
      }
    }
    // Members found only in the reference add nothing, so if removals are the sole change the
    // difference returns to null.
    if (difference.ObjectEmpty()) difference.SetNull();
  } else {
    DeepCopy(difference, now);
  }
  // This must follow the loop, which holds pointers into the reference. It also brings over added
  // members and drops removed ones, which the recursive calls do not do at this level.
  DeepCopy(reference, now);
  return CJsonReport();
}

bool JsonSameShape(const JsonValue& a, const JsonValue& b) {
  if (a.GetType() != b.GetType()) return false;
  // Values other than objects match by type alone: arrays of different length or content have the
  // same shape, and so do 1 and 2.5.
  if (!a.IsObject()) return true;
  if (a.MemberCount() != b.MemberCount()) return false;
  for (auto member = a.MemberBegin(); member != a.MemberEnd(); ++member) {
    auto found = FindByName(b, CName(member->name));
    if (found == b.MemberEnd() || !JsonSameShape(member->value, found->value)) return false;
  }
  return true;
}

// A missing member and one that holds null look the same to the caller. The result refers either
// into value, and is then good only while value is unchanged, or to one shared static null. The
// name must be a NUL-terminated string, not a null pointer.
const JsonValue& JsonMemberOrNull(const JsonValue& value, const char* name) {
  static const NeverDestroyed<JsonValue> kNull;
  if (!value.IsObject()) return kNull.Get();
  auto found = FindByName(value, std::string_view(name));
  return found != value.MemberEnd() ? found->value : kNull.Get();
}
