// ProcessJson: one request of a JSON client, parsed, carried out and answered.
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>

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
#include "settings/json_text.h"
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

// Parses the request (the text up to its first NUL): it must not exceed
// kMaxRequestBytes, a UTF-8 byte-order mark at the start is skipped, the JSON is
// strict and valid UTF-8 (escapes included), and only whitespace may follow the root
// value. Logs and returns false for anything but a non-empty object.
bool ParseRequest(std::string_view request, JsonDocument& document) {
  request = request.substr(0, request.find('\0'));
  if (request.size() > kMaxRequestBytes) {
    LOGM(LL_WARN, " ProcessJson parse error: request of ", request.size(),
         " bytes, longer than the limit of ", kMaxRequestBytes, " bytes");
    LOGM(LL_VERB3, "  message was: ", LoggedStart(request));
    return false;
  }
  if (NestsTooDeep(request)) {
    LOGM(LL_WARN, " ProcessJson parse error: nesting deeper than ", kMaxRequestDepth);
  } else {
    constexpr unsigned kFlags =
        rapidjson::kParseDefaultFlags | rapidjson::kParseValidateEncodingFlag;
    rapidjson::MemoryStream memory(request.data(), request.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
    document.ParseStream<kFlags, rapidjson::UTF8<>>(input);
    rapidjson::ParseErrorCode error = document.GetParseError();
    if (error == rapidjson::kParseErrorNone && !JsonTextsAreValidUtf8(document))
      error = rapidjson::kParseErrorStringUnicodeSurrogateInvalid;
    if (error == rapidjson::kParseErrorNone && document.IsObject() && document.MemberCount() > 0)
      return true;
    if (error != rapidjson::kParseErrorNone)
      LOGM(LL_WARN, " ProcessJson parse error: ", rapidjson::GetParseError_En(error));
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
