/*
 * Records settings changes as JSON entries on two bounded stacks and steps back and forth between
 * them. One shared routine reads the current values from the owner, has the owner apply the newest
 * entry of one stack, and pushes the values read onto the other. GetValueForUndo has to run before
 * a change, since it reads what the owner holds at that moment. Pushes, removals and clears move
 * wrapping counters that the JSON change form looks at before the entries, so code that edits the
 * entries directly must count the change too.
 */
#include "settings/undoredo.h"

#include <utility>

#include "log/log.h"
#include "platform/system_clock.h"
#include "platform/utc_time.h"

namespace {

// Adds as unsigned because signed overflow is undefined: 2147483647 plus 1 becomes -2147483648,
// and an unsigned difference of two counts still comes out right.
void Add(std::int32_t& counter, std::int32_t by) {
  counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) +
                                      static_cast<std::uint32_t>(by));
}

std::tm UtcNow() {
  std::tm now{};
  platform::ToUtcTime(static_cast<std::int64_t>(platform::SystemTimeMicros() / 1000000u), now);
  return now;
}

}  // namespace

json_undoredo_entry::json_undoredo_entry(const std::tm& entry_time, const JsonValue& entry_action,
                                         JsonAllocator* entry_allocator)
    : time(entry_time), allocator(entry_allocator) {
  // The action outlives this local allocator, which works only while JsonAllocator owns no memory
  // pool of its own. The pointer passed in is just recorded, for later copies.
  JsonAllocator copier;
  action.CopyFrom(entry_action, copier);
}

json_undoredo_entry::json_undoredo_entry(const json_undoredo_entry& other) { *this = other; }

json_undoredo_entry& json_undoredo_entry::operator=(const json_undoredo_entry& other) {
  if (this == &other) return *this;
  time = other.time;
  // An entry that already belongs to a store keeps that store's allocator; a freshly constructed
  // one takes the other's.
  if (!allocator) allocator = other.allocator;
  if (other.action.IsNull()) {
    action.SetNull();
  } else if (allocator) {
    action.CopyFrom(other.action, *allocator);
  } else {
    LOGM(LL_ERROR, "Copying json_undoredo_entry without allocator, action dropped");
    action.SetNull();
  }
  return *this;
}

namespace {

// The counting half of a bounded push: drops the oldest entry at the limit.
void MakeRoomForPush(CUndoredoStack& stack) {
  if (stack.entries.size() >= CUndoredoStack::kMaxEntries) {
    stack.entries.pop_front();
    Add(stack.drop_count, 1);
  }
  Add(stack.change_count, 1);
}

}  // namespace

json_undoredo_entry& CUndoredoStack::Push(const std::tm& time, const JsonValue& action,
                                          JsonAllocator* allocator) {
  MakeRoomForPush(*this);
  return entries.emplace_back(time, action, allocator);
}

// The entry passed in must not be the front of this same stack when it is full, as that one is
// destroyed before the copy is made.
json_undoredo_entry& CUndoredoStack::Push(const json_undoredo_entry& entry) {
  MakeRoomForPush(*this);
  return entries.emplace_back(entry);
}

void CUndoredoStack::Clear() {
  // Swapping with an empty deque also gives back the storage, which clear() need not do.
  std::deque<json_undoredo_entry>().swap(entries);
  Add(change_count, static_cast<std::int32_t>(kMaxEntries));
  Add(drop_count, 1);
}

void CUndoredoStack::CountChange(std::int32_t by) { Add(change_count, by); }

CUndoredoStore::CUndoredoStore(const CUndoredoStore& other) : undo(other.undo), redo(other.redo) {}

CUndoredoStore& CUndoredoStore::operator=(const CUndoredoStore& other) {
  undo = other.undo;
  redo = other.redo;
  return *this;
}

void CUndoredoStore::Assign(const CUndoredoStore& other) {
  if (this == &other) return;
  // Unlike operator=, this moves the counters instead of copying them: taking over a stack of 2
  // entries adds 30 + 2 to change_count, which is enough for the full JSON form.
  for (auto [mine, theirs] : {std::pair{&undo, &other.undo}, std::pair{&redo, &other.redo}}) {
    mine->Clear();
    for (const json_undoredo_entry& entry : theirs->entries)
      mine->Push(entry.time, entry.action, Allocator());
  }
}

json_undoredo_entry& CUndoredoStore::PushUndo(const std::tm& time, const JsonValue& action) {
  return undo.Push(time, action, Allocator());
}

json_undoredo_entry& CUndoredoStore::PushRedo(const std::tm& time, const JsonValue& action) {
  return redo.Push(time, action, Allocator());
}

// For example {"a": {"b": 5}, "c": [7]} gives {"a": {"b": null}, "c": null}, the pattern in which
// a selecting GetJSON fills in the nulls. The source must not lie inside the result, which is
// emptied first.
JsonValue& JsonKeySkeleton(JsonValue& result, const JsonValue& source) {
  result.SetNull();
  if (!source.IsObject()) return result;
  JsonAllocator allocator;
  result.SetObject();
  for (auto member = source.MemberBegin(); member != source.MemberEnd(); ++member) {
    JsonValue value;
    JsonKeySkeleton(value, member->value);
    // The source is const and AddMember moves its arguments in, so the name needs a copy of its
    // own.
    JsonValue name(member->name, allocator);
    result.AddMember(name, value, allocator);
  }
  return result;
}

Undoredo::Undoredo(IUndoredoOwner* owner, std::string name, CUndoredoStore* store)
    : owner_(owner), name_(name.empty() ? "_dummy_" : std::move(name)), store_(store) {}

JsonValue Undoredo::GetValueForUndo(const JsonValue& request) {
  JsonValue result;
  if (!request.IsObject()) return result;
  JsonKeySkeleton(result, request);
  JsonAllocator allocator;
  CJsonReport report = owner_->GetJSON(result, allocator, kJsonSelect | kJsonNoRefresh);
  if (report.ok && !result.IsNull()) return result;
  LOGM(LL_WARN, "Undoredo GetValueForUndo FAILED");
  return JsonValue();
}

bool Undoredo::Apply(CUndoredoStack& from, CUndoredoStack& to, const char* failure) {
  if (from.entries.empty()) return false;
  // This reference stays valid until the pop at the end, because the push goes to the other stack.
  const json_undoredo_entry& entry = from.entries.back();
  JsonValue skeleton;
  JsonKeySkeleton(skeleton, entry.action);
  JsonAllocator allocator;
  // The values must be read before SetJSON overwrites them; they are what the opposite step will
  // restore.
  CJsonReport current = owner_->GetJSON(skeleton, allocator, kJsonSelect | kJsonNoRefresh);
  if (!current.ok) {
    LOGM(LL_WARN, failure);
    return false;
  }
  // A null result means the entry names no member the owner writes: applying it
  // changes nothing, so there is nothing to record, and refusing it would block every
  // entry below it for good.
  if (skeleton.IsNull()) LOGM(LL_WARN, failure);
  // Applying comes before recording, so that an entry the owner refuses leaves both
  // stacks as they were and can be tried again.
  if (!owner_->SetJSON(entry.action, kJsonSelect | kJsonNoRefresh, nullptr).ok) return false;
  if (!skeleton.IsNull()) to.Push(UtcNow(), skeleton, store_->Allocator());
  // Without this count a removal would leave the counters equal to the reference's, and the change
  // form would write nothing.
  from.CountChange();
  from.entries.pop_back();
  return true;
}

bool Undoredo::Undo() {
  return Apply(store_->undo, store_->redo, "undo: failed to get redo value");
}

bool Undoredo::Redo() {
  return Apply(store_->redo, store_->undo, "redo: failed to get undo value");
}

void Undoredo::Clear() {
  store_->undo.Clear();
  store_->redo.Clear();
}
