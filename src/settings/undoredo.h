// The undo and redo history of settings changes for one processing object.
//
// An entry is a JSON object in the form in which the processing object reads and
// writes its variables (e.g. {"settings": {"recovery": {"redundancy_delay": 64}}}),
// stamped with the UTC time it was recorded. Undo applies the newest undo entry
// through the owner's SetJSON after recording the current values of the same members
// (read with GetJSON) as a redo entry; redo is the mirror image. Each stack holds at
// most 30 entries and counts its changes, so that its JSON change form can tell how it
// moved since a reference copy.
//
// No lock of its own: one history is used by one thread at a time ([control-thread]);
// whatever locking GetJSON and SetJSON do is the owner's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <string>

#include "settings/json_options.h"
#include "settings/json_report.h"
#include "settings/json_types.h"

struct CProcessVars;

// One entry of a stack.
struct json_undoredo_entry {
  json_undoredo_entry() = default;
  // Copies the action in full (constant strings stay references) and records the
  // allocator of the store the entry belongs to.
  json_undoredo_entry(const std::tm& time, const JsonValue& action, JsonAllocator* allocator);
  // An empty entry, then assignment.
  json_undoredo_entry(const json_undoredo_entry& other);
  // Copies the time; takes the other's allocator when this entry has none; copies the
  // action, or, when no allocator is known on either side, drops a non-null action
  // with the ERROR line "Copying json_undoredo_entry without allocator, action dropped".
  json_undoredo_entry& operator=(const json_undoredo_entry& other);

  std::tm time{};  // UTC, as recorded; all zero when unset
  JsonValue action;
  JsonAllocator* allocator = nullptr;  // not owned; may be null
};

// One stack: oldest entry at the front, newest at the back, at most kMaxEntries.
struct CUndoredoStack {
  static constexpr std::size_t kMaxEntries = 30;

  // Bounded push: at the limit the oldest entry is dropped first (drop_count + 1);
  // change_count + 1. Returns the new entry, which the stack owns.
  json_undoredo_entry& Push(const std::tm& time, const JsonValue& action, JsonAllocator* allocator);
  json_undoredo_entry& Push(const json_undoredo_entry& entry);
  // Releases every entry; change_count + 30 and drop_count + 1, so a cleared stack is
  // always written whole by the change form.
  void Clear();
  // Counts a change without a push (an entry taken off by undo or redo).
  void CountChange(std::int32_t by = 1);

  std::deque<json_undoredo_entry> entries;
  std::int32_t change_count = 0;  // never reset; wraps
  std::int32_t drop_count = 0;    // never reset; wraps
};

// The two stacks of one history and the allocator its entries record.
class CUndoredoStore {
 public:
  CUndoredoStore() = default;
  // A new allocator of its own; the entries copied (they record the other's allocator).
  CUndoredoStore(const CUndoredoStore& other);
  // Entries replaced by assignment, counters copied; this store's allocator is kept.
  CUndoredoStore& operator=(const CUndoredoStore& other);
  // Clears both stacks, then pushes a copy of each of the other's entries, oldest
  // first, with this store's allocator. Nothing when `other` is this store.
  void Assign(const CUndoredoStore& other);

  bool HasUndo() const { return !undo.entries.empty(); }
  bool HasRedo() const { return !redo.entries.empty(); }
  json_undoredo_entry& PushUndo(const std::tm& time, const JsonValue& action);
  json_undoredo_entry& PushRedo(const std::tm& time, const JsonValue& action);
  JsonAllocator* Allocator() { return &document.GetAllocator(); }

  CUndoredoStack undo;
  CUndoredoStack redo;
  JsonDocument document;  // its value stays null; only its allocator is used
};

// What the history needs of its owner, the processing host object.
class IUndoredoOwner {
 public:
  // Writes the processing variables into `target` as the writers do (options 3:
  // selection, no status refresh). The allocator is not used.
  virtual CJsonReport GetJSON(JsonValue& target, JsonAllocator& allocator, JsonOptions options) = 0;
  // Reads the request into the processing variables and applies them; on failure the
  // settings are as they were before the call.
  virtual CJsonReport SetJSON(const JsonValue& request, JsonOptions options,
                              CProcessVars* reference) = 0;

 protected:
  ~IUndoredoOwner() = default;
};

// [any-thread] The key skeleton of a value: for an object, the same members at every
// depth with every value that is not an object replaced by null; null for anything
// else. The result's old content is released first. Returns the result.
JsonValue& JsonKeySkeleton(JsonValue& result, const JsonValue& source);

class Undoredo {
 public:
  // Neither owner nor store is owned or touched here (the store may be constructed
  // after the history). An empty name becomes "_dummy_".
  Undoredo(IUndoredoOwner* owner, std::string name, CUndoredoStore* store);

  // The current values of the members the request names, in the form of an entry's
  // action; null (with the WARN line "Undoredo GetValueForUndo FAILED" when the owner
  // failed) otherwise. The caller owns the result.
  JsonValue GetValueForUndo(const JsonValue& request);
  // Applies and removes the newest undo entry, recording the values it replaces as a
  // redo entry. False, with both stacks unchanged, when the stack is empty or the owner
  // fails to read the current values or to apply the entry. An entry that names no
  // member the owner writes is applied and removed without a redo entry.
  bool Undo();
  // The mirror image of Undo.
  bool Redo();
  // Clears both stacks.
  void Clear();

  const std::string& Name() const { return name_; }

 private:
  bool Apply(CUndoredoStack& from, CUndoredoStack& to, const char* failure);

  IUndoredoOwner* owner_;
  std::string name_;
  CUndoredoStore* store_;
};
