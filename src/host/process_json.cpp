// ProcessJson: one request of a JSON client, parsed, carried out and answered.
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/cloud_processing.h"
#include "host/json_answer.h"
#include "host/json_replies.h"
#include "log/log.h"
#include "settings/json_options.h"
#include "settings/vars_xml.h"

namespace {

// The options of the commands. "set" sets rejected members aside, so that one
// bad member becomes a warning instead of failing the whole request.
constexpr JsonOptions kGetOptions = kJsonSelect;
constexpr JsonOptions kChangeOptions = kJsonSelect;
constexpr JsonOptions kSetOptions = kJsonNoRefresh | kJsonSetAside;

// Containers nest at most this deep in a request. Parsing, writing the answer and
// freeing the document each recurse once per level, and a client thread's stack is
// small: a few kilobytes of brackets would otherwise take the host down. Real
// requests nest six levels deep at most.
constexpr int kMaxRequestDepth = 256;

// Whether the brackets outside strings nest deeper than kMaxRequestDepth before the
// text ends (at its end or first NUL) or stops being JSON at an unmatched closing
// bracket, where the parser gives up too.
bool NestsTooDeep(std::string_view request) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : request) {
    if (c == '\0') break;
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxRequestDepth) return true;
    } else if (c == ']' || c == '}') {
      if (--depth < 0) return false;
    }
  }
  return false;
}

// Parses the request: a UTF-8 byte-order mark at the start is skipped, the JSON
// is strict, and only whitespace may follow the root value. Logs and returns
// false for anything but a non-empty object.
bool ParseRequest(std::string_view request, JsonDocument& document) {
  if (NestsTooDeep(request)) {
    LOGM(LL_WARN, " ProcessJson parse error: nesting deeper than ", kMaxRequestDepth);
  } else {
    rapidjson::MemoryStream memory(request.data(), request.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
    document.ParseStream<rapidjson::kParseDefaultFlags, rapidjson::UTF8<>>(input);
    if (!document.HasParseError() && document.IsObject() && document.MemberCount() > 0) return true;
    if (document.HasParseError())
      LOGM(LL_WARN,
           " ProcessJson parse error: ", rapidjson::GetParseError_En(document.GetParseError()));
    else
      LOGM(LL_WARN, " ProcessJson parse error: ", "not a non-empty JSON object");
  }
  LOGM(LL_VERB3, "  message was: ", request);
  return false;
}

std::vector<std::string> WarningTexts(const CJsonReport& report) {
  std::vector<std::string> warnings;
  warnings.reserve(report.ignored.size());
  for (const CJsonReport& ignored : report.ignored) warnings.push_back(ignored.GetText());
  return warnings;
}

}  // namespace

std::string CCloudProcessing::ProcessJson(std::string_view request, CProcessVars& last_sent,
                                          bool& full_dump, bool& changed) {
  JsonDocument document;
  if (!ParseRequest(request, document)) return BadRequestReply();

  JsonValue::MemberIterator first = document.MemberBegin();
  const std::string_view command(first->name.GetString(), first->name.GetStringLength());
  JsonValue& value = first->value;
  CJsonReport report;

  if (command == "get") {
    JsonAllocator allocator;
    report = GetJSON(value, allocator, kGetOptions);
  } else if (command == "change") {
    report = DiffToJSON(last_sent, value, kChangeOptions, full_dump);
    // A failed answer may already have moved the last-sent record past changes
    // that the client never heard of; only a full answer brings the client back
    // in step.
    full_dump = !report.ok;
  } else if (command == "set") {
    report = SetJSON(value, kSetOptions, &last_sent);
    if (report.ok) {
      changed = true;
      return OkReply(command, WarningTexts(report));
    }
  } else if (command == "_info") {
    value = GetInfoJSON();
  } else if (command == "_vars_xml") {
    JsonAllocator allocator;
    value.SetString(GetVarsXML(), allocator);
  } else if (command == "_image" || command == "_ico") {
    value.SetString("", 0);
  } else {
    report = CJsonReport::Failure("unknown command");
  }

  if (!report.ok) return ErrorReply(command, report.GetText());

  return WriteCommandAnswer(document, command, full_dump);
}
