// Turning an answered request document into the reply text.
#pragma once

#include <string>
#include <string_view>

#include "settings/json_types.h"

// [any-thread] The request document, whose command member now holds the answer,
// as compact JSON (at most 13 decimal places). When the writer refuses a value
// (a number that is not finite), logs ERROR "Failed create answer to " +
// command, sets `refused` and returns {"ERROR":{"command":C,"message":""}}.
// `refused` is left alone otherwise.
std::string WriteCommandAnswer(const JsonValue& document, std::string_view command, bool& refused);
