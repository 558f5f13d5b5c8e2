// Scalar member writers.
#include "settings/json_number.h"
#include "settings/json_write.h"
#include "settings/json_write_steps.h"

using jsonsteps::WriteScalarMember;

CJsonReport WriteJson(JsonValue& target, JsonOptions options, const char* name,
                      std::string_view field) {
  // The lambda runs only if the member is to be written, and before this call returns, so it can
  // capture the field by reference. SetText copies the bytes, so the field need not outlive the
  // call.
  return WriteScalarMember(target, options, name,
                           [&](JsonValue& value) { jsonsteps::SetText(value, field); });
}

CJsonReport WriteJson(JsonValue& target, JsonOptions options, const char* name, const char* field) {
  // A null pointer is written as an empty string. The explicit string_view picks the text
  // overload; passing the pointer on as it is would call this same function again without end.
  return WriteJson(target, options, name, std::string_view(field ? field : ""));
}

CJsonReport WriteJson(JsonValue& target, JsonOptions options, const char* name, bool field) {
  return WriteScalarMember(target, options, name, [&](JsonValue& value) { value.SetBool(field); });
}

CJsonReport WriteJson(JsonValue& target, JsonOptions options, const char* name,
                      std::int32_t field) {
  return WriteScalarMember(target, options, name, [&](JsonValue& value) { value.SetInt(field); });
}

CJsonReport WriteJson(JsonValue& target, JsonOptions options, const char* name,
                      std::int64_t field) {
  return WriteScalarMember(target, options, name, [&](JsonValue& value) { value.SetInt64(field); });
}

CJsonReport WriteJson(JsonValue& target, JsonOptions options, const char* name, double field,
                      const CDoubleScale& scale) {
  return WriteScalarMember(target, options, name, [&](JsonValue& value) {
    // Converted before it is stored, because WriteJsonText refuses non-finite numbers.
    value.SetDouble(JsonNumberForWrite(field, scale));
  });
}
