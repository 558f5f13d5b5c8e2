/*
 * Turns free text into integers and flags: ParseFlagText tries the whole-number reading first,
 * then the word reading, and takes true when neither applies.
 */
#include "text/flag_text.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

std::optional<long long> ParseWholeInteger(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtoll reports overflow through errno; putting the old value back hides that from the caller.
  const int saved_errno = errno;
  const long long value = std::strtoll(begin, &end, 0);
  errno = saved_errno;
  // "0x10" gives 16, but "12 " gives none, because the trailing space stops the parse before the
  // NUL.
  if (end == begin || *end != '\0') return std::nullopt;
  return value;
}

std::optional<bool> ParseFlagWord(const std::string& text) {
  std::string lower;
  lower.reserve(text.size());
  for (char c : text)
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (lower == "true" || lower == "yes" || lower == "y") return true;
  if (lower == "false" || lower == "no" || lower == "n") return false;
  return std::nullopt;
}

bool ParseFlagText(const std::string& text) {
  if (text.empty()) return true;
  if (std::optional<long long> number = ParseWholeInteger(text)) return *number > 0;
  return ParseFlagWord(text).value_or(true);
}
