// FindIndexedMember: the member of a JSON object that addresses a list whole ("dests")
// or one of its elements ("dests[2]").
#pragma once

#include <cstdint>
#include <utility>

#include "settings/json_types.h"

// [any-thread] The object must be an object value. Returns the member named exactly
// `name` with the index -1 when there is one; otherwise the first member, in member
// order, whose name reads name "[" n with optional white space and sign before the
// digits of n (what follows the digits is not checked), with n as index; otherwise
// MemberEnd() and -1. A number beyond the signed 64-bit range matches nothing.
std::pair<JsonConstMemberIterator, std::int64_t> FindIndexedMember(const JsonValue& object,
                                                                   const char* name);
std::pair<JsonMemberIterator, std::int64_t> FindIndexedMember(JsonValue& object, const char* name);
