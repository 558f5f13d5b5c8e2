/*
 * Translates between the plug-in's JSON and the tools' text in both directions. Answers are parsed
 * into a document of their own and read through Member and Path, which turn anything absent into
 * null, so each reader decides what a gap means. Requests are either built as a document or made
 * by wrapping the user's text, which SetTextFault first parses both alone and as it will be sent.
 * FitToWidth and OneLine shorten text by UTF-8 characters, and the fault messages use them to
 * quote the input.
 */
#include "status_view.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "settings/input_limits.h"
#include "settings/json_parse.h"

namespace {

using rapidjson::Value;

// False when `answer` is no JSON text. Iterative: the nesting stays off the stack, and
// the document's pool allocator frees it without a walk.
bool ParseAnswer(const std::string& answer, rapidjson::Document& doc) {
  return !doc.Parse<rapidjson::kParseIterativeFlag>(answer.c_str()).HasParseError();
}

const Value* Member(const Value* object, const char* name) {
  // Null is accepted and handed on, so lookups can be chained without a check at each step: after
  // the first missing name, Path yields null for the rest.
  if (!object || !object->IsObject()) return nullptr;
  const auto it = object->FindMember(name);
  return it == object->MemberEnd() ? nullptr : &it->value;
}

const Value* Path(const Value* v, std::initializer_list<const char*> names) {
  for (const char* name : names) v = Member(v, name);
  return v;
}

}  // namespace

StatusView ParseStatus(const std::string& get_answer) {
  StatusView view;
  rapidjson::Document doc;
  if (!ParseAnswer(get_answer, doc)) return view;
  const Value* all = Member(&doc, "get");
  if (const Value* status = Path(all, {"vu", "settings", "quality", "status"}); status && status->IsString())
    view.encoder = status->GetString();
  const Value* dests = Path(all, {"settings", "targets", "dests"});
  const Value* states = Path(all, {"vu", "settings", "targets", "dest_status"});
  // The encoder's status is already in the view here, so an answer without destinations still
  // shows it.
  if (!dests || !dests->IsArray()) return view;
  for (rapidjson::SizeType i = 0; i < dests->Size(); ++i) {
    const Value& d = (*dests)[i];
    const Value* host = Member(&d, "host");
    const Value* port = Member(&d, "port");
    const Value* on = Member(&d, "on");
    std::string text = (host && host->IsString() ? host->GetString() : "?") + std::string(":") +
                       (port && port->IsInt() ? std::to_string(port->GetInt()) : "?");
    // States belong to destinations by position alone. Past the end of the state list this is
    // null, and so are the two lookups below.
    const Value* state = states && states->IsArray() && i < states->Size() ? &(*states)[i] : nullptr;
    const Value* error = Member(state, "error");
    const Value* error_text = Member(state, "error_string");
    const bool is_on = on && on->IsBool() && on->GetBool();
    view.destinations_on += is_on ? 1 : 0;
    // Being off wins over an error. An entry that is on, with host "a", no port and an error flag
    // that is true with the text "x", reads "a:? error: x".
    if (!is_on)
      text += " off";
    else if (error && error->IsBool() && error->GetBool())
      text += " error: " + std::string(error_text && error_text->IsString() ? error_text->GetString() : "");
    else
      text += " ok";
    view.destinations.push_back(text);
  }
  return view;
}

bool ChangeReported(const std::string& change_answer) {
  rapidjson::Document doc;
  if (!ParseAnswer(change_answer, doc)) return true;  // look again with "get"
  const Value* change = Member(&doc, "change");
  // Only an empty object means no change: {"change":{}} gives false, while {"change":{"a":1}}, a
  // missing "change" or one that is no object gives true.
  return !change || !change->IsObject() || change->MemberCount() > 0;
}

std::string DestinationsRequest(const std::vector<std::pair<std::string, int>>& dests) {
  rapidjson::Document doc(rapidjson::kObjectType);
  auto& a = doc.GetAllocator();
  Value list(rapidjson::kArrayType);
  for (const auto& [host, port] : dests) {
    Value d(rapidjson::kObjectType);
    d.AddMember("on", true, a);
    // The host is copied into the document's allocator, while the literal names are only referred
    // to.
    d.AddMember("host", Value(host.c_str(), a), a);
    d.AddMember("port", port, a);
    list.PushBack(d, a);
  }
  Value targets(rapidjson::kObjectType), settings(rapidjson::kObjectType), set(rapidjson::kObjectType);
  // AddMember moves its value and leaves null behind, so the request is built from the inside out:
  // each object must be complete before it goes into the next. Host "h" with port 5000 ends as
  // {"set":{"settings":{"targets":{"dests":[{"on":true,"host":"h","port":5000}]}}}}.
  targets.AddMember("dests", list, a);
  settings.AddMember("targets", targets, a);
  set.AddMember("settings", settings, a);
  doc.AddMember("set", set, a);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  doc.Accept(writer);
  return buffer.GetString();
}

namespace {

// The request that carries `text`, which must parse as a JSON object into `doc`: the
// text itself when it already is a "set" request, else the text inside {"set":...}.
std::string RequestFor(const std::string& text, const JsonDocument& doc) {
  // "set" must be the sole member. {"set":{},"a":1} counts as plain settings and becomes
  // {"set":{"set":{},"a":1}}.
  if (doc.MemberCount() == 1 && doc.MemberBegin()->name == "set") return text;
  return "{\"set\":" + text + "}";
}

std::string TooDeep(int levels, const std::string& text) {
  // Said without the text itself, which may run to the command line's limit.
  return "nests arrays and objects deeper than " + std::to_string(levels) + " levels, more than the plug-in reads" +
         (levels < kMaxJsonDepth ? " inside the request {\"set\":...} that carries it" : "") + ": '" +
         OneLine(text, 40) + "'";
}

}  // namespace

std::string SetTextFault(const std::string& text) {
  JsonDocument doc;
  const JsonParseResult read = ParseJson(text, doc);
  if (read.failure == JsonParseFailure::kTooDeep) return TooDeep(kMaxJsonDepth, text);
  // Past this line `doc` is an object, which RequestFor relies on when it counts the members.
  if (!read || !doc.IsObject()) return "needs a JSON object such as {\"settings\":{...}}, not '" + text + "'";
  // The plug-in reads the request, not the text: inside {"set":...} the text is one
  // level deeper, and a byte-order mark is no longer at the start, where alone it is
  // skipped.
  JsonDocument sent;
  const JsonParseResult read_sent = ParseJson(RequestFor(text, doc), sent);
  if (read_sent) return {};
  // The text alone passed the depth check, so the one level added by the wrapper is what broke it,
  // and the limit told to the user is one less.
  if (read_sent.failure == JsonParseFailure::kTooDeep) return TooDeep(kMaxJsonDepth - 1, text);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0)
    return "starts with a byte-order mark, which the plug-in refuses inside the request {\"set\":...} that "
           "carries it: '" + OneLine(text, 40) + "'";
  return std::string("is refused by the plug-in inside the request {\"set\":...} that carries it (") +
         JsonParseErrorText(read_sent) + "): '" + OneLine(text, 40) + "'";
}

std::string SetRequest(const std::string& text) {
  // The fault check comes first because it guarantees that the parse below yields an object.
  if (!SetTextFault(text).empty()) return {};
  JsonDocument doc;
  ParseJson(text, doc);
  return RequestFor(text, doc);
}

bool AnswerOk(const std::string& answer, std::string& why) {
  rapidjson::Document doc;
  // The value of "OK" does not matter, only that the member is there. `why` is left untouched on
  // success.
  if (ParseAnswer(answer, doc) && doc.IsObject() && Member(&doc, "OK")) return true;
  why = answer.empty() ? "no answer" : answer;
  return false;
}

bool AnswerIsError(const std::string& answer) {
  rapidjson::Document doc;
  // Not the opposite of AnswerOk: {} is neither a success nor an error.
  return !ParseAnswer(answer, doc) || !doc.IsObject() || Member(&doc, "ERROR") != nullptr;
}

std::vector<std::string> AnswerWarnings(const std::string& answer) {
  std::vector<std::string> warnings;
  rapidjson::Document doc;
  if (!ParseAnswer(answer, doc)) return warnings;
  const Value* list = Path(&doc, {"OK", "warnings"});
  if (!list || !list->IsArray()) return warnings;
  // An entry that is no string still gets a line, so the number of warnings stays right.
  for (const Value& warning : list->GetArray())
    warnings.push_back(warning.IsString() ? warning.GetString() : "(not a text)");
  return warnings;
}

std::string FitToWidth(const std::string& line, std::size_t columns) {
  if (columns == 0) return line;
  // With 5 columns 4 characters are kept: "abcdef" is cut before its fifth character to "abcd",
  // and "abcd" stays whole. One column leaves nothing.
  const std::size_t keep = columns - 1;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A character starts at every byte that does not continue a UTF-8 sequence.
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80 && characters++ == keep) return line.substr(0, i);
  }
  return line;
}

std::string OneLine(const std::string& text, std::size_t characters) {
  std::string line = text;
  // Each break is replaced byte for byte, so "\r\n" becomes two spaces.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  // The added 1 makes up for the column FitToWidth spares. With a limit of 4, "abcdef" becomes
  // "abcd...", so the dots come on top of the limit.
  const std::string cut = FitToWidth(line, characters + 1);
  return cut.size() < line.size() ? cut + "..." : line;
}
