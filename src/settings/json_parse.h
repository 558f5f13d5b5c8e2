// ParseJson: the one reader of JSON texts from outside the plug-in.
//
// Requests of the command protocol, the state file and the texts of the host's preset
// manager all come through here, so they all obey the same rules: strict JSON (no
// comments, no trailing commas, no NaN), valid UTF-8 with a leading byte-order mark
// skipped (the three bytes EF BB BF together; a text that begins with only part of one
// is refused like any other that begins with a byte no value can start with), only
// whitespace after the root value (a NUL byte ends the text), and arrays and objects
// nested at most kMaxJsonDepth levels. The parse keeps its own state on the heap rather
// than on the stack and stops at the first level too deep, so a document it gives can
// be walked recursively on any thread.
//
// [any-thread] Keeps no state. The document is the caller's; on failure it keeps the
// value it had.
#pragma once

#include <cstddef>
#include <istream>
#include <string_view>

// Also RapidJSON's ParseErrorCode, through its reader.
#include "settings/json_types.h"

enum class JsonParseFailure {
  kNone,
  kSyntax,    // not JSON: `code` is the parser's error
  kTooDeep,   // nested deeper than kMaxJsonDepth; `code` is kParseErrorTermination
  kBadText,   // a string decodes to bytes that are not UTF-8 (a lone surrogate escape);
              // `code` is kParseErrorStringUnicodeSurrogateInvalid, `offset` 0
};

struct JsonParseResult {
  JsonParseFailure failure = JsonParseFailure::kNone;
  rapidjson::ParseErrorCode code = rapidjson::kParseErrorNone;
  // Where the parse failed: bytes from the start of the text (a byte-order mark
  // included) to the byte it could not take, the same for a text and for a stream.
  std::size_t offset = 0;

  explicit operator bool() const { return failure == JsonParseFailure::kNone; }
};

// Parses `text` into `document`.
JsonParseResult ParseJson(std::string_view text, JsonDocument& document);
// Parses what `text` delivers, read piece by piece, into `document`. A read error
// ends the text; the caller tells it from a syntax error by the stream's state.
JsonParseResult ParseJson(std::istream& text, JsonDocument& document);

// The failure in words: "Nesting deeper than 256 levels." or RapidJSON's English text
// for the code. Static text.
const char* JsonParseErrorText(const JsonParseResult& result);
