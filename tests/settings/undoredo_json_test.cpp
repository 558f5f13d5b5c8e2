/*
 * Fixes the JSON forms of the undo history at three levels: an entry, a stack of entries and a
 * store holding an undo and a redo stack. The full form lists a stack's entries under "set", and
 * the readers take it back along with an older bare array. The change form compares a stack with a
 * reference copy and writes "pop", "prune" and "push", or falls back to "set" when the change
 * counts are too far apart. Writing changes also brings the reference up to date, so the next call
 * reports only what happened since.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_test_util.h"
#include "settings/undoredo_json.h"
#include "settings/undoredo_time.h"
#include "support/log_capture.h"

namespace {

// Takes calendar numbers and shifts them to what std::tm holds: years from 1900 and months from 0.
// Nothing is normalized, and later cases rely on that when they pass day 0 or second 60.
std::tm Time(int year, int month, int day, int hour, int minute, int second) {
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

// Entry i: stamped 2024-05-06 07:08:i, action {"n": i}.
json_undoredo_entry Entry(int i) {
  JsonValue action(rapidjson::kObjectType);
  JsonAllocator allocator;
  action.AddMember("n", i, allocator);
  // An entry keeps the pointer to its allocator, so this one is static: it has to outlive the
  // entries returned from here, which all share it.
  static JsonAllocator store_allocator;
  return json_undoredo_entry(Time(2024, 5, 6, 7, 8, i), action, &store_allocator);
}

// Gives the expected text of Entry(i). The second is padded and "n" is not, so 9 gives 07:08:09
// but "n":9. i must stay below 60 to be a valid second.
std::string EntryForm(int i) {
  char text[64];
  std::snprintf(text, sizeof text, R"({"time":"2024-05-06T07:08:%02dZ","action":{"n":%d}})", i, i);
  return text;
}

// The last id becomes the newest entry. Each push adds one to change_count, so StackOf({1}) starts
// at 1 and StackOf({1, 2, 3}) at 3; the count checks below build on this.
CUndoredoStack StackOf(std::initializer_list<int> ids) {
  CUndoredoStack stack;
  for (int i : ids) stack.Push(Entry(i));
  return stack;
}

TEST(UndoredoJson, StoreFullForm) {
  CUndoredoStore store;
  store.undo = StackOf({1, 2});
  JsonValue target;
  ASSERT_TRUE(WriteJson(target, store, 0).ok);
  EXPECT_EQ(
      Compact(target),
      R"({"undo":{"vortan_class":{"name":"stack","set":[)" + EntryForm(1) + "," + EntryForm(2) +
          R"(]}},"redo":{"vortan_class":{"name":"stack","set":[]}},"has_undo":true,"has_redo":false})");

  // The selected members keep the order of the pattern, so "has_redo" comes first here although
  // the full form puts it last.
  JsonDocument selected = ParseJson(R"({"has_redo":null,"redo":null})");
  ASSERT_TRUE(WriteJson(selected, store, kJsonSelect).ok);
  EXPECT_EQ(Compact(selected),
            R"({"has_redo":false,"redo":{"vortan_class":{"name":"stack","set":[]}}})");

  JsonValue number(5);
  EXPECT_EQ(WriteJson(number, store, 0).GetText(),
            "Invalid JSON syntax: waiting for an object but has Number (5)");
}

TEST(UndoredoJson, StackMemberIsWrittenWholeOrNotAtAll) {
  const CUndoredoStack stack = StackOf({3});
  JsonDocument partial = ParseJson(R"({"undo":{"x":1}})");
  // A pattern with members inside a stack is an error for this writer. The change writer, given
  // the same pattern further down, reports success and leaves it alone.
  EXPECT_EQ(WriteJson(partial, kJsonSelect, "undo", stack).GetText(),
            "JSON stack can not request only some elements in undo");
  EXPECT_EQ(Compact(partial), R"({"undo":{"x":1}})");
  JsonDocument whole = ParseJson(R"({"undo":null})");
  EXPECT_TRUE(WriteJson(whole, kJsonSelect, "undo", stack).ok);
  EXPECT_EQ(Compact(whole),
            R"({"undo":{"vortan_class":{"name":"stack","set":[)" + EntryForm(3) + "]}}}");
}

TEST(UndoredoJson, EntryForm) {
  // An entry without a time or an action still writes both members, as null, when nothing is
  // selected.
  json_undoredo_entry unset;
  JsonValue target;
  WriteJson(target, unset, 0);
  EXPECT_EQ(Compact(target), R"({"time":null,"action":null})");

  JsonValue formed;
  WriteJson(formed, Entry(9), 0);
  EXPECT_EQ(Compact(formed), EntryForm(9));

  // Selection: a pattern member with a non-null value is removed when the value is null.
  JsonDocument pattern = ParseJson(R"({"time":"x","other":1})");
  // "action" is not in the pattern and so is not added, while "other" is unknown to the writer and
  // stays.
  WriteJson(pattern, unset, kJsonSelect);
  EXPECT_EQ(Compact(pattern), R"({"other":1})");
}

TEST(UndoredoJson, EntryReaderParsesBothTimeFormsAndMergesTheAction) {
  json_undoredo_entry a;
  json_undoredo_entry b;
  JsonAllocator allocator;
  ASSERT_TRUE(ReadJson(ParseJson(R"({"time":"2024-05-06T07:08:09Z"})"), a, 0, &allocator).ok);
  // The older form has a blank instead of the T and no Z. It must give the same time and is
  // written back in the newer form.
  ASSERT_TRUE(ReadJson(ParseJson(R"({"time":"2024-05-06 07:08:09"})"), b, 0, nullptr).ok);
  EXPECT_TRUE(EntryTimesEqual(a.time, b.time));
  EXPECT_EQ(FormatEntryTime(b.time), "2024-05-06T07:08:09Z");
  // The entry takes over whatever allocator the reader is given, including none.
  EXPECT_EQ(a.allocator, &allocator);
  EXPECT_EQ(b.allocator, nullptr);

  json_undoredo_entry merged;
  // Move() turns the temporary document into an lvalue, from which RapidJSON's assignment takes
  // the contents instead of copying them.
  merged.action = ParseJson(R"({"a":1})").Move();
  // With the merge option the members join the action already there, so "a" survives. The same
  // request without it, just below, replaces the action.
  ReadJson(ParseJson(R"({"action":{"b":2}})"), merged, kJsonMergeObjects, nullptr);
  EXPECT_EQ(Compact(merged.action), R"({"a":1,"b":2})");
  ReadJson(ParseJson(R"({"action":{"b":2}})"), merged, 0, nullptr);
  EXPECT_EQ(Compact(merged.action), R"({"b":2})");
}

TEST(UndoredoJson, EntryReaderLogsTimesItCannotParse) {
  // failed and eof tell how parsing ended. A date alone or a missing Z runs out of text and gives
  // eof:1, while month 13 stops it before the end and gives eof:0.
  struct Case {
    const char* time;
    const char* line;
    // Fields parsed before the failure stay in the entry. "2024-05-06T07:08:09" lacks just the Z,
    // so its whole time is kept; month 13 leaves the year alone, with day 0.
    std::tm kept;
  } cases[] = {
      {"yesterday", "Failed to parse date 'yesterday' failed:1 eof:0", std::tm{}},
      {"", "Failed to parse date '' failed:1 eof:1", std::tm{}},
      {"2024-05-06", "Failed to parse date '2024-05-06' failed:1 eof:1", Time(2024, 5, 6, 0, 0, 0)},
      {"2024-05-06T07:08:09", "Failed to parse date '2024-05-06T07:08:09' failed:1 eof:1",
       Time(2024, 5, 6, 7, 8, 9)},
      {"2024-13-06T07:08:09Z", "Failed to parse date '2024-13-06T07:08:09Z' failed:1 eof:0",
       Time(2024, 1, 0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    LogCapture log;
    // A new entry per case starts with a zeroed time, so whatever differs from zero afterwards
    // came from the parser.
    json_undoredo_entry entry;
    JsonValue source(rapidjson::kObjectType);
    JsonAllocator allocator;
    // StringRef stores the pointer without copying the text, which works because c.time is a
    // literal that outlives source.
    source.AddMember("time", JsonValue(rapidjson::StringRef(c.time)), allocator);
    // A time that cannot be parsed is no read failure: it costs a warning in the log and the
    // report stays ok.
    EXPECT_TRUE(ReadJson(source, entry, 0, nullptr).ok) << c.time;
    EXPECT_EQ(log.Texts(), std::vector<std::string>{c.line});
    EXPECT_EQ(log.Count(LL_WARN), 1u);
    EXPECT_EQ(entry.time.tm_year, c.kept.tm_year) << c.time;
    EXPECT_EQ(entry.time.tm_mday, c.kept.tm_mday) << c.time;
    EXPECT_EQ(entry.time.tm_sec, c.kept.tm_sec) << c.time;
  }
}

TEST(UndoredoJson, EntryReaderFailures) {
  json_undoredo_entry entry;
  // A time of the wrong JSON type is an error, unlike an unparsable string. The leading blank
  // belongs to the message.
  EXPECT_EQ(ReadJson(ParseJson(R"({"time":5})"), entry, 0, nullptr).GetText(),
            " JSON is not a String but Number (5) in time");
  EXPECT_EQ(ReadJson(ParseJson("[]"), entry, 0, nullptr).GetText(),
            " JSON is not an object but Array ([])");
  // With kJsonSetAside the bad time is passed over and reading goes on, so the action behind it
  // still arrives.
  CJsonReport set_aside =
      ReadJson(ParseJson(R"({"time":5,"action":1})"), entry, kJsonSetAside, nullptr);
  EXPECT_TRUE(set_aside.ok);
  EXPECT_EQ(entry.action.GetInt(), 1);
  EXPECT_TRUE(ReadJson(ParseJson("null"), entry, 0, nullptr).ok);
}

// Reads the stack member "undo" of `parent_json` into `stack`.
CJsonReport ReadStack(const std::string& parent_json, CUndoredoStack& stack,
                      JsonOptions options = 0) {
  JsonAllocator allocator;
  return ReadJson(ParseJson(parent_json), options, "undo", stack, &allocator);
}

TEST(UndoredoJson, StackReaderFormsAndFailures) {
  {
    LogCapture log;
    CUndoredoStack stack;
    // A bare array without the vortan_class wrapper is accepted, and a verbose log line notes it.
    ASSERT_TRUE(
        ReadStack(R"({"undo":[{"time":"2024-05-06 07:08:09","action":{"x":1}}]})", stack).ok);
    ASSERT_EQ(stack.entries.size(), 1u);
    EXPECT_EQ(Compact(stack.entries[0].action), R"({"x":1})");
    EXPECT_EQ(FormatEntryTime(stack.entries[0].time), "2024-05-06T07:08:09Z");
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"JSON stack build from array (compatibility)"});
    EXPECT_EQ(log.Count(LL_VERB5), 1u);
  }
  // The name is compared with case, so "Stack" is refused. "set" must sit inside vortan_class;
  // beside it, it is not found.
  struct Case {
    const char* parent;
    const char* text;
  } cases[] = {
      {R"({"undo":{"vortan_class":{"name":"Stack","set":[]}}})",
       "JSON stack needs a vortan_class.name=='stack' in undo"},
      {R"({"undo":{"vortan_class":{"set":[]}}})",
       "JSON stack needs a vortan_class.name=='stack' in undo"},
      {R"({"undo":{"vortan_class":{"name":"stack"},"set":[]}})",
       "JSON stack needs a 'set' in undo"},
      {R"({"undo":5})", "JSON stack needs a vortan_class member object in undo"},
      {R"({"undo":{"vortan_class":5}})", "JSON stack needs a vortan_class member object in undo"},
      {"[]", "Invalid JSON syntax: waiting for an object but has Array ([])"},
  };
  for (const Case& c : cases) {
    // The stack starts with one entry so that a clear or a partial read would show. These failures
    // are found before anything is touched, hence one entry and a count of 1 afterwards.
    CUndoredoStack stack = StackOf({1});
    EXPECT_EQ(ReadStack(c.parent, stack).GetText(), c.text) << c.parent;
    EXPECT_EQ(stack.entries.size(), 1u);
    EXPECT_EQ(stack.change_count, 1);
  }
  // Null means no data rather than an empty stack: a null member and a null parent both succeed
  // and keep the entries and the count.
  CUndoredoStack untouched = StackOf({1});
  EXPECT_TRUE(ReadStack(R"({"undo":null})", untouched).ok);
  EXPECT_TRUE(ReadStack("null", untouched).ok);
  EXPECT_EQ(ReadStack("null", untouched, kJsonNullParentFails).GetText(), "");
  EXPECT_EQ(untouched.change_count, 1);
}

TEST(UndoredoJson, StackReaderKeepsTheNewestThirtyAndStopsOrSetsAside) {
  std::string set;
  // 35 entries are five more than a stack holds. Reading them in order pushes out 0 to 4, so 30
  // remain and the front one has "n" equal to 5.
  for (int i = 0; i < 35; ++i) set += (i ? "," : "") + EntryForm(i % 60);
  CUndoredoStack stack;
  ASSERT_TRUE(
      ReadStack(R"({"undo":{"vortan_class":{"name":"stack","set":[)" + set + "]}}}", stack).ok);
  ASSERT_EQ(stack.entries.size(), 30u);
  EXPECT_EQ(stack.entries.front().action["n"].GetInt(), 5);

  // The third element is a number, so reading fails at index 2 with two good entries before it and
  // one after.
  const std::string four = "[" + EntryForm(0) + "," + EntryForm(1) + ",5," + EntryForm(3) + "]";
  // The old entries 7, 8 and 9 are gone after the failure and the two read before it remain. A bad
  // element is thus not rolled back, in contrast to a bad wrapper.
  CUndoredoStack stopped = StackOf({7, 8, 9});
  EXPECT_EQ(ReadStack(R"({"undo":)" + four + "}", stopped).GetText(),
            " JSON is not an object but Number (5) in undo[2]");
  ASSERT_EQ(stopped.entries.size(), 2u);
  EXPECT_EQ(stopped.entries[1].action["n"].GetInt(), 1);

  // Setting aside keeps positions: the bad element becomes a blank entry with null action and
  // unset time, and entry 3 still lands at index 3. Nothing is listed in report.ignored.
  CUndoredoStore store;
  CJsonReport report = ReadJson(ParseJson(R"({"undo":)" + four + "}"), store, kJsonSetAside);
  EXPECT_TRUE(report.ok);
  EXPECT_TRUE(report.ignored.empty());
  ASSERT_EQ(store.undo.entries.size(), 4u);
  EXPECT_TRUE(store.undo.entries[2].action.IsNull());
  EXPECT_TRUE(IsEntryTimeUnset(store.undo.entries[2].time));
  EXPECT_EQ(store.undo.entries[3].allocator, store.Allocator());
  // Reading into a stack clears it first, which counts 30 even when it is empty, and then pushes
  // four entries.
  EXPECT_EQ(store.undo.change_count, 30 + 4);
}

TEST(UndoredoJson, StoreReaderFailures) {
  CUndoredoStore store;
  EXPECT_EQ(ReadJson(ParseJson("5"), store, 0).GetText(), " JSON is not an object but Number (5)");
  // The empty array is a valid "undo", so reading gets as far as "redo" and the error names that
  // one.
  EXPECT_EQ(ReadJson(ParseJson(R"({"undo":[],"redo":7})"), store, 0).GetText(),
            "JSON stack needs a vortan_class member object in redo");
  EXPECT_TRUE(ReadJson(ParseJson(R"({"has_undo":true})"), store, 0).ok);
}

// The change form of "undo" for a reference R and a new stack N.
std::string StackChange(CUndoredoStack& reference, const CUndoredoStack& now,
                        const char* target_json = "null") {
  // The reference is changed by the call. With a null target and nothing to report the result is
  // "{}", not null.
  JsonDocument target = ParseJson(target_json);
  EXPECT_TRUE(WriteJsonChanges(target, 0, "undo", now, reference).ok);
  return Compact(target);
}

// members must begin with its own comma, since it is placed directly behind the name.
std::string ChangeForm(const std::string& members) {
  return R"({"undo":{"vortan_class":{"name":"stack")" + members + "}}}";
}

TEST(UndoredoJson, StackChangeFormsAgainstAReference) {
  CUndoredoStack abc = StackOf({1, 2, 3});
  // Pops are applied before pushes, in the test as in the form. From 1, 2, 3 with one pop and a
  // push of 4 the stack becomes 1, 2, 4, written as "pop":1 and a "push" of entry 4.
  struct Case {
    std::initializer_list<int> pushes_after_abc;  // applied to a copy of the reference
    int pops;
    std::string form;
  } cases[] = {
      {{4}, 0, ChangeForm(R"(,"push":[)" + EntryForm(4) + "]")},
      {{}, 1, ChangeForm(R"(,"pop":1)")},
      {{4}, 1, ChangeForm(R"(,"pop":1,"push":[)" + EntryForm(4) + "]")},
  };
  for (const Case& c : cases) {
    CUndoredoStack reference = abc;
    CUndoredoStack now = abc;
    for (int p = 0; p < c.pops; ++p) {
      // Removing from entries directly does not count as a change, so CountChange has to follow.
      // Without it the counts would no longer match what happened to the stack.
      now.entries.pop_back();
      now.CountChange();
    }
    for (int i : c.pushes_after_abc) now.Push(Entry(i));
    EXPECT_EQ(StackChange(reference, now), c.form);
    EXPECT_EQ(reference.change_count, now.change_count);
    EXPECT_EQ(reference.entries.size(), now.entries.size());
    // The reference now equals the stack: nothing more, and a present member goes.
    EXPECT_EQ(StackChange(reference, now), "{}");
    // When there is nothing to report, a stale "undo" in the target is removed so that it cannot
    // be taken for a change; other members stay.
    EXPECT_EQ(StackChange(reference, now, R"({"undo":1,"x":2})"), R"({"x":2})");
  }
}

TEST(UndoredoJson, StackChangePrunesEntriesDroppedAtTheLimit) {
  CUndoredoStack reference;
  for (int i = 1; i <= 30; ++i) reference.Push(Entry(i));
  CUndoredoStack now = reference;
  // The reference is full with 30 entries, so this push drops the oldest. A receiver has to drop
  // it as well, which "prune":1 tells it.
  now.Push(Entry(31));
  EXPECT_EQ(StackChange(reference, now),
            ChangeForm(R"(,"prune":1,"push":[)" + EntryForm(31) + "]"));
}

TEST(UndoredoJson, StackChangeWritesTheFullFormAfterManyChanges) {
  // 29 and 30 lie on either side of the switch: at a distance of 30 changes the full form replaces
  // the single steps.
  for (int moved : {29, 30}) {
    CUndoredoStack reference = StackOf({1});
    CUndoredoStack now = reference;
    now.Push(Entry(2));
    // Push has already counted one change, so adding moved - 1 puts the stack exactly moved ahead
    // of its reference.
    now.CountChange(moved - 1);
    const std::string form = StackChange(reference, now);
    EXPECT_EQ(form.find("\"set\"") != std::string::npos, moved == 30) << form;
  }
  CUndoredoStack reference = StackOf({1, 2});
  CUndoredoStack behind = reference;
  // A stack whose count is behind its reference cannot be described by steps from it, so the full
  // form is written.
  behind.change_count -= 1;
  EXPECT_NE(StackChange(reference, behind).find("\"set\""), std::string::npos);

  CUndoredoStack cleared = StackOf({1});
  CUndoredoStack cleared_reference = cleared;
  // Clear adds 30 to the count, which alone is enough for the full form, here with an empty set.
  cleared.Clear();
  EXPECT_EQ(StackChange(cleared_reference, cleared),
            R"({"undo":{"vortan_class":{"name":"stack","set":[]}}})");

  // A pattern cannot take the full form: it stays, and the reference follows anyway.
  CUndoredoStack patterned = StackOf({1});
  // The count becomes 41 against 0 in the new reference, well past the limit for single steps.
  patterned.CountChange(40);
  CUndoredoStack patterned_reference;
  JsonDocument target = ParseJson(R"({"undo":{"x":1}})");
  EXPECT_TRUE(WriteJsonChanges(target, kJsonSelect, "undo", patterned, patterned_reference).ok);
  EXPECT_EQ(Compact(target), R"({"undo":{"x":1}})");
  EXPECT_EQ(patterned_reference.entries.size(), 1u);
}

TEST(UndoredoJson, StoreChangeForm) {
  CUndoredoStore now;
  now.undo = StackOf({1});
  // The copy takes over the change counts, so both stacks compare as unchanged.
  CUndoredoStore reference = now;
  JsonValue unchanged;
  EXPECT_TRUE(WriteJsonChanges(unchanged, now, reference, 0).ok);
  EXPECT_TRUE(unchanged.IsNull());
  // The flags have not changed either; kJsonForceFlags writes them all the same, but not the
  // stacks.
  JsonValue forced;
  EXPECT_TRUE(WriteJsonChanges(forced, now, reference, kJsonForceFlags).ok);
  EXPECT_EQ(Compact(forced), R"({"has_undo":true,"has_redo":false})");

  now.undo.Push(Entry(2));
  now.redo.Push(Entry(3));
  // has_undo was already true before the push and is left out. has_redo went from false to true
  // and is written.
  JsonValue changed;
  EXPECT_TRUE(WriteJsonChanges(changed, now, reference, 0).ok);
  EXPECT_EQ(Compact(changed), R"({"undo":{"vortan_class":{"name":"stack","push":[)" + EntryForm(2) +
                                  R"(]}},"redo":{"vortan_class":{"name":"stack","push":[)" +
                                  EntryForm(3) + R"(]}},"has_redo":true})");
}

TEST(UndoredoJson, EntryChangeForm) {
  json_undoredo_entry now = Entry(1);
  json_undoredo_entry reference = Entry(1);
  JsonValue target;
  EXPECT_TRUE(WriteJsonChanges(target, now, reference, 0).ok);
  EXPECT_TRUE(target.IsNull());

  // Actions are compared member by member: "a" is equal and omitted, "b" is written as 3, and the
  // reference's action then matches in full.
  now.action = ParseJson(R"({"a":1,"b":3})").Move();
  reference.action = ParseJson(R"({"a":1,"b":2})").Move();
  EXPECT_TRUE(WriteJsonChanges(target, now, reference, 0).ok);
  EXPECT_EQ(Compact(target), R"({"action":{"b":3}})");
  EXPECT_EQ(Compact(reference.action), R"({"a":1,"b":3})");

  // The action was brought level by the call before, so only the time is left to report.
  now.time.tm_sec = 30;
  JsonValue time_only;
  EXPECT_TRUE(WriteJsonChanges(time_only, now, reference, 0).ok);
  EXPECT_EQ(Compact(time_only), R"({"time":"2024-05-06T07:08:30Z"})");
  EXPECT_EQ(reference.time.tm_sec, 30);

  JsonValue number(5);
  EXPECT_FALSE(WriteJsonChanges(number, now, reference, 0).ok);
}

TEST(UndoredoJson, MakeDifferentEntryAndClear) {
  json_undoredo_entry source = Entry(1);
  // Hour 23 must go down to 22 and hour 0 further below up to 1, so the result differs and stays a
  // valid hour. The action differs in kind: null for an object, an array for null.
  source.time.tm_hour = 23;
  json_undoredo_entry destination;
  MakeDifferentEntry(source, destination);
  EXPECT_EQ(destination.time.tm_hour, 22);
  EXPECT_TRUE(destination.action.IsNull());
  EXPECT_FALSE(EntriesEqual(source, destination));
  source.action.SetNull();
  source.time.tm_hour = 0;
  MakeDifferentEntry(source, destination);
  EXPECT_EQ(destination.time.tm_hour, 1);
  EXPECT_TRUE(destination.action.IsArray());

  CUndoredoStore store;
  store.undo = StackOf({1});
  ClearUndoredoStore(store);
  EXPECT_FALSE(store.HasUndo());
  // One push plus 30 for the clear. The redo stack was empty and still counts 30.
  EXPECT_EQ(store.undo.change_count, 31);
  EXPECT_EQ(store.redo.change_count, 30);
}

TEST(UndoredoJson, TimeRule) {
  EXPECT_TRUE(IsEntryTimeUnset(std::tm{}));
  EXPECT_FALSE(IsEntryTimeUnset(Time(1970, 1, 2, 0, 0, 0)));
  // Second 60 of 07:08 is the same moment as 07:09:00, so times are compared as moments and not
  // field by field.
  EXPECT_TRUE(EntryTimesEqual(Time(2024, 5, 6, 7, 8, 60), Time(2024, 5, 6, 7, 9, 0)));
  EXPECT_FALSE(EntryTimesEqual(Time(2024, 5, 6, 7, 8, 9), Time(2024, 5, 6, 7, 8, 10)));
}

}  // namespace
