/*
 * Builds the expected settings description as a tree of elements, renders it to text lines and
 * compares them one by one with what GetVarsXML() returns. Scales(), Structs() and Objects() each
 * build one large subtree, ExpectedLines() joins them under the process element and hands the tree
 * to Render(), and the first test does the comparison. Since the check is textual, the order of
 * attributes and of siblings counts as much as their values. The second test compares the results
 * of two calls directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "settings/vars_xml.h"

namespace {

// A small element tree, rendered in the description's format: one element per line,
// one blank of indentation per level, childless elements as start and end tag on one
// line, no final line feed.
struct Element {
  std::string name;
  // Kept as a list of pairs rather than a map, because the attributes must come out in exactly the
  // order written here.
  std::vector<std::pair<std::string, std::string>> attributes;
  // A vector of the still incomplete Element is allowed since C++17, and it lets an element own
  // its whole subtree by value, so copying an element copies everything below it.
  std::vector<Element> children;
};

// Walks the tree depth first and appends to lines, so a parent's start tag precedes its children
// and its end tag follows them. Depth is also the number of leading blanks: process has 0, scales
// 1, a scale 2 and an enum's value 3.
void Render(const Element& e, int depth, std::vector<std::string>& lines) {
  std::string start = std::string(depth, ' ') + "<" + e.name;
  // Values are written verbatim, with no XML escaping, so a special character would have to appear
  // in the tree already in the form the text uses.
  for (const auto& [key, value] : e.attributes) start += " " + key + "=\"" + value + "\"";
  start += ">";
  // Only children decide the form: an element with many attributes but no children still takes one
  // line, and the return keeps a second end tag from being added below.
  if (e.children.empty()) {
    lines.push_back(start + "</" + e.name + ">");
    return;
  }
  lines.push_back(start);
  for (const Element& child : e.children) Render(child, depth + 1, lines);
  lines.push_back(std::string(depth, ' ') + "</" + e.name + ">");
}

using Attrs = std::vector<std::pair<std::string, std::string>>;

Element Var(Attrs attributes) { return {"var", std::move(attributes), {}}; }
// The kind becomes the tag name itself, so a "slider" control renders as a slider element, not as
// an attribute of a common tag.
Element Control(const char* kind, Attrs attributes) { return {kind, std::move(attributes), {}}; }
Element Row(std::vector<Element> controls) { return {"row", {}, std::move(controls)}; }
Element Empty(const char* name) { return {name, {}, {}}; }

Element Scales() {
  Element scales{"scales", {}, {}};
  // Appends to scales through the reference capture, so the order of the calls below is the order
  // of the rendered lines.
  auto scale = [&](Attrs a) { scales.children.push_back({"scale", std::move(a), {}}); };
  scale({{"mode", "float"},
         {"id", "dB"},
         {"unit", "dB"},
         {"step", "0.1"},
         {"min", "-6"},
         {"max", "6"},
         {"precision", "1"},
         {"stepvminor", "1"},
         {"stepvmajor", "2"}});
  scale({{"mode", "bool"}, {"id", "on"}, {"checked", "On"}, {"unchecked", "Off"}});
  scale({{"mode", "string"}, {"id", "string"}});
  scale({{"mode", "float"},
         {"id", "mpxkHz"},
         {"unit", "kHz"},
         {"step", "0.1"},
         {"min", "0.0"},
         {"max", "100."},
         {"precision", "1"},
         {"stepvminor", "5"},
         {"stepvmajor", "25"}});
  // A null unit leaves the attribute out entirely instead of writing an empty one. The ttl call
  // gives mode, id, step, min, max, precision, while bitrate has unit="kbps" between id and step.
  auto int_scale = [&](const char* id, const char* unit, const char* min, const char* max) {
    Attrs a{{"mode", "int"}, {"id", id}};
    if (unit) a.push_back({"unit", unit});
    a.insert(a.end(), {{"step", "1"}, {"min", min}, {"max", max}, {"precision", "0"}});
    scale(a);
  };
  int_scale("ttl", nullptr, "1", "255");
  int_scale("bitrate", "kbps", "300", "576");
  int_scale("redundant_delay", "packets", "0", "255");
  int_scale("redundancy_overhead", "packets", "0", "255");
  scale({{"mode", "float"},
         {"id", "keyframe_interval"},
         {"unit", "sec"},
         {"step", "0.1"},
         {"min", "0"},
         {"max", "5"},
         {"precision", "1"}});
  int_scale("limit_extra_rate", "kbit/s", "0", "512");
  int_scale("limit_rate_vu", "kbit/s", "0", "300000");
  scale({{"mode", "string"}, {"id", "host"}});
  int_scale("port", nullptr, "0", "65535");

  // An enum scale differs from the others in having child elements, so it renders as a start line,
  // one line per value and an end line: general_status with its five values takes seven lines.
  auto enumeration = [&](const char* id, std::vector<Attrs> values) {
    Element e{"scale", {{"mode", "enum"}, {"id", id}}, {}};
    for (Attrs& v : values) e.children.push_back({"value", std::move(v), {}});
    scales.children.push_back(std::move(e));
  };
  enumeration("general_status", {{{"id", "OK"}, {"name", "OK"}, {"value", "0"}},
                                 {{"id", "Off"}, {"name", "Off"}},
                                 {{"id", "MissingLibrary"}, {"name", "Missing library"}},
                                 {{"id", "WaitingAudio"}, {"name", "Waiting audio"}},
                                 {{"id", "Creating"}, {"name", "Creating"}}});
  // Version 4 becomes id "V4", name "Version 4", value "4". The version variable's default in
  // Objects() is written as the id, "V4", not as the bare number.
  std::vector<Attrs> versions;
  for (int v = 1; v <= 5; ++v)
    versions.push_back({{"id", "V" + std::to_string(v)},
                        {"name", "Version " + std::to_string(v)},
                        {"value", std::to_string(v)}});
  enumeration("qrnl_encoding_version", versions);
  std::vector<Attrs> bitrates;
  for (int rate : {300, 320, 340, 360, 384, 400, 448, 512, 576, 640, 704, 768, 800}) {
    // The suffix depends on the rate: 300 gives "300 kbit/s (V5+)", 320 gives "320 kbit/s
    // (standard)", 640 and above get "(V4+)", and the rates from 340 to 576 stay plain. Id and
    // value hold the bare number in each case.
    std::string name = std::to_string(rate) + " kbit/s";
    if (rate == 300) name += " (V5+)";
    if (rate == 320) name += " (standard)";
    if (rate >= 640) name += " (V4+)";
    bitrates.push_back(
        {{"id", std::to_string(rate)}, {"name", name}, {"value", std::to_string(rate)}});
  }
  enumeration("qrnl_bitrates", bitrates);
  enumeration("bs1770_vutype", {{{"id", "Momentary"}, {"name", "Momentary"}},
                                {{"id", "ShortTerm"}, {"name", "Short-Term"}},
                                {{"id", "LongTerm"}, {"name", "Long-Term"}}});
  return scales;
}

Element Structs() {
  // Builds a struct whose two variables, hold and pk, share the same extra attributes. These are
  // appended after the id, so id stays the first attribute.
  auto pair = [](const char* id, Attrs extra) {
    Attrs hold{{"id", "hold"}}, pk{{"id", "pk"}};
    hold.insert(hold.end(), extra.begin(), extra.end());
    pk.insert(pk.end(), extra.begin(), extra.end());
    return Element{"struct", {{"id", id}}, {Var(hold), Var(pk)}};
  };
  Element vupeak = pair("vupeakhold_stereo", {{"channel", "2"}, {"scale", "dB"}});
  // Appended after the pair is built, which places vu third, behind hold and pk.
  vupeak.children.push_back(Var({{"id", "vu"}, {"channel", "2"}, {"scale", "dB"}}));
  return {"structs",
          {},
          {pair("peakhold", {{"scale", "dB"}}),
           pair("peakhold_stereo", {{"channel", "2"}, {"scale", "dB"}}),
           vupeak,
           pair("peak_kHz", {{"scale", "mpxkHz"}}),
           {"struct",
            {{"id", "dest_status"}},
            {Var({{"id", "error"}, {"scale", "on"}, {"default", "false"}, {"title", "Error"}}),
             Var({{"id", "error_string"}, {"scale", "string"}, {"title", "Error detail"}})}},
           {"struct",
            {{"id", "dests"}},
            {Var({{"id", "on"}, {"scale", "on"}, {"default", "false"}, {"title", "On"}}),
             Var({{"id", "host"}, {"scale", "host"}, {"title", "IP"}}),
             Var({{"id", "port"}, {"scale", "port"}, {"default", "8854"}, {"title", "Port"}}),
             Var({{"id", "qos"}, {"scale", "on"}, {"default", "true"}, {"title", "Qos"}}),
             Var({{"id", "iface"}, {"scale", "string"}, {"title", "Network interface"}}),
             Var({{"id", "ttl"}, {"scale", "ttl"}, {"default", "8"}, {"title", "Multicast TTL"}}),
             Var({{"id", "descr"}, {"scale", "string"}, {"title", "Description"}})}}}};
}

// Gives each settings object the same four children in fixed order: preset, vu, vupanel,
// workspace. The vectors are taken by value and moved into the tree, so callers can pass
// temporaries or copies.
Element Object(const char* id, std::vector<Element> preset, std::vector<Element> vu,
               Attrs workspace, const char* diagram, std::vector<Element> configs) {
  Element ws{
      "workspace", std::move(workspace), {{"diagram", {{"title", diagram}}, {}}, Empty("vu")}};
  // The configs follow the diagram and the empty vu element that the workspace already holds, in
  // the order the caller lists them.
  for (Element& c : configs) ws.children.push_back(std::move(c));
  return {"object",
          {{"id", id}},
          {{"preset", {}, std::move(preset)},
           {"vu", {}, std::move(vu)},
           Empty("vupanel"),
           std::move(ws)}};
}

Element Objects() {
  Attrs ws{{"id", "processquarnel"}, {"title", "QRNL"}};
  // A copy, so that statevar is added to the quality workspace alone; recovery and targets use the
  // unchanged ws.
  Attrs quality_ws = ws;
  quality_ws.push_back({"statevar", "status:error@Status|lib_version@Encoder Version"});
  auto slider = [](const char* var) { return Control("slider", {{"var", var}}); };
  Element quality = Object(
      "quality",
      {Var({{"id", "bitrate"},
            {"scale", "qrnl_bitrates"},
            {"default", "320"},
            {"title", "Bitrate"}}),
       Var({{"id", "version"},
            {"scale", "qrnl_encoding_version"},
            {"default", "V4"},
            {"title", "Encoding Version"}}),
       Var({{"id", "rtp"}, {"scale", "on"}, {"default", "0"}, {"title", "RTP packet headers"}})},
      {Var({{"id", "active"}, {"scale", "on"}}), Var({{"id", "support_rtp"}, {"scale", "on"}}),
       Var({{"id", "support_partial_keyframe"}, {"scale", "on"}}),
       Var({{"id", "status"}, {"scale", "general_status"}, {"title", "Status"}}),
       Var({{"id", "lib_version"}, {"scale", "string"}, {"title", "Library version"}}),
       Var({{"id", "error"}, {"scale", "on"}})},
      quality_ws, "Quality settings",
      {{"config",
        {{"mode", "Basic"}},
        {Row({Control("combo", {{"var", "bitrate"}}), Control("combo", {{"var", "version"}}),
              Control("onoff", {{"var", "rtp"}, {"showvar", "support_rtp"}})})}}});
  // The Advanced config repeats the Basic row and adds two more. Both keyframe variables share the
  // keyframe_interval scale, and redundancy_delay uses a scale spelled redundant_delay, so
  // variable ids and scale ids must not be assumed equal.
  Element recovery = Object(
      "recovery",
      {Var({{"id", "redundancy_delay"},
            {"scale", "redundant_delay"},
            {"default", "64"},
            {"title", "Error Correction size/Delay"}}),
       Var({{"id", "redundancy_overhead"},
            {"scale", "redundancy_overhead"},
            {"default", "4"},
            {"title", "Error Correction overhead"}}),
       Var({{"id", "keyframe_interval"},
            {"scale", "keyframe_interval"},
            {"default", "0.5"},
            {"title", "Keyframe interval"}}),
       Var({{"id", "partial_keyframe_interval"},
            {"scale", "keyframe_interval"},
            {"default", "0"},
            {"title", "Partial keyframe interval"}}),
       Var({{"id", "limit_extra_rate"},
            {"scale", "limit_extra_rate"},
            {"default", "100"},
            {"title", "Limit extra rate"}})},
      {Var({{"id", "limit_rate_vu"}, {"scale", "limit_rate_vu"}, {"title", "Limit rate below"}})},
      ws, "Error recovery",
      {{"config",
        {{"mode", "Basic"}},
        {Row({slider("redundancy_delay"), slider("redundancy_overhead")})}},
       {"config",
        {{"mode", "Advanced"}},
        {Row({slider("redundancy_delay"), slider("redundancy_overhead")}),
         Row({slider("keyframe_interval"),
              Control("slider", {{"var", "partial_keyframe_interval"},
                                 {"showvar", "/vu.settings.quality.support_partial_keyframe"}})}),
         Row({slider("limit_extra_rate"), Control("metertext", {{"var", "limit_rate_vu"}})})}}});
  // The columns follow their own order, not that of the dests struct: here ttl comes before iface,
  // while the struct lists iface first. Sorting one to match the other would break the comparison.
  Element table{"dynamictable",
                {{"var", "dests"},
                 {"entrytitle", "Dest %NUM%"},
                 {"entrytitlelong", "Destination %NUM%"},
                 {"allowcopy", "false"}},
                {Control("onoff", {{"var", "on"}}), Control("edit", {{"var", "host"}}),
                 Control("edit", {{"var", "port"}}), Control("onoff", {{"var", "qos"}}),
                 Control("edit", {{"var", "ttl"}}),
                 Control("combo", {{"var", "iface"}, {"listitemvar", "ifaces"}}),
                 Control("edit", {{"var", "descr"}})}};
  Element targets =
      Object("targets",
             {Var({{"id", "dests"},
                   {"channel", "dynamic"},
                   {"struct", "dests"},
                   {"title", "Destinations"}})},
             {Var({{"id", "ifaces"}, {"channel", "dynamic"}, {"scale", "string"}}),
              Var({{"id", "dest_status"}, {"channel", "dynamic"}, {"struct", "dest_status"}})},
             ws, "QRNL targets", {{"config", {{"mode", "Basic"}}, {{"rowtable", {}, {table}}}}});
  return {"objects", {}, {quality, recovery, targets}};
}

std::vector<std::string> ExpectedLines() {
  // The id is written twice, as id and as object, and matches the id of an element built in
  // Objects().
  auto page = [](const char* id, const char* title) {
    return Element{"object", {{"id", id}, {"object", id}, {"title", title}}, {}};
  };
  // The empty default_name is still rendered, as default_name="", because Render() drops no
  // attribute. Sections without content must be listed too, since each accounts for one line.
  Element process{"process",
                  {{"title", "Quarnel.CX"}, {"default_name", ""}, {"preset_extension", "qrnl"}},
                  {Empty("defines"),
                   Scales(),
                   Structs(),
                   Objects(),
                   Empty("preset"),
                   {"settings",
                    {},
                    {page("quality", "Quality settings"), page("recovery", "Error recovery"),
                     page("targets", "QRNL targets")}},
                   Empty("statusbar"),
                   Empty("vutable"),
                   Empty("channelbar"),
                   Empty("options")}};
  std::vector<std::string> lines;
  Render(process, 0, lines);
  return lines;
}

TEST(VarsXml, TextMatchesTheDescriptionLineByLine) {
  const std::string text = GetVarsXML();
  std::vector<std::string> actual;
  std::istringstream in(text);
  // getline removes the line feeds and yields the same lines whether or not the text ends in one,
  // which is why the feeds and the last character are checked separately below.
  for (std::string line; std::getline(in, line);) actual.push_back(line);
  const std::vector<std::string> expected = ExpectedLines();
  // Checks the expected tree itself, so an element lost or added by accident in the helpers stops
  // the test here. The total is made up of 49 lines of scales, 32 of structs, 93 of objects, 5 of
  // settings, 6 empty sections and 2 for process.
  ASSERT_EQ(expected.size(), 187u);
  // Stops at the shorter list to stay in bounds. EXPECT lets the loop go on, so one run reports
  // each differing line, and the size check afterwards catches missing or surplus lines.
  for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i)
    EXPECT_EQ(actual[i], expected[i]) << "line " << i + 1;
  EXPECT_EQ(actual.size(), expected.size());
  // 187 lines with no final line feed have 186 separators.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 186);
  EXPECT_EQ(text.back(), '>');
}

// The results are not copied into std::string first as above; for C strings EXPECT_EQ compares the
// pointers, not the characters.
TEST(VarsXml, SameTextAtSameAddressOnEveryCall) { EXPECT_EQ(GetVarsXML(), GetVarsXML()); }

}  // namespace
