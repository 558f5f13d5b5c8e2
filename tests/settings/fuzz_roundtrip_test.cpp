// Randomised tests: valid settings survive writing and reading back, and arbitrary JSON
// fed to the readers and writers never breaks them (run under ASan and UBSan too).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "json_test_util.h"
#include "settings/enums.h"
#include "settings/json_changes.h"
#include "settings/json_read.h"
#include "settings/json_write.h"

namespace {

// The seed fixes the engine's sequence, so a failing round comes back on the next run. The
// standard leaves the algorithm of uniform_int_distribution open, so another standard library may
// draw other values from the same seed.
class Random {
 public:
  explicit Random(unsigned seed) : engine_(seed) {}
  // Both bounds are included, so a caller picking an array element passes the count minus one. min
  // must not exceed max.
  int Int(int min, int max) { return std::uniform_int_distribution<int>(min, max)(engine_); }
  bool Bool() { return Int(0, 1) == 1; }
  // Any bytes but NUL, which a text read stops at.
  std::string Text() {
    // The length may be 0, so empty texts are covered too.
    std::string text(static_cast<std::size_t>(Int(0, 12)), ' ');
    // Bytes from 128 up rarely form valid UTF-8, so the round trip also has to carry text that is
    // not well formed.
    for (char& c : text) c = static_cast<char>(Int(1, 255));
    return text;
  }

 private:
  std::mt19937 engine_;
};

// Draws each field from the range the reader is expected to accept without complaint. The order of
// the draws matters: one more draw here shifts every later value made from the same seed.
CSettings RandomSettings(Random& random) {
  CSettings settings;
  settings.quality.bitrate =
      kBitrateEnum.items[random.Int(0, static_cast<int>(kBitrateEnum.count) - 1)].value;
  settings.quality.version = random.Int(1, 5);
  settings.quality.rtp = random.Bool();
  settings.recovery.redundancy_delay = random.Int(0, 255);
  settings.recovery.redundancy_overhead = random.Int(0, 255);
  // Tenths only, for example 37 / 10.0 = 3.7. The change tests show 0.25 being written as 0.2, so
  // a finer value could come back different and fail the exact comparison.
  settings.recovery.keyframe_interval = random.Int(0, 50) / 10.0;
  settings.recovery.partial_keyframe_interval = random.Int(0, 50) / 10.0;
  settings.recovery.limit_extra_rate = random.Int(0, 512);
  settings.targets.dests.resize(static_cast<std::size_t>(random.Int(0, 5)));
  for (CDestSettings& dest : settings.targets.dests) {
    dest.on = random.Bool();
    dest.host = random.Text();
    dest.port = random.Int(0, 65535);
    dest.qos = random.Bool();
    dest.iface = random.Text();
    dest.ttl = random.Int(1, 255);
    dest.descr = random.Text();
  }
  return settings;
}

TEST(SettingsFuzz, RandomValidSettingsRoundTripThroughText) {
  Random random(20240506);
  for (int round = 0; round < 300; ++round) {
    // Kept const, as it is the yardstick for the settings read back from the text below.
    const CSettings written = RandomSettings(random);
    JsonValue document;
    ASSERT_TRUE(WriteJson(document, 0, "settings", written).ok);
    std::string text;
    ASSERT_TRUE(
        WriteJsonText(document, text, round % 2 ? JsonTextStyle::Pretty : JsonTextStyle::Compact));
    JsonDocument parsed = ParseJson(text);
    // The second draw fills the target with unrelated values and often a dests list of another
    // length, so a field the reader skips shows up as a difference.
    CSettings read = RandomSettings(random);  // reading must replace every field
    CJsonReport report = ReadJson(parsed["settings"], read, 790);
    // A report stays ok when failures are merely set aside in its ignored list, so both have to be
    // checked.
    ASSERT_TRUE(report.ok && report.ignored.empty()) << text;
    ASSERT_EQ(read, written) << text;
  }
}

// Plain names mixed with indexed ones, including a negative index and dests[7], which is past the
// at most five dests RandomSettings creates. The literals live for the whole run, which RandomJson
// relies on when it stores only pointers to them.
const char* const kKeys[] = {"settings",
                             "vu",
                             "quality",
                             "recovery",
                             "targets",
                             "bitrate",
                             "version",
                             "rtp",
                             "dests",
                             "dests[0]",
                             "dests[-1]",
                             "dests[7]",
                             "port",
                             "ttl",
                             "host",
                             "on",
                             "keyframe_interval",
                             "redundancy_delay",
                             "ifaces",
                             "dest_status",
                             "ifaces[1]",
                             "dest_status[0]",
                             "in",
                             "hold",
                             "x"};

// Fills value with a random tree by calling itself for each member and element, passing depth + 1.
void RandomJson(Random& random, JsonValue& value, int depth) {
  // This allocator is destroyed on return while value keeps its members and strings. That needs an
  // allocator type that does not release its blocks on destruction, as a pool would.
  JsonAllocator allocator;
  // Cases 6 to 8 make containers and are cut off once depth exceeds 4, so the recursion ends: the
  // deepest container sits at depth 4 and its children at depth 5 are scalars.
  switch (random.Int(0, depth > 4 ? 5 : 8)) {
    case 0:
      value.SetNull();
      break;
    case 1:
      value.SetBool(random.Bool());
      break;
    case 2:
      // Reaches past both ends of the range 0 to 65535 that a port accepts, so range failures
      // occur as well as valid numbers.
      value.SetInt(random.Int(-70000, 70000));
      break;
    case 3:
      value.SetDouble(random.Int(-100000, 100000) / 1000.0);
      break;
    case 4: {
      static const char* const kTexts[] = {"320", "V3", "Version 5",       "",
                                           "3",   "x",  "800 kbit/s (V4+)"};
      // 6 is the last index of the seven texts and must change with the list.
      const char* text = kTexts[random.Int(0, 6)];
      value.SetString(text, static_cast<rapidjson::SizeType>(std::char_traits<char>::length(text)),
                      allocator);
      break;
    }
    case 5:
      // Larger than the biggest 32-bit int, 2147483647, so readers meet integers that do not fit
      // one.
      value.SetUint64(3000000000ull + static_cast<unsigned>(random.Int(0, 1000)));
      break;
    case 6:
    case 7: {
      value.SetObject();
      for (int n = random.Int(0, 5); n > 0; --n) {
        JsonValue member;
        RandomJson(random, member, depth + 1);
        // Names are drawn independently, so one object can hold the same name twice. AddMember
        // moves the value out of member, which is why a new one is declared on each pass.
        value.AddMember(JsonValue(rapidjson::StringRef(kKeys[random.Int(0, std::size(kKeys) - 1)])),
                        member, allocator);
      }
      break;
    }
    default: {
      value.SetArray();
      for (int n = random.Int(0, 4); n > 0; --n) {
        JsonValue element;
        RandomJson(random, element, depth + 1);
        value.PushBack(element, allocator);
      }
    }
  }
}

TEST(SettingsFuzz, ArbitraryJsonNeverBreaksReadersOrWriters) {
  Random random(7);
  const JsonOptions option_words[] = {0, 1, 2, 5, 8, 0x42, 0x100, 0x102, 0x316, 0x1ff};
  JsonAllocator allocator;
  for (int round = 0; round < 2000; ++round) {
    JsonValue input;
    RandomJson(random, input, 0);
    const JsonOptions options = option_words[random.Int(0, std::size(option_words) - 1)];

    CProcessVars vars;
    vars.settings = RandomSettings(random);
    // Two entries, so the key ifaces[1] names an existing element when the read starts.
    vars.vu.targets.ifaces = {"a", "b"};
    // Whether the read succeeds is left open, since random input may rightly be rejected. The test
    // asks that it ends cleanly, that the report can be turned into text and that entries set
    // aside are failures.
    CJsonReport read = ReadJson(input, vars, options);
    (void)read.GetText();
    for (const CJsonReport& ignored : read.ignored) EXPECT_FALSE(ignored.ok);

    JsonValue pattern;
    // The writer works in place on its target, so it gets a copy and input stays intact for the
    // change writer further down.
    pattern.CopyFrom(input, allocator);
    CJsonReport written = WriteJson(pattern, vars, options);
    if (written.ok) {
      std::string text;
      EXPECT_TRUE(WriteJsonText(pattern, text));
    }

    JsonValue change_target;
    change_target.CopyFrom(input, allocator);
    // A default reference in each round, so the random settings in vars give the change writer
    // differences to report.
    CProcessVars reference;
    CJsonReport changed = WriteJsonChanges(change_target, vars, reference, options);
    (void)changed.GetText();
  }
}

}  // namespace
