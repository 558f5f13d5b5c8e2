/*
 * Turns JSON values into text through one shared writer setup and checks the strings of a value
 * for valid UTF-8. WriteJsonText is the common path: JsonToText frames its output with a type
 * name, and JsonQuote first wraps raw text in a string value so that the writer does the escaping.
 * The UTF-8 check stands apart and walks the value without writing anything.
 */
#include "settings/json_text.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "text/utf8.h"

namespace {

// RapidJSON cuts further decimals off instead of rounding them, so rounding has to happen before a
// value gets here.
constexpr int kMaxDecimalPlaces = 13;

using Buffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<>, JsonAllocator>;
using CompactWriter =
    rapidjson::Writer<Buffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator>;
using PrettyWriter =
    rapidjson::PrettyWriter<Buffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator>;

const char* TypeName(const JsonValue& value) {
  switch (value.GetType()) {
    case rapidjson::kNullType:
      return "Null";
    case rapidjson::kFalseType:
      return "False";
    case rapidjson::kTrueType:
      return "True";
    case rapidjson::kObjectType:
      return "Object";
    case rapidjson::kArrayType:
      return "Array";
    case rapidjson::kStringType:
      return "String";
    case rapidjson::kNumberType:
      return "Number";
  }
  return "";
}

}  // namespace

bool WriteJsonText(const JsonValue& value, std::string& out, JsonTextStyle style) {
  Buffer buffer;
  bool written;
  if (style == JsonTextStyle::Pretty) {
    PrettyWriter writer(buffer);
    writer.SetIndent(' ', 4);
    writer.SetMaxDecimalPlaces(kMaxDecimalPlaces);
    written = value.Accept(writer);
  } else {
    CompactWriter writer(buffer);
    writer.SetMaxDecimalPlaces(kMaxDecimalPlaces);
    written = value.Accept(writer);
  }
  out.append(buffer.GetString(), buffer.GetSize());
  return written;
}

std::string JsonToText(const JsonValue& value) {
  std::string text = TypeName(value);
  text += " (";
  // The result is ignored: a NaN gives "Number ()", because the writer refuses it before the first
  // digit.
  WriteJsonText(value, text);
  text += ')';
  return text;
}

std::string JsonQuote(std::string_view text) {
  // Without a NUL, find returns npos, the largest size_t, and min picks the whole size; "ab\0c"
  // gives min(2, 4) = 2.
  const std::size_t length = std::min(text.find('\0'), text.size());
  JsonAllocator allocator;
  JsonValue value(text.data(), static_cast<rapidjson::SizeType>(length), allocator);
  std::string quoted;
  if (!WriteJsonText(value, quoted)) return std::string(text.substr(0, length));
  return quoted;
}

bool JsonTextsAreValidUtf8(const JsonValue& value) {
  auto valid = [](const JsonValue& text) {
    return IsValidUtf8(std::string_view(text.GetString(), text.GetStringLength()));
  };
  // A stack instead of recursion: the value may nest as deep as the parser allows.
  std::vector<const JsonValue*> pending{&value};
  while (!pending.empty()) {
    const JsonValue& next = *pending.back();
    pending.pop_back();
    if (next.IsString()) {
      if (!valid(next)) return false;
    } else if (next.IsArray()) {
      for (const JsonValue& element : next.GetArray()) pending.push_back(&element);
    } else if (next.IsObject()) {
      // Names are strings and are checked at once; values wait on the stack because they may be
      // containers. The stack holds pointers into the value, which must not change meanwhile.
      for (auto member = next.MemberBegin(); member != next.MemberEnd(); ++member) {
        if (!valid(member->name)) return false;
        pending.push_back(&member->value);
      }
    }
  }
  return true;
}
