/*
 * Turns the undo history into JSON and back, either in full or as the difference from a reference
 * copy. Store functions call the stack functions, which call those for entries. For a difference,
 * the stack counters decide first whether to write nothing, the steps from the old entries to the
 * new, or the full list; the reference then becomes a copy of the present stack, ready for the
 * next call. Reading clears a stack and pushes again, so a stack that matched its reference before
 * is written in full by the next difference.
 */
#include "settings/undoredo_json.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "log/log.h"
#include "settings/json_changes.h"
#include "settings/json_merge.h"
#include "settings/json_read.h"
#include "settings/json_read_steps.h"
#include "settings/json_write.h"
#include "settings/json_write_steps.h"
#include "settings/undoredo_time.h"

using jsonsteps::DeepCopy;
using jsonsteps::FindMember;
using jsonsteps::ReadMember;
using jsonsteps::ReadRecord;
using jsonsteps::StoreMember;
using jsonsteps::WriteRecord;

namespace {

// This is 29, one less than the 30 that Clear adds to change_count, so a single clear is enough to
// pass the limit. Raising it to 30 or more would break that link.
constexpr std::uint32_t kMaxChangesForChangeForm = CUndoredoStack::kMaxEntries - 1;

void SetEntryTime(JsonValue& value, const std::tm& time) {
  if (IsEntryTimeUnset(time)) {
    value.SetNull();
    return;
  }
  jsonsteps::SetText(value, FormatEntryTime(time));
}

// {"name": "stack"}, the class object every stack form carries.
JsonValue StackClass() {
  JsonAllocator allocator;
  JsonValue object(rapidjson::kObjectType);
  object.AddMember(JsonValue(rapidjson::StringRef("name")),
                   JsonValue(rapidjson::StringRef("stack")), allocator);
  return object;
}

// StringRef stores just the pointer, so the name must outlive the object; the callers pass
// literals. The value is moved in and is null afterwards.
void AddConstMember(JsonValue& object, const char* name, JsonValue& value) {
  JsonAllocator allocator;
  object.AddMember(JsonValue(rapidjson::StringRef(name)), value, allocator);
}

// One member of an entry form: `produce(value)` gives the new value. An absent member
// is appended (even as null); a present one replaced, or removed when it served as a
// pattern and the new value is null or an empty object.
template <class Produce>
void WriteEntryMember(JsonValue& target, JsonOptions options, const char* name, Produce&& produce) {
  JsonMemberIterator it = FindMember(target, name);
  const bool present = it != target.MemberEnd();
  const bool selecting = options & kJsonSelect;
  // A selection without this member did not ask for it, so nothing is appended.
  if (selecting && !present) return;
  // A null member in a selection means "fill this in", so it keeps its place even if the new value
  // is null. Only a non-null one is a pattern that may be removed.
  const bool pattern = selecting && !it->value.IsNull();
  JsonValue value;
  produce(value);
  StoreMember(target, it, name, value, pattern);
}

// One member of a change form: the new value starts as the pattern (or null) and
// `update(value, options)` writes the change into it, if any; a value left null or an
// empty object removes the member.
template <class Update>
CJsonReport ChangeMember(JsonValue& target, JsonOptions options, const char* name,
                         Update&& update) {
  CJsonReport report;
  JsonMemberIterator it;
  bool selecting;
  JsonValue value;
  // When OpenMember returns false there is nothing to update, and the outcome is already in the
  // report.
  if (!jsonsteps::OpenMember(target, options, name, report, it, selecting, value)) return report;
  update(value, options);
  // Passing true here is what makes an unchanged member disappear from the output.
  StoreMember(target, it, name, value, true);
  return report;
}

void ReadEntryTime(std::string_view text, std::tm& time) {
  time = std::tm{};
  const CDateParse first = ParseDate(text, "%Y-%m-%dT%H:%M:%SZ", time);
  if (!first.failed) return;
  // The second form is parsed into a separate variable, so a failed attempt cannot write into the
  // caller's time. The eof flag logged below belongs to the first attempt.
  std::tm second{};
  if (!ParseDate(text, "%Y-%m-%d %H:%M:%S", second).failed) {
    time = second;
    return;
  }
  LOGM(LL_WARN, "Failed to parse date '", text, "' failed:", 1, " eof:", first.eof ? 1 : 0);
}

// The elements of a stack form: "set" of the class object, or a bare array.
CJsonReport StackElements(const JsonValue& value, const JsonValue*& elements) {
  if (value.IsObject()) {
    JsonConstMemberIterator cls = FindMember(value, "vortan_class");
    if (cls != value.MemberEnd() && cls->value.IsObject()) {
      const JsonValue& name = JsonMemberOrNull(cls->value, "name");
      if (!name.IsString() || std::string_view(name.GetString()) != "stack")
        return CJsonReport::Failure("JSON stack needs a vortan_class.name=='stack'");
      const JsonValue& set = JsonMemberOrNull(cls->value, "set");
      if (!set.IsArray()) return CJsonReport::Failure("JSON stack needs a 'set'");
      elements = &set;
      return CJsonReport();
    }
  }
  if (value.IsArray()) {
    LOGM(LL_VERB5, "JSON stack build from array (compatibility)");
    elements = &value;
    return CJsonReport();
  }
  return CJsonReport::Failure("JSON stack needs a vortan_class member object");
}

CJsonReport ReadStack(const JsonValue& value, JsonOptions options, CUndoredoStack& stack,
                      JsonAllocator* allocator) {
  const JsonValue* elements = nullptr;
  CJsonReport report = StackElements(value, elements);
  if (!report.ok) return report;
  // Clearing waits until the elements are found, so a malformed stack form leaves the old entries
  // alone. Later failures do not: the entries read up to then remain. Pushes are bounded, so 32
  // elements leave the last 30, with change_count up by 30 + 32 and drop_count by 1 + 2.
  stack.Clear();
  for (rapidjson::SizeType j = 0; j < elements->Size(); ++j) {
    json_undoredo_entry entry;
    CJsonReport element = ReadJson((*elements)[j], entry, options, allocator);
    element.AddIndex(j);
    report.Merge(std::move(element));
    if (!report.ok) {
      // Without kJsonSetAside the first bad element ends the read and its failure is returned.
      // With it the failure is ignored and the entry is still pushed, holding what its reader
      // could fill in.
      if (!(options & kJsonSetAside)) break;
      report.IgnoreFailure();
    }
    stack.Push(entry);
  }
  return report;
}

// The change form of a stack against its reference, into `value`; nothing when the
// reference already equals the stack.
void WriteStackChange(JsonValue& value, const CUndoredoStack& now, const CUndoredoStack& reference,
                      JsonOptions options) {
  const auto& old_entries = reference.entries;
  const auto& new_entries = now.entries;
  // Finds how many of the oldest reference entries are gone. Equal drop counts mean none were
  // dropped. Otherwise the search looks for the present front among the old entries; if it is not
  // there, or the stack is now empty, all old entries are pruned. For old A B C and new B C D
  // after one drop, prune is 1.
  std::size_t prune = 0;
  if (now.drop_count != reference.drop_count) {
    prune = old_entries.size();
    if (!new_entries.empty()) {
      for (std::size_t i = 0; i < old_entries.size(); ++i) {
        if (EntriesEqual(old_entries[i], new_entries.front())) {
          prune = i;
          break;
        }
      }
    }
  }
  // Walks over the entries both sides share after the prune. What remains of the old is popped,
  // what remains of the new is pushed. In the example above i ends at 3 and j at 2, so pop is 0
  // and D is pushed. After an undo, old A B C against new A B gives pop 1 and no push.
  std::size_t i = prune;
  std::size_t j = 0;
  while (i < old_entries.size() && j < new_entries.size() &&
         EntriesEqual(old_entries[i], new_entries[j])) {
    ++i;
    ++j;
  }
  const std::size_t pop = old_entries.size() - i;
  if (prune == 0 && pop == 0 && j == new_entries.size()) return;

  JsonAllocator allocator;
  JsonValue cls = StackClass();
  if (prune > 0)
    cls.AddMember(JsonValue(rapidjson::StringRef("prune")),
                  JsonValue(static_cast<std::uint64_t>(prune)), allocator);
  if (pop > 0)
    cls.AddMember(JsonValue(rapidjson::StringRef("pop")),
                  JsonValue(static_cast<std::uint64_t>(pop)), allocator);
  if (j < new_entries.size()) {
    JsonValue push(rapidjson::kArrayType);
    for (; j < new_entries.size(); ++j) {
      JsonValue element;
      // A failed element is logged and still added, so the number of pushed elements matches the
      // stack.
      if (!WriteJson(element, new_entries[j], options).ok)
        LOGM(LL_WARN, "JSON stack : Internal error converting to element");
      push.PushBack(element, allocator);
    }
    AddConstMember(cls, "push", push);
  }
  // SetObject discards any pattern the value started with, so the change form stands alone.
  value.SetObject();
  AddConstMember(value, "vortan_class", cls);
}

}  // namespace

// Entry.

CJsonReport WriteJson(JsonValue& target, const json_undoredo_entry& entry, JsonOptions options) {
  return WriteRecord(target, options, [&](JsonValue& object, JsonOptions o) {
    WriteEntryMember(object, o, "time", [&](JsonValue& value) { SetEntryTime(value, entry.time); });
    WriteEntryMember(object, o, "action", [&](JsonValue& value) { DeepCopy(value, entry.action); });
    return CJsonReport();
  });
}

CJsonReport WriteJsonChanges(JsonValue& target, const json_undoredo_entry& now,
                             json_undoredo_entry& reference, JsonOptions options) {
  return WriteRecord(target, options, [&](JsonValue& object, JsonOptions o) {
    ChangeMember(object, o, "time", [&](JsonValue& value, JsonOptions) {
      if (EntryTimesEqual(now.time, reference.time)) return;
      // Moving the reference along means a second call with the same entry writes no time.
      reference.time = now.time;
      SetEntryTime(value, now.time);
    });
    ChangeMember(object, o, "action", [&](JsonValue& value, JsonOptions member_options) {
      JsonCompare(value, now.action, reference.action, member_options);
    });
    return CJsonReport();
  });
}

// Time is read before the action, and a failure in it leaves the action unread. Text that is no
// date does not fail the entry, because ReadEntryTime just logs it.
CJsonReport ReadJson(const JsonValue& source, json_undoredo_entry& entry, JsonOptions options,
                     JsonAllocator* allocator) {
  return ReadRecord(source, [&](const JsonValue& object) {
    CJsonReport report = ReadMember(object, options, "time", [&](const JsonValue& value) {
      std::string text;
      CJsonReport read = ReadJsonStringValue(value, text, CStringRule());
      if (read.ok) ReadEntryTime(text, entry.time);
      return read;
    });
    if (report.ok)
      report = ReadMember(object, options, "action", [&](const JsonValue& value) {
        return JsonMerge(value, entry.action, options);
      });
    if (!report.ok) return report;
    // The allocator must be set before ReadStack copies the entry into the stack; a copy with no
    // allocator on either side would lose its action.
    if (!entry.allocator) entry.allocator = allocator;
    return CJsonReport();
  });
}

// Stack.

CJsonReport WriteJson(JsonValue& target, const CUndoredoStack& stack, JsonOptions options) {
  if (!target.IsNull())
    return CJsonReport::Failure("JSON stack can not request only some elements");
  target.SetObject();
  JsonAllocator allocator;
  JsonValue set(rapidjson::kArrayType);
  set.Reserve(static_cast<rapidjson::SizeType>(stack.entries.size()), allocator);
  CJsonReport report;
  for (std::size_t i = 0; i < stack.entries.size(); ++i) {
    JsonValue element;
    CJsonReport written = WriteJson(element, stack.entries[i], options);
    written.AddIndex(i);
    report.Merge(std::move(written));
    if (!report.ok) {
      // Without kJsonSetAside the target is left as an empty object, since the class object is
      // added only after the loop. With it the failed element stays in the list, which keeps the
      // positions of the others.
      if (!(options & kJsonSetAside)) return report;
      report.IgnoreFailure();
    }
    set.PushBack(element, allocator);
  }
  JsonValue cls = StackClass();
  AddConstMember(cls, "set", set);
  AddConstMember(target, "vortan_class", cls);
  return report;
}

CJsonReport WriteJson(JsonValue& parent, JsonOptions options, const char* key,
                      const CUndoredoStack& stack) {
  CJsonReport report;
  JsonMemberIterator it;
  bool selecting;
  JsonValue value;
  if (!jsonsteps::OpenMember(parent, options, key, report, it, selecting, value)) return report;
  // The value holds whatever the selection had under this key, so a null there gets the whole
  // stack and anything else is refused by the writer above.
  report = WriteJson(value, stack, options);
  if (!report.ok) {
    report.AddPath(key);
    return report;
  }
  StoreMember(parent, it, key, value, false);
  return CJsonReport();
}

CJsonReport ReadJson(const JsonValue& parent, JsonOptions options, const char* key,
                     CUndoredoStack& stack, JsonAllocator* allocator) {
  return ReadMember(parent, options, key, [&](const JsonValue& value) {
    return ReadStack(value, options, stack, allocator);
  });
}

CJsonReport WriteJsonChanges(JsonValue& parent, JsonOptions options, const char* key,
                             const CUndoredoStack& now, CUndoredoStack& reference) {
  return ChangeMember(parent, options, key, [&](JsonValue& value, JsonOptions member_options) {
    // Only the counters are compared, not the entries, so an edit that was not counted goes
    // unnoticed here.
    if (now.change_count == reference.change_count && now.drop_count == reference.drop_count)
      return;
    // The unsigned difference survives a wrap: -2147483648 against 2147483647 gives 1. A present
    // count that lies behind the reference gives a huge number and so takes the full form.
    const std::uint32_t moved = static_cast<std::uint32_t>(now.change_count) -
                                static_cast<std::uint32_t>(reference.change_count);
    if (moved > kMaxChangesForChangeForm) {
      // A pattern cannot take the full form; the member then keeps its value.
      (void)WriteJson(value, now, member_options);
    } else {
      WriteStackChange(value, now, reference, member_options);
    }
    // The copy includes both counters and is made even if nothing was written above, so the next
    // call returns early unless the stack moves again.
    reference = now;
  });
}

// Store.

CJsonReport WriteJson(JsonValue& target, const CUndoredoStore& store, JsonOptions options) {
  return WriteRecord(target, options, [&](JsonValue& object, JsonOptions o) {
    CJsonReport report = WriteJson(object, o, "undo", store.undo);
    if (report.ok) report = WriteJson(object, o, "redo", store.redo);
    if (report.ok) report = WriteJson(object, o, "has_undo", store.HasUndo());
    if (report.ok) report = WriteJson(object, o, "has_redo", store.HasRedo());
    return report;
  });
}

CJsonReport WriteJsonChanges(JsonValue& target, const CUndoredoStore& now,
                             CUndoredoStore& reference, JsonOptions options) {
  const bool force = options & kJsonForceFlags;
  // These flags must be taken before the stacks are written, because that step makes the reference
  // equal to the present stack and the old state is lost. Under kJsonForceFlags each starts as the
  // opposite of the present flag, so the comparison finds a change.
  bool had_undo = force ? !now.HasUndo() : reference.HasUndo();
  bool had_redo = force ? !now.HasRedo() : reference.HasRedo();
  return WriteRecord(target, options, [&](JsonValue& object, JsonOptions o) {
    CJsonReport report = WriteJsonChanges(object, o, "undo", now.undo, reference.undo);
    if (report.ok) report = WriteJsonChanges(object, o, "redo", now.redo, reference.redo);
    if (report.ok) report = WriteJsonChanges(object, o, "has_undo", now.HasUndo(), had_undo);
    if (report.ok) report = WriteJsonChanges(object, o, "has_redo", now.HasRedo(), had_redo);
    return report;
  });
}

// The has_undo and has_redo members are not read, as they follow from the entries. The undo stack
// is replaced before redo is read, so a failure in redo does not bring the old undo entries back.
CJsonReport ReadJson(const JsonValue& source, CUndoredoStore& store, JsonOptions options) {
  return ReadRecord(source, [&](const JsonValue& object) {
    CJsonReport report = ReadJson(object, options, "undo", store.undo, store.Allocator());
    if (report.ok) report = ReadJson(object, options, "redo", store.redo, store.Allocator());
    return report.ok ? CJsonReport() : report;
  });
}

void MakeDifferentEntry(const json_undoredo_entry& source, json_undoredo_entry& destination) {
  destination.time = source.time;
  // Flipping the lowest bit keeps the hour within 0 to 23: 7 becomes 6, and 22 becomes 23.
  destination.time.tm_hour ^= 1;
  // Swapping between null and non-null guarantees a different action whatever the source holds,
  // and neither an empty array nor null needs an allocator.
  if (source.action.IsNull()) {
    destination.action.SetArray();
  } else {
    destination.action.SetNull();
  }
}

// Each clear adds 30 to change_count, so a reference that was up to date gets both stacks in full
// at the next change write.
void ClearUndoredoStore(CUndoredoStore& store) {
  store.undo.Clear();
  store.redo.Clear();
}
