// JSON text: the one writer configuration of the system and two helpers for messages.
//
// Every JSON text the plug-in writes comes from RapidJSON's writer for UTF-8 into a
// string buffer with the default write flags (no NaN or infinity) and at most 13
// decimal places: compact for answers, messages and quoting; pretty with 4 blanks of
// indentation for the state file. All functions are [any-thread] and keep no state.
#pragma once

#include <string>
#include <string_view>

#include "settings/json_types.h"

enum class JsonTextStyle { Compact, Pretty };

// Appends the value's JSON text to out. False when the writer refuses the value (a
// non-finite number); out then holds what was written before the refusal.
bool WriteJsonText(const JsonValue& value, std::string& out,
                   JsonTextStyle style = JsonTextStyle::Compact);

// The value's type name, " (", its compact JSON text and ")": "Number (5)",
// "Object ({})", "String (\"x\")". Type names: Null, False, True, Object, Array,
// String, Number.
std::string JsonToText(const JsonValue& value);

// The text, up to its first NUL byte, as a JSON string literal with its quotes.
std::string JsonQuote(std::string_view text);

// Whether every string of the value, member names included, is valid UTF-8 (NULs
// count as characters). Parsing with encoding validation checks the raw bytes, but a
// "\uDC00" escape without its pair still decodes to an encoded surrogate; ParseJson
// checks every document it reads with this as well.
bool JsonTextsAreValidUtf8(const JsonValue& value);
