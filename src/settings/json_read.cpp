// Member readers and the text value reader.
#include "settings/json_read.h"

#include <regex>

#include "settings/json_number.h"
#include "settings/json_read_steps.h"

using jsonsteps::ReadMember;

namespace {

CJsonReport NotA(const char* type, const JsonValue& value) {
  // The message carries the whole refused value as JSON text, so a large array or object given for
  // a scalar makes an equally large message.
  return CJsonReport::Failure(" JSON is not a ", type, " but ", JsonToText(value));
}

// The pattern must cover the whole text: "[0-9]+" takes "12" but refuses "12a". The expression is
// compiled anew on every call.
bool MatchesRule(const std::string& text, const CStringRule& rule) {
  if (rule.pattern.empty()) return false;
  try {
    return std::regex_match(text, std::regex(rule.pattern, std::regex::ECMAScript));
  } catch (const std::regex_error&) {
    // A malformed pattern counts as no match, so the value is rejected and no exception reaches
    // the reader's caller.
    return false;
  }
}

}  // namespace

CJsonReport ReadJsonStringValue(const JsonValue& value, std::string& field,
                                const CStringRule& rule) {
  if (!value.IsString()) return NotA("String", value);
  std::string_view text(value.GetString(), value.GetStringLength());
  // Without a NUL, find gives npos and substr keeps the whole text; "ab\0cd" becomes "ab".
  text = text.substr(0, text.find('\0'));
  if (rule.enabled) {
    // Matching works on a copy, so a refused text never reaches the field.
    std::string candidate(text);
    if (!MatchesRule(candidate, rule))
      return CJsonReport::Failure("JSON value `", candidate, "`: Illegal string content");
    field = std::move(candidate);
    return CJsonReport();
  }
  field.assign(text);
  return CJsonReport();
}

CJsonReport ReadJson(const JsonValue& parent, JsonOptions options, const char* key, bool& field) {
  return ReadMember(parent, options, key, [&](const JsonValue& value) {
    if (!value.IsBool()) return NotA("Bool", value);
    field = value.GetBool();
    return CJsonReport();
  });
}

CJsonReport ReadJson(const JsonValue& parent, JsonOptions options, const char* key,
                     std::int32_t& field, const CIntScale& scale) {
  return ReadMember(parent, options, key, [&](const JsonValue& value) {
    // IsInt goes by how the number is stored: 3.0 is a double and is refused, and an integer
    // beyond 32 bits fails here, not at the range check.
    if (!value.IsInt()) return NotA("Int", value);
    const int number = value.GetInt();
    if (number < scale.min || number > scale.max)
      return CJsonReport::Failure("JSON value ", number, ": out of range[", scale.min, ",",
                                  scale.max, "]");
    field = number;
    return CJsonReport();
  });
}

CJsonReport ReadJson(const JsonValue& parent, JsonOptions options, const char* key, double& field,
                     const CDoubleScale& scale) {
  return ReadMember(parent, options, key, [&](const JsonValue& value) {
    if (!value.IsNumber()) return NotA("Number", value);
    const double number = RoundToScale(value.GetDouble(), scale);
    // With factor 10, one digit and a maximum of 10, 10.04 rounds to 10.0 and passes, while 10.06
    // becomes 10.1 and fails. The negated form also refuses a NaN, for which both comparisons are
    // false.
    if (!(scale.min <= number && number <= scale.max))
      return CJsonReport::Failure("JSON value ", number, ": out of range [", scale.min, ",",
                                  scale.max, "]");
    field = number;
    return CJsonReport();
  });
}

CJsonReport ReadJson(const JsonValue& parent, JsonOptions options, const char* key,
                     std::string& field) {
  return ReadMember(parent, options, key, [&](const JsonValue& value) {
    return ReadJsonStringValue(value, field, CStringRule());
  });
}

CJsonReport ReadJson(const JsonValue& parent, JsonOptions options, const char* key,
                     std::string& field, std::size_t max_bytes) {
  return ReadMember(parent, options, key, [&](const JsonValue& value) {
    // Read into a local first: ReadJsonStringValue writes its target at once, before the length is
    // known.
    std::string text;
    CJsonReport report = ReadJsonStringValue(value, text, CStringRule());
    if (!report.ok) return report;
    // Exactly max_bytes bytes still pass.
    if (text.size() > max_bytes)
      return CJsonReport::Failure("JSON text of ", text.size(), " bytes: longer than the limit of ",
                                  max_bytes, " bytes");
    field = std::move(text);
    return CJsonReport();
  });
}

CJsonReport ReadJson(const JsonValue& parent, JsonOptions options, const char* key,
                     std::int32_t& field, const CEnumTable& table) {
  return ReadMember(parent, options, key, [&](const JsonValue& value) {
    std::string text;
    CJsonReport report = ReadJsonStringValue(value, text, CStringRule());
    if (!report.ok) return report;
    // An empty string is not null, so it gets here and is looked up like any other text.
    return EnumFromText(table, text, field);
  });
}
