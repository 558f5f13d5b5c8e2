// The JSON types of the whole system: RapidJSON in UTF-8 on the plain C allocator.
//
// Every value and document of the plug-in uses these aliases. The C allocator has no
// state, so a value frees itself on destruction and no allocator needs to be passed
// around: functions that need one for a RapidJSON call make a local JsonAllocator.
#pragma once

#include <rapidjson/document.h>

using JsonAllocator = rapidjson::CrtAllocator;
using JsonValue = rapidjson::GenericValue<rapidjson::UTF8<>, JsonAllocator>;
using JsonDocument = rapidjson::GenericDocument<rapidjson::UTF8<>, JsonAllocator, JsonAllocator>;
using JsonMemberIterator = JsonValue::MemberIterator;
using JsonConstMemberIterator = JsonValue::ConstMemberIterator;
