/*
 * Exercises the undo history in memory: the bounded stack with its counters, the entries with
 * their allocators, the store of two stacks, and Undoredo, which works on them through an owner.
 * Undo takes the newest entry, asks the owner for the current values of the members it names,
 * applies the entry and puts the recorded values on the redo stack; Redo does the reverse. The
 * fake clock supplies the stamp of recorded entries. UndoOwnerDouble can refuse to give values and
 * counts its calls, which shows when the owner was involved.
 */
#include <gtest/gtest.h>

#include <string>

#include "json_test_util.h"
#include "settings/undoredo.h"
#include "support/fake_wall_clock.h"
#include "support/log_capture.h"
#include "undo_owner_double.h"

namespace {

// Every stamp is on 6 May 2024, so the hour alone identifies an entry.
std::tm Stamp(int hour) {
  std::tm time{};
  time.tm_year = 124;
  time.tm_mon = 4;
  time.tm_mday = 6;
  time.tm_hour = hour;
  return time;
}

TEST(UndoredoStack, PushKeepsTheNewestThirtyAndCounts) {
  CUndoredoStack stack;
  // The 31st push exceeds the limit of 30 and drops entry 0, so the entries run from 1 to 30. All
  // 31 pushes count as changes and the single loss as one drop.
  for (int i = 0; i < 31; ++i) stack.Push(Stamp(0), JsonValue(i), nullptr);
  ASSERT_EQ(stack.entries.size(), 30u);
  EXPECT_EQ(stack.entries.front().action.GetInt(), 1);
  EXPECT_EQ(stack.entries.back().action.GetInt(), 30);
  EXPECT_EQ(stack.change_count, 31);
  EXPECT_EQ(stack.drop_count, 1);

  stack.Clear();
  EXPECT_TRUE(stack.entries.empty());
  // 31 pushes plus 30 for the clear. That step does not depend on the number of entries, as the
  // empty stack below shows, and equals the distance at which the change writer turns to the full
  // form.
  EXPECT_EQ(stack.change_count, 61);
  EXPECT_EQ(stack.drop_count, 2);
  CUndoredoStack empty;
  empty.Clear();
  EXPECT_EQ(empty.change_count, 30);
  EXPECT_EQ(empty.drop_count, 1);
}

TEST(UndoredoEntry, CopiesTakeAnAllocatorOrDropTheAction) {
  JsonAllocator store_allocator;
  json_undoredo_entry with(Stamp(1), ParseJson(R"({"a":1})"), &store_allocator);
  json_undoredo_entry without(Stamp(2), ParseJson(R"({"b":2})"), nullptr);
  LogCapture log;

  // A newly constructed copy takes the allocator of its source, so its action can be copied too.
  json_undoredo_entry copy(with);
  EXPECT_EQ(copy.allocator, &store_allocator);
  EXPECT_EQ(Compact(copy.action), R"({"a":1})");
  EXPECT_EQ(copy.time.tm_hour, 1);

  json_undoredo_entry target;
  // Neither side has an allocator, so there is nothing to copy the action with. The time is still
  // taken over and the loss is logged as an error.
  target = without;
  EXPECT_TRUE(target.action.IsNull());
  EXPECT_EQ(target.time.tm_hour, 2);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{
                             "Copying json_undoredo_entry without allocator, action dropped"});
  EXPECT_EQ(log.Count(LL_ERROR), 1u);

  // An entry that has an allocator keeps it and copies any action.
  json_undoredo_entry keeper(Stamp(3), JsonValue(), &store_allocator);
  JsonAllocator other;
  json_undoredo_entry foreign(Stamp(4), JsonValue(5), &other);
  keeper = foreign;
  EXPECT_EQ(keeper.allocator, &store_allocator);
  EXPECT_EQ(keeper.action.GetInt(), 5);

  log.Clear();
  json_undoredo_entry null_action(Stamp(5), JsonValue(), nullptr);
  json_undoredo_entry blank;
  // A null action needs no allocator and nothing is lost, so no error is logged.
  blank = null_action;
  EXPECT_TRUE(log.Lines().empty());
}

TEST(UndoredoStore, CopiesAndAssign) {
  CUndoredoStore store;
  store.PushUndo(Stamp(1), JsonValue(1));
  store.PushUndo(Stamp(2), JsonValue(2));
  store.PushRedo(Stamp(3), JsonValue(3));
  EXPECT_TRUE(store.HasUndo());
  EXPECT_TRUE(store.HasRedo());
  EXPECT_EQ(store.undo.entries[0].allocator, store.Allocator());

  // The entries of a copy-constructed store still point to the allocator of the store they came
  // from.
  CUndoredoStore copy(store);
  EXPECT_EQ(copy.undo.entries.size(), 2u);
  EXPECT_EQ(copy.undo.entries[0].allocator, store.Allocator());
  EXPECT_EQ(copy.undo.change_count, 2);

  CUndoredoStore assigned;
  // The entry put in beforehand matters: an entry that is already there keeps its own allocator
  // when assigned to.
  assigned.PushUndo(Stamp(9), JsonValue(9));
  assigned = store;
  EXPECT_EQ(assigned.undo.entries.size(), 2u);
  EXPECT_EQ(assigned.undo.entries[0].allocator, assigned.Allocator());  // kept its own
  EXPECT_EQ(assigned.redo.entries[0].action.GetInt(), 3);

  CUndoredoStore target;
  target.PushRedo(Stamp(0), JsonValue(0));
  // Assigning a store to itself must return before the clear, or the entries would be lost; the
  // count stays at 1.
  target.Assign(target);
  EXPECT_EQ(target.redo.change_count, 1);
  // Assign clears and pushes instead of copying the counters, so they only grow: undo ends at 0 +
  // 30 + 2 and redo at 1 + 30 + 1. The checked redo entry uses the target's allocator.
  target.Assign(store);
  EXPECT_EQ(target.undo.entries.size(), 2u);
  EXPECT_EQ(target.undo.change_count, 30 + 2);
  EXPECT_EQ(target.undo.drop_count, 1);
  EXPECT_EQ(target.redo.change_count, 1 + 30 + 1);
  EXPECT_EQ(target.redo.entries[0].action.GetInt(), 3);
  EXPECT_EQ(target.redo.entries[0].allocator, target.Allocator());
}

TEST(Undoredo, KeySkeletonKeepsObjectsAndNullsEverythingElse) {
  // Starts as a number to show that the old content is replaced. An array counts as a plain value
  // and becomes null, even at the root.
  JsonValue result(3);
  EXPECT_EQ(Compact(JsonKeySkeleton(result, ParseJson(R"({"a":{"b":1,"c":[1]},"d":"x","e":{}})"))),
            R"({"a":{"b":null,"c":null},"d":null,"e":{}})");
  EXPECT_TRUE(JsonKeySkeleton(result, ParseJson("[1]")).IsNull());
}

TEST(Undoredo, EmptyNameBecomesDummy) {
  UndoOwnerDouble owner;
  CUndoredoStore store;
  EXPECT_EQ(Undoredo(&owner, "", &store).Name(), "_dummy_");
  EXPECT_EQ(Undoredo(&owner, "dummy", &store).Name(), "dummy");
}

TEST(Undoredo, GetValueForUndoReadsTheNamedMembers) {
  UndoOwnerDouble owner;
  // 12 is neither the requested 10 nor the default 64, so the result can only be the owner's
  // current value.
  owner.vars.settings.recovery.redundancy_delay = 12;
  CUndoredoStore store;
  Undoredo history(&owner, "dummy", &store);
  // The names in a request count, not its values. A name the owner does not write stays as null,
  // and a request that is no object yields null without a log line.
  struct Case {
    const char* request;
    const char* value;
  } cases[] = {
      {R"({"settings":{"recovery":{"redundancy_delay":10}}})",
       R"({"settings":{"recovery":{"redundancy_delay":12}}})"},
      {R"({"settings":{"quality":null}})",
       R"j({"settings":{"quality":{"bitrate":"320 kbit/s (standard)","version":"Version 4","rtp":false}}})j"},
      {R"({"settings":{"quality":{"unknown":1}}})", R"({"settings":{"quality":{"unknown":null}}})"},
      {"[1]", "null"},
      {"5", "null"},
  };
  LogCapture log;
  for (const Case& c : cases)
    EXPECT_EQ(Compact(history.GetValueForUndo(ParseJson(c.request))), c.value) << c.request;
  EXPECT_TRUE(log.Lines().empty());

  owner.fail_get = true;
  EXPECT_TRUE(history.GetValueForUndo(ParseJson(R"({"settings":null})")).IsNull());
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"Undoredo GetValueForUndo FAILED"});
}

class UndoredoWithOwner : public ::testing::Test {
 protected:
  UndoOwnerDouble owner;
  CUndoredoStore store;
  // Holds pointers to owner and store, so it is declared after them and destroyed before them.
  Undoredo history{&owner, "dummy", &store};
  // Counts microseconds; the extra 123 must not show in an entry, whose time ends at whole
  // seconds.
  FakeWallClock clock{1714979289'000123};  // 2024-05-06T07:08:09Z
};

TEST_F(UndoredoWithOwner, EmptyStacksDoNothing) {
  EXPECT_FALSE(history.Undo());
  EXPECT_FALSE(history.Redo());
  // With an empty stack the owner is not even asked.
  EXPECT_EQ(owner.get_calls + owner.set_calls, 0);
  EXPECT_EQ(store.undo.change_count + store.redo.change_count, 0);
}

TEST_F(UndoredoWithOwner, UndoAndRedoSwapValuesThroughTheOwner) {
  store.PushUndo(Stamp(1), ParseJson(R"({"settings":{"recovery":{"redundancy_delay":10}}})"));
  // The current value 64 is recorded before 10 is applied; the other way round the redo entry
  // would hold 10.
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(owner.vars.settings.recovery.redundancy_delay, 10);
  EXPECT_TRUE(store.undo.entries.empty());
  // One change for the push and one for the removal.
  EXPECT_EQ(store.undo.change_count, 2);
  ASSERT_EQ(store.redo.entries.size(), 1u);
  // Refers into the redo stack, so it must not be used after Redo has removed the entry.
  const json_undoredo_entry& redo = store.redo.entries.back();
  EXPECT_EQ(Compact(redo.action), R"({"settings":{"recovery":{"redundancy_delay":64}}})");
  EXPECT_EQ(redo.allocator, store.Allocator());
  EXPECT_EQ(redo.time.tm_year, 124);
  EXPECT_EQ(redo.time.tm_mon, 4);
  EXPECT_EQ(redo.time.tm_mday, 6);
  // The redo entry is stamped with the clock's UTC time, not with hour 1 of the entry that was
  // undone.
  EXPECT_EQ(redo.time.tm_hour, 7);
  EXPECT_EQ(redo.time.tm_min, 8);
  EXPECT_EQ(redo.time.tm_sec, 9);

  ASSERT_TRUE(history.Redo());
  EXPECT_EQ(owner.vars.settings.recovery.redundancy_delay, 64);
  EXPECT_TRUE(store.redo.entries.empty());
  ASSERT_EQ(store.undo.entries.size(), 1u);
  EXPECT_EQ(Compact(store.undo.entries.back().action),
            R"({"settings":{"recovery":{"redundancy_delay":10}}})");

  history.Clear();
  EXPECT_FALSE(store.HasUndo());
  // Entries taken off by Undo and Redo are not drops; only the clear adds one.
  EXPECT_EQ(store.undo.drop_count, 1);
  EXPECT_EQ(store.redo.drop_count, 1);
}

TEST_F(UndoredoWithOwner, NullActionRecordsTheWholeDocument) {
  store.PushUndo(Stamp(1), JsonValue());
  ASSERT_TRUE(history.Undo());
  ASSERT_EQ(store.redo.entries.size(), 1u);
  JsonValue whole;
  // Written after the undo, so the match also depends on a null action leaving the variables as
  // they were.
  WriteJson(whole, owner.vars, 3);
  EXPECT_EQ(Compact(store.redo.entries.back().action), Compact(whole));
}

// An entry that names no member the owner writes has no current values to record: it
// is applied and removed, and does not block the entries below it.
TEST_F(UndoredoWithOwner, EntryNamingNothingIsConsumedWithoutARedoEntry) {
  store.PushUndo(Stamp(1), ParseJson(R"({"settings":{"recovery":{"redundancy_delay":10}}})"));
  store.PushUndo(Stamp(2), ParseJson(R"({"settings":{}})"));
  LogCapture log;
  ASSERT_TRUE(history.Undo());
  // The owner is still called once to apply the entry, although there was nothing to record.
  EXPECT_EQ(owner.set_calls, 1);
  EXPECT_EQ(store.undo.entries.size(), 1u);
  EXPECT_TRUE(store.redo.entries.empty());
  EXPECT_EQ(store.redo.change_count, 0);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"undo: failed to get redo value"});

  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(owner.vars.settings.recovery.redundancy_delay, 10);
  EXPECT_EQ(store.redo.entries.size(), 1u);
}

TEST_F(UndoredoWithOwner, FailingOwnerLeavesBothStacksAsTheyWere) {
  struct Case {
    // The first action fails before it is applied, when the values are fetched, and is logged. The
    // other two are refused on being applied, so that log line must be absent.
    const char* action;
    bool fail_get;
    const char* log;
  } cases[] = {
      {R"({"settings":{"recovery":{"redundancy_delay":10}}})", true,
       "undo: failed to get redo value"},
      {R"({"settings":{"recovery":{"redundancy_overhead":1,"redundancy_delay":999}}})", false,
       nullptr},
      {"5", false, nullptr},
  };
  for (const Case& c : cases) {
    // The store is new for each case but the owner is shared, so its variables have to be back at
    // their defaults before the next one.
    CUndoredoStore fresh;
    Undoredo undo(&owner, "dummy", &fresh);
    fresh.PushUndo(Stamp(1), ParseJson(c.action));
    // An entry on the other stack shows that a failed undo neither clears the redo history nor
    // adds to it.
    fresh.PushRedo(Stamp(2), ParseJson(R"({"settings":{"quality":{"rtp":true}}})"));
    owner.fail_get = c.fail_get;
    LogCapture log;
    EXPECT_FALSE(undo.Undo()) << c.action;
    EXPECT_EQ(fresh.undo.entries.size(), 1u);
    EXPECT_EQ(fresh.redo.entries.size(), 1u);
    EXPECT_EQ(fresh.undo.change_count, 1);
    EXPECT_EQ(fresh.redo.change_count, 1);
    // The double restores its variables when a request fails, so a redundancy_overhead read before
    // the refused delay must not remain.
    EXPECT_EQ(owner.vars, CProcessVars()) << c.action;
    EXPECT_EQ(log.Contains("undo: failed to get redo value"), c.log != nullptr) << c.action;
  }
  // The same refusal in the other direction: the message names the undo value, and the redo entry
  // stays for another try.
  owner.fail_get = true;
  CUndoredoStore redo_store;
  Undoredo redo(&owner, "dummy", &redo_store);
  redo_store.PushRedo(Stamp(1), ParseJson(R"({"settings":null})"));
  LogCapture log;
  EXPECT_FALSE(redo.Redo());
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"redo: failed to get undo value"});
  EXPECT_EQ(redo_store.redo.entries.size(), 1u);
}

}  // namespace
