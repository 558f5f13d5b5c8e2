// The JSON form of the undo and redo history: store, stack and entry, each with
// WriteJson, ReadJson and WriteJsonChanges in the shapes of the settings forms.
//
//   store:  {"undo": stack, "redo": stack, "has_undo": bool, "has_redo": bool}
//   stack:  {"vortan_class": {"name": "stack", "set": [entry, ...]}}   (oldest first)
//           a bare array of entries is read as well (compatibility form)
//   change: {"vortan_class": {"name": "stack", "prune": n, "pop": n, "push": [entry, ...]}}
//           drop "prune" entries at the old end of the reference, then "pop" at the new
//           end, then append "push"; each member only when it applies
//   entry:  {"time": "2024-05-06T07:08:09Z" or null when unset, "action": value}
//           "time" is also read in the form "2024-05-06 07:08:09"
//
// A stack is written whole or not at all: a selection pattern other than null fails
// with "JSON stack can not request only some elements". The change form of a stack
// is chosen by its counters: equal counters write nothing, a change count that moved
// by more than 29 (every clear does) writes the full form.
//
// [control-thread] No lock and no state; the caller serialises access to the store.
#pragma once

#include "settings/json_options.h"
#include "settings/json_report.h"
#include "settings/json_types.h"
#include "settings/undoredo.h"

// Store.
CJsonReport WriteJson(JsonValue& target, const CUndoredoStore& store, JsonOptions options);
// kJsonForceFlags writes "has_undo" and "has_redo" as changed.
CJsonReport WriteJsonChanges(JsonValue& target, const CUndoredoStore& now,
                             CUndoredoStore& reference, JsonOptions options);
// Reads "undo" and "redo"; entries record the store's allocator.
CJsonReport ReadJson(const JsonValue& source, CUndoredoStore& store, JsonOptions options);

// Stack as a member of `parent`, and as a value (the target must be null).
CJsonReport WriteJson(JsonValue& parent, JsonOptions options, const char* key,
                      const CUndoredoStack& stack);
CJsonReport WriteJson(JsonValue& target, const CUndoredoStack& stack, JsonOptions options);
// Replaces the stack's entries (a clear, then bounded pushes) with those read; the
// entries record `allocator`.
CJsonReport ReadJson(const JsonValue& parent, JsonOptions options, const char* key,
                     CUndoredoStack& stack, JsonAllocator* allocator);
// Writes how the stack moved since `reference` and brings the reference up to date.
CJsonReport WriteJsonChanges(JsonValue& parent, JsonOptions options, const char* key,
                             const CUndoredoStack& now, CUndoredoStack& reference);

// Entry. The reader merges the action with kJsonMergeObjects; an unreadable time is
// logged ("Failed to parse date '...' failed:1 eof:0|1") and is no failure.
CJsonReport WriteJson(JsonValue& target, const json_undoredo_entry& entry, JsonOptions options);
CJsonReport ReadJson(const JsonValue& source, json_undoredo_entry& entry, JsonOptions options,
                     JsonAllocator* allocator);
CJsonReport WriteJsonChanges(JsonValue& target, const json_undoredo_entry& now,
                             json_undoredo_entry& reference, JsonOptions options);

// Makes `destination` differ from `source` in its action and, where the time rule can
// tell, in its time (the lowest bit of the hour inverted). The allocator is kept.
void MakeDifferentEntry(const json_undoredo_entry& source, json_undoredo_entry& destination);
// Clears both stacks of the store.
void ClearUndoredoStore(CUndoredoStore& store);
