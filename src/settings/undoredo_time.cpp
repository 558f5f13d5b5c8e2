/*
 * Turns broken-down times into text, reads them back and compares them. ParseDate walks the format
 * and the text side by side, taking the digit count, range and offset of each conversion from the
 * constant table kFields. Both EntriesEqual and IsEntryTimeUnset rest on EntryTimesEqual, so the
 * mktime rule there decides what counts as the same stamp throughout.
 */
#include "settings/undoredo_time.h"

#include <cstdio>

#include "settings/json_merge.h"

std::string FormatEntryTime(const std::tm& time) {
  // Six ints of at most 11 characters each, six separators and the NUL make 73 bytes, so even odd
  // field values are not cut off.
  char text[100];
  // The fields are printed as stored, without normalising. tm_year counts from 1900 and tm_mon
  // from 0, so 124 and 4 come out as 2024-05.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", time.tm_year + 1900,
                time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
  return text;
}

namespace {

// One conversion of ParseDate. min and max bound the number as written in the text, before offset
// is taken off: month 12 passes the check and is stored as 11.
struct Field {
  char conversion;
  int max_digits;
  int min;
  int max;
  int offset;  // subtracted from the number read
  int std::tm::*member;
};

// The day limit is 31 for each month, so the table alone does not reject 02-31. Second 60 leaves
// room for a leap second.
constexpr Field kFields[] = {
    {'Y', 4, 0, 9999, 1900, &std::tm::tm_year}, {'m', 2, 1, 12, 1, &std::tm::tm_mon},
    {'d', 2, 1, 31, 0, &std::tm::tm_mday},      {'H', 2, 0, 23, 0, &std::tm::tm_hour},
    {'M', 2, 0, 59, 0, &std::tm::tm_min},       {'S', 2, 0, 60, 0, &std::tm::tm_sec},
};

// A fixed set instead of std::isspace, so the C locale has no say in what a blank matches.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

CDateParse ParseDate(std::string_view text, const char* format, std::tm& out) {
  std::size_t pos = 0;
  // eof is judged from where the parse stands at the failure: "2024-" against "%Y-%m" fails with
  // eof true, "2024/05" with eof false.
  auto fail = [&]() { return CDateParse{true, pos >= text.size()}; };
  for (const char* f = format; *f; ++f) {
    // A '%' that ends the format has no conversion after it and is matched as a plain character. A
    // conversion that kFields lacks, "%%" included, fails the parse.
    if (*f == '%' && f[1]) {
      const char conversion = *++f;
      const Field* field = nullptr;
      for (const Field& candidate : kFields)
        if (candidate.conversion == conversion) field = &candidate;
      if (!field) return fail();
      int value = 0;
      int digits = 0;
      // The digit limit keeps value at 9999 or less and separates fields that touch: "%Y%m%d"
      // splits 20240506 into 2024, 05 and 06. Fewer digits are accepted, so "7" is a valid hour.
      while (digits < field->max_digits && pos < text.size() && text[pos] >= '0' &&
             text[pos] <= '9') {
        value = value * 10 + (text[pos++] - '0');
        ++digits;
      }
      // Checked before the store, so an out-of-range number never reaches `out`.
      if (digits == 0 || value < field->min || value > field->max) return fail();
      out.*(field->member) = value - field->offset;
    } else if (IsSpace(*f)) {
      while (pos < text.size() && IsSpace(text[pos])) ++pos;
    } else {
      if (pos >= text.size() || text[pos] != *f) return fail();
      ++pos;
    }
  }
  // Success does not mean that the text is used up: a caller that wants no trailing characters
  // must also look at eof.
  return CDateParse{false, pos >= text.size()};
}

// mktime normalises the struct it is given, hence the copies. Stamps with different fields can
// therefore be equal: January 32 and February 1 of one year give the same time.
bool EntryTimesEqual(const std::tm& a, const std::tm& b) {
  std::tm a_copy = a;
  std::tm b_copy = b;
  const std::time_t a_time = std::mktime(&a_copy);
  const std::time_t b_time = std::mktime(&b_copy);
  const bool a_failed = a_time == static_cast<std::time_t>(-1);
  const bool b_failed = b_time == static_cast<std::time_t>(-1);
  if (a_failed || b_failed) return a_failed && b_failed;
  return std::difftime(a_time, b_time) == 0;
}

// The all-zero time goes through mktime as well. Where the C library cannot convert it, each stamp
// that it cannot convert either counts as unset.
bool IsEntryTimeUnset(const std::tm& time) { return EntryTimesEqual(time, std::tm{}); }

// The times come first, so the walk through the JSON actions is skipped when they differ.
bool EntriesEqual(const json_undoredo_entry& a, const json_undoredo_entry& b) {
  return EntryTimesEqual(a.time, b.time) && JsonEqual(a.action, b.action);
}
