// The short replies of the JSON command protocol, built as text.
//
// Clients depend on every character: compact JSON, no blank outside string
// values, the command name and every message written as a JSON string literal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// [any-thread] {"ERROR":{"command":"_unknown_","message":"Bad JSON string"}}:
// the answer to anything that is not a non-empty JSON object.
std::string BadRequestReply();

// [any-thread] {"ERROR":{"command":C,"message":M}}.
std::string ErrorReply(std::string_view command, std::string_view message);

// [any-thread] {"OK":{"command":C}}, or {"OK":{"command":C,"warnings":[W1,W2]}}
// when there are warnings, in their order.
std::string OkReply(std::string_view command, const std::vector<std::string>& warnings);
