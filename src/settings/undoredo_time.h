// The time stamps of undo and redo entries: their text form, parsing it back, and the
// rule by which two stamps count as equal.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "settings/undoredo.h"

// [any-thread] The text "%Y-%m-%dT%H:%M:%SZ" of a broken-down time as stored (which is
// UTC), e.g. 2024-05-06T07:08:09Z.
std::string FormatEntryTime(const std::tm& time);

struct CDateParse {
  bool failed = false;
  bool eof = false;  // the parse ran into the end of the text
};

// [any-thread] Parses `text` with a strptime-like `format` that knows %Y, %m, %d, %H,
// %M and %S; a blank in the format matches any run of white space, every other
// character itself; what follows the format's end is not looked at. Fields are written
// into `out` as they are read, so a failed parse leaves the fields read before the
// failure. The same result with every C runtime.
CDateParse ParseDate(std::string_view text, const char* format, std::tm& out);

// [any-thread] Two stamps are equal when the C library's local-time conversion
// (mktime) fails for both, or succeeds for both with the same calendar time.
bool EntryTimesEqual(const std::tm& a, const std::tm& b);

// [any-thread] A stamp equal, by that rule, to the all-zero time.
bool IsEntryTimeUnset(const std::tm& time);

// [any-thread] Equal times and equal actions (full JSON equality); allocators ignored.
bool EntriesEqual(const json_undoredo_entry& a, const json_undoredo_entry& b);
