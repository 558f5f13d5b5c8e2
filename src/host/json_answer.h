// Turning an answered request document into the reply text.
#pragma once

#include <string>
#include <string_view>

#include "settings/json_types.h"

// [any-thread] The request document, whose command member now holds the answer,
// as compact JSON (at most 13 decimal places). When the writer refuses a value
// (a number that is not finite), logs ERROR "Failed create answer to " +
// command and returns {"ERROR":{"command":C,"message":""}}; for "change" it also
// sets `full_dump`, since the client's last-sent record already holds values that
// the client never received. `full_dump` is left alone otherwise.
std::string WriteCommandAnswer(const JsonValue& document, std::string_view command,
                               bool& full_dump);
