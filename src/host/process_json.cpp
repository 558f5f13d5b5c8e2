// ProcessJson: one request of a JSON client, parsed, carried out and answered.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/cloud_processing.h"
#include "host/json_answer.h"
#include "host/json_replies.h"
#include "log/log.h"
#include "settings/input_limits.h"
#include "settings/json_options.h"
#include "settings/json_parse.h"
#include "settings/vars_xml.h"

namespace {

// The options of the commands. "set" sets rejected members aside, so that one
// bad member becomes a warning instead of failing the whole request.
constexpr JsonOptions kGetOptions = kJsonSelect;
constexpr JsonOptions kChangeOptions = kJsonSelect;
constexpr JsonOptions kSetOptions = kJsonNoRefresh | kJsonSetAside;

// A request over the size limit is logged with this many bytes of its text at most.
constexpr std::size_t kLoggedRequestBytes = 256;

// The start of a request for the log: at most kLoggedRequestBytes, cut before a
// character rather than inside it, with "..." when something was left off.
std::string LoggedStart(std::string_view request) {
  if (request.size() <= kLoggedRequestBytes) return std::string(request);
  std::size_t end = kLoggedRequestBytes;
  while (end > 0 && (static_cast<unsigned char>(request[end]) & 0xC0) == 0x80) --end;
  std::string start(request.substr(0, end));
  start += "...";
  return start;
}

// Parses the request (the text up to its first NUL) with the plug-in's one JSON reader
// (ParseJson: strict, valid UTF-8, a leading byte-order mark skipped, nested at most
// kMaxJsonDepth levels); it must not exceed kMaxRequestBytes. Logs and returns false
// for anything but a non-empty object.
bool ParseRequest(std::string_view request, JsonDocument& document) {
  request = request.substr(0, request.find('\0'));
  if (request.size() > kMaxRequestBytes) {
    LOGM(LL_WARN, " ProcessJson parse error: request of ", request.size(),
         " bytes, longer than the limit of ", kMaxRequestBytes, " bytes");
    LOGM(LL_VERB3, "  message was: ", LoggedStart(request));
    return false;
  }
  const JsonParseResult result = ParseJson(request, document);
  if (result && document.IsObject() && document.MemberCount() > 0) return true;
  if (!result)
    LOGM(LL_WARN, " ProcessJson parse error: ", JsonParseErrorText(result));
  else
    LOGM(LL_WARN, " ProcessJson parse error: ", "not a non-empty JSON object");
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
