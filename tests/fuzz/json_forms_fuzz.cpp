// Fuzz target: the JSON forms of the settings and of the undo history, fed arbitrary
// JSON as a client, the state file or a stored history could hand it in.
//
// Each input is one JSON text, parsed the way the command protocol parses requests
// (valid UTF-8 only). It goes to the settings readers with the options of "set", of
// the state file and of the undo history, to the settings change writer and to the
// undo store's reader and writer. Whatever was read must write back, read again and
// write the same; the change writer's output, read over the old values, must give the
// new ones. Any difference aborts, so libFuzzer keeps the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/json_changes.h"
#include "settings/json_merge.h"
#include "settings/json_read.h"
#include "settings/json_text.h"
#include "settings/json_write.h"
#include "settings/undoredo.h"
#include "settings/undoredo_json.h"

namespace {

// The readers, writers and equality recurse once per level; real documents nest a few
// levels, so deeper inputs only test the stack size.
constexpr int kMaxDepth = 64;

bool NestsTooDeep(std::string_view text) {
  int depth = 0;
  for (const char c : text) {
    if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Parse(std::string_view text, JsonDocument& document) {
  constexpr unsigned kFlags = rapidjson::kParseDefaultFlags | rapidjson::kParseValidateEncodingFlag;
  document.Parse<kFlags>(text.data(), text.size());
  return !document.HasParseError() && JsonTextsAreValidUtf8(document);
}

std::string Text(const JsonValue& value) {
  std::string text;
  Check(WriteJsonText(value, text));
  return text;
}

// Settings read with `options` write back, and that text reads again into the same.
void SettingsRoundTrip(const JsonValue& input, JsonOptions options) {
  CProcessVars vars;
  ReadJson(input, vars, options);
  JsonValue written;
  Check(WriteJson(written, 0, "settings", vars.settings).ok);
  JsonDocument reparsed;
  Check(Parse(Text(written), reparsed));
  CSettings again;
  again.targets.dests.resize(3);  // the list is replaced whole
  Check(ReadJson(reparsed["settings"], again, 0).ok);
  Check(again == vars.settings);
}

// What the change writer reports, read over the reference, gives the current values.
void SettingsChanges(const JsonValue& input) {
  CSettings current;
  ReadJson(input, current, 790);
  const CSettings before;
  CSettings reference = before;
  JsonValue changes;
  Check(WriteJsonChanges(changes, 0, "settings", current, reference).ok);
  Check(reference == current);
  JsonDocument reparsed;
  Check(Parse(Text(changes), reparsed));
  CSettings applied = before;
  Check(ReadJson(JsonMemberOrNull(reparsed, "settings"), applied, 0).ok);
  Check(applied == current);
}

// An undo store read from the input writes a text that reads into a store writing the
// very same text; the change writer then brings a reference store up to it. The
// actions keep repeated member names, so equality must hold for them too.
void UndoStoreRoundTrip(const JsonValue& input) {
  CUndoredoStore store;
  ReadJson(input, store, 0);
  JsonValue written;
  Check(WriteJson(written, store, 0).ok);
  Check(JsonEqual(written, written));
  JsonDocument reparsed;
  Check(Parse(Text(written), reparsed));
  CUndoredoStore again;
  Check(ReadJson(reparsed, again, 0).ok);
  JsonValue rewritten;
  Check(WriteJson(rewritten, again, 0).ok);
  // Compared as read from text: the text keeps at most 13 decimal places.
  Check(JsonEqual(reparsed, rewritten));
  // The text of the store read back is the text it was read from. (Not `written`'s own
  // text: RapidJSON's default number parsing, which every reader here uses, may miss a
  // long mantissa by one unit in the last place.)
  Check(Text(reparsed) == Text(rewritten));

  CUndoredoStore reference;
  JsonValue changes;
  Check(WriteJsonChanges(changes, again, reference, kJsonForceFlags).ok);
  JsonValue reference_form;
  Check(WriteJson(reference_form, reference, 0).ok);
  Check(JsonEqual(reference_form, rewritten));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (NestsTooDeep(text)) return 0;
  JsonDocument input;
  if (!Parse(text, input)) return 0;
  // Inputs may be a whole document ({"settings": ...}) or only the settings record.
  const JsonValue& settings = JsonMemberOrNull(input, "settings");
  for (const JsonOptions options : {kJsonNoRefresh | kJsonSetAside, JsonOptions{3}}) {
    SettingsRoundTrip(input, options);
  }
  SettingsChanges(settings.IsNull() ? static_cast<const JsonValue&>(input) : settings);
  UndoStoreRoundTrip(input);
  return 0;
}
