// Reading, loading with retries and saving whole JSON documents.
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <sstream>
#include <variant>

#include "settings/json_parse.h"
#include "storage/json_file.h"
#include "storage/preset_provider_memory.h"
#include "support/file_text.h"
#include "support/log_capture.h"

namespace {

// A provider whose reads follow a script: a text to read, or an error code.
class ScriptedProvider : public CPreset_Provider_Memory {
 public:
  // Each OpenRead takes the front step, but the last step stays, so a script of one step gives the
  // same answer however often it is read. {EIO, ENOENT} answers EIO once and ENOENT from then on.
  // The script must hold at least one step, since front() is taken without a check.
  std::deque<std::variant<std::string, int>> script;
  // Counts failed opens too, so that it can be compared with the number of sleeps.
  int reads = 0;

  std::unique_ptr<std::istream> OpenRead(const std::filesystem::path&) override {
    ++reads;
    // A copy, because pop_front destroys the element a reference would still name.
    auto step = script.front();
    if (script.size() > 1) script.pop_front();
    if (const int* code = std::get_if<int>(&step)) {
      // A null stream says only that the open failed; the code set here is what the retry plan is
      // chosen by.
      SetErrorCode(*code);
      return nullptr;
    }
    return std::make_unique<std::istringstream>(std::get<std::string>(step));
  }
};

// Records the sleeps and answers the container check as told.
struct FakeLoadEnvironment {
  // Static like the two functions below, which are handed over by address and have no object to
  // look into. So only one fake can be in use at a time.
  static inline bool container = false;
  static inline std::vector<int> sleeps;
  static bool InContainer() { return container; }
  static void Sleep(int millis) { sleeps.push_back(millis); }

  explicit FakeLoadEnvironment(bool in_container) {
    // The sleeps outlive the object, so they are cleared here; otherwise the waits of one table
    // row would show up in the next.
    container = in_container;
    sleeps.clear();
    // The loader is given a pointer to a member, so this object must outlive every load made under
    // it. The member is already filled in when the constructor's body runs.
    previous = SetJsonLoadEnvironment(&environment);
  }
  ~FakeLoadEnvironment() { SetJsonLoadEnvironment(previous); }

  JsonLoadEnvironment environment{&InContainer, &Sleep};
  const JsonLoadEnvironment* previous;
};

// There is no Finish here: the text arrives when the stream is destroyed at the end of the
// function.
void Put(CPreset_Provider& provider, const char* name, const std::string& text) {
  auto stream = provider.OpenWrite(name);
  *stream << text;
}

// The marker keeps a missing file apart from an empty one, which gives "".
std::string Get(CPreset_Provider& provider, const char* name) {
  auto stream = provider.OpenRead(name);
  if (!stream) return "<none>";
  return ReadAllText(*stream);
}

struct ReadCase {
  const char* text;
  int code;            // 0: read
  const char* detail;  // the whole ErrorText
};

TEST(ReadJSONDocument, MapsEachParseFailureToItsCodeAndText) {
  // The first 256 brackets have offsets 0 to 255 and reach the cap; the one at offset 256 is
  // refused. The string must outlive the table, which keeps only its c_str().
  const std::string past_cap(257, '[');
  // In these rows parse errors 3 and 4 count as a cut-off file, and the others as plain JSON
  // errors. The error decides, not whether the text ran out: "]" fails at its first byte and is
  // still marked as truncated.
  const ReadCase cases[] = {
      {"{\"a\": [1, 2.5]}", 0, ""},
      {"\xEF\xBB\xBF{}", 0, ""},
      // Only a whole byte-order mark is passed over.
      {"\xEF{}", kStorageTruncatedJson,
       "JSON Parsing error 3:Invalid value. @offset=0 [truncated?]"},
      {"\xBB\xBF{}", kStorageTruncatedJson,
       "JSON Parsing error 3:Invalid value. @offset=0 [truncated?]"},
      {"", kStorageEmptyFile, "File is empty"},
      {" \r\n\t", kStorageEmptyFile, "File is empty"},
      {"{", kStorageTruncatedJson,
       "JSON Parsing error 4:Missing a name for object member. @offset=1 [truncated?]"},
      {"{\"a\":", kStorageTruncatedJson, "JSON Parsing error 3:Invalid value. @offset=5 [truncated?]"},
      {"{}x", kStorageJsonError,
       "JSON Parsing error 2:The document root must not be followed by other values. @offset=2"},
      {"{\"a\":\"\xFF\"}", kStorageJsonError,
       "JSON Parsing error 12:Invalid encoding in string. @offset=6"},
      {"{\"a\":\"\\udc00\"}", kStorageJsonError,
       "JSON Parsing error 9:The surrogate pair in string is invalid."},
      {"1e999", kStorageJsonError, "JSON Parsing error 13:Number too big to be stored in double. @offset=0"},
      {"]", kStorageTruncatedJson, "JSON Parsing error 3:Invalid value. @offset=0 [truncated?]"},
      {past_cap.c_str(), kStorageJsonError,
       "JSON Parsing error 16:Nesting deeper than 256 levels. @offset=256"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.text);
    CPreset_Provider_Memory provider;
    Put(provider, "state.json", c.text);
    JsonDocument document;
    // A string to start with, so that both outcomes show: a failed read must leave it, and a good
    // one must replace it, as each readable row holds an object.
    document.SetString("before");
    EXPECT_EQ(ReadJSONDocument(provider, document, "state.json"), c.code == 0);
    EXPECT_EQ(provider.LastErrorCode(), c.code);
    if (c.code != 0) {
      EXPECT_EQ(provider.ErrorText(), c.detail);
      EXPECT_STREQ(document.GetString(), "before");  // a failure keeps the document
    } else {
      EXPECT_TRUE(document.IsObject());
    }
  }
}

// The state file and the requests share one reader: a text and a stream of the same
// bytes give the same result at the same offset.
void ExpectBothPathsRead(const std::string& text, rapidjson::ParseErrorCode code,
                         std::size_t offset = 0) {
  SCOPED_TRACE(text);
  JsonDocument fromText;
  const JsonParseResult parsedText = ParseJson(text, fromText);
  std::istringstream bytes(text);
  JsonDocument fromStream;
  const JsonParseResult parsedStream = ParseJson(bytes, fromStream);
  EXPECT_EQ(parsedText.code, code);
  EXPECT_EQ(parsedStream.code, code);
  // Good text has no error offset to compare, so the default of 0 is never looked at.
  if (code == rapidjson::kParseErrorNone) return;
  EXPECT_EQ(parsedText.offset, offset);
  EXPECT_EQ(parsedStream.offset, offset);
}

TEST(ParseJson, OnlyAWholeByteOrderMarkIsPassedOver) {
  // The mark's bytes count in the offsets: a mark with nothing after it is an empty document at
  // offset 3.
  ExpectBothPathsRead("\xEF\xBB\xBF{}", rapidjson::kParseErrorNone);
  ExpectBothPathsRead("\xEF\xBB\xBF", rapidjson::kParseErrorDocumentEmpty, 3);
  // Part of a mark is no JSON, refused at its first byte; nor is a second mark.
  for (const char* text : {"\xEF{}", "\xEF\xBB{}", "\xBB\xBF{}", "\xBF{}"})
    ExpectBothPathsRead(text, rapidjson::kParseErrorValueInvalid, 0);
  // The first mark is skipped, and the second one begins at byte 3, where a value should start.
  ExpectBothPathsRead("\xEF\xBB\xBF\xEF\xBB\xBF{}", rapidjson::kParseErrorValueInvalid, 3);
}

// For {"a":tru} the word starts at byte 5, but the offset is 8, where "}" stands in place of the
// "e". With a mark in front, {}x moves from offset 2 to 3 + 2 = 5.
TEST(ParseJson, OffsetsCountToTheByteThatCouldNotBeTaken) {
  const struct {
    const char* text;
    rapidjson::ParseErrorCode code;
    std::size_t offset;  // a mark included
  } cases[] = {
      {"]", rapidjson::kParseErrorValueInvalid, 0},
      {"{}x", rapidjson::kParseErrorDocumentRootNotSingular, 2},
      {"\xEF\xBB\xBF{}x", rapidjson::kParseErrorDocumentRootNotSingular, 5},
      {"{\"a\":\"\xFF\"}", rapidjson::kParseErrorStringInvalidEncoding, 6},
      {"{\"a\":tru}", rapidjson::kParseErrorValueInvalid, 8},
  };
  for (const auto& c : cases) ExpectBothPathsRead(c.text, c.code, c.offset);
}

TEST(ReadJSONDocument, MissingFileGivesNoSuchFile) {
  CPreset_Provider_Memory provider;
  // Another code is set first, so ENOENT can only come from the read itself.
  provider.SetErrorCode(kStorageEmptyFile);
  JsonDocument document;
  EXPECT_FALSE(ReadJSONDocument(provider, document, "state.json"));
  EXPECT_EQ(provider.LastErrorCode(), ENOENT);
}

// The sleeps are the expected waits in milliseconds; they also give the number of reads, which is
// one more.
struct RetryCase {
  const char* name;
  bool container;
  std::deque<std::variant<std::string, int>> script;
  bool loaded;
  std::vector<int> sleeps;
};

TEST(LoadJSONFile, RetryPlans) {
  // The whole plan doubles the wait from 5 ms: four retries, five reads, 75 ms of waiting in all.
  const std::vector<int> full{5, 10, 20, 40};
  // The latest failure decides whether to go on, but what came before can matter. Outside a
  // container a missing file is final at once, and also after EIO, yet after an empty read it is
  // waited for: empty, 5 ms, missing, 10 ms, read.
  const RetryCase cases[] = {
      {"empty file", false, {std::string("")}, false, full},
      {"cut-off file", false, {std::string("{")}, false, full},
      {"root followed by more", false, {std::string("{}x")}, false, {}},
      {"root followed by more, container", true, {std::string("{}x")}, false, {}},
      {"nested too deep", false, {std::string(300, '[')}, false, {}},
      {"missing", false, {ENOENT}, false, {}},
      {"missing, container", true, {ENOENT}, false, full},
      {"forbidden", false, {EACCES}, false, {}},
      {"not permitted", false, {EPERM}, false, {}},
      {"busy", false, {EBUSY}, false, full},
      {"interrupted", false, {EINTR}, false, full},
      {"other error, one retry", false, {EIO}, false, {5}},
      {"other error then missing", false, {EIO, ENOENT}, false, {5}},
      {"empty then deleted then there", false, {std::string(""), ENOENT, std::string("{}")}, true,
       {5, 10}},
      {"busy then read", false, {EBUSY, std::string("{}")}, true, {5}},
      // What sits at the name holds no regular file: no wait changes that, anywhere.
      {"a FIFO, socket or device", false, {ENXIO}, false, {}},
      {"a FIFO, socket or device, container", true, {ENXIO}, false, {}},
      {"a directory, container", true, {EISDIR}, false, {}},
      {"a loop of links, container", true, {ELOOP}, false, {}},
      {"empty then a directory", false, {std::string(""), EISDIR}, false, {5}},
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each row, and before the provider, so the sleeps start empty and the real
    // environment is back when the row ends.
    FakeLoadEnvironment environment(c.container);
    ScriptedProvider provider;
    provider.script = c.script;
    JsonDocument document;
    EXPECT_EQ(LoadJSONFile(provider, document, "state.json"), c.loaded);
    EXPECT_EQ(FakeLoadEnvironment::sleeps, c.sleeps);
    // Each wait must be followed by a read, and a final failure by neither: the full plan gives 5
    // reads, an empty one gives 1.
    EXPECT_EQ(provider.reads, static_cast<int>(c.sleeps.size()) + 1);
  }
}

TEST(LoadJSONFile, AnnouncesEachRetry) {
  FakeLoadEnvironment environment(false);
  LogCapture log;
  ScriptedProvider provider;
  // Two different failures, then success: the wait goes on doubling across them, and the
  // successful read adds no message.
  provider.script = {std::string(""), std::string("{"), std::string("{\"settings\":{}}")};
  JsonDocument document;
  EXPECT_TRUE(LoadJSONFile(provider, document, "state.json"));
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                             "Loading state.json: failed to read file (File is empty), retrying in 5 ms",
                             "Loading state.json: failed to read file (JSON Parsing error 4:Missing a "
                             "name for object member. @offset=1 [truncated?]), retrying in 10 ms"}));
}

TEST(SaveJSONFile, WritesPrettyTextThroughTheTemporaryName) {
  CPreset_Provider_Memory provider;
  JsonDocument document;
  document.Parse("{\"a\":[],\"b\":{\"c\":2.0,\"d\":1e-20,\"e\":7}}");
  // The sum is 0.30000000000000004 as a double and is saved as 0.3, just as 1e-20 becomes 0.0.
  // Saved numbers are rounded, so a value read back may differ slightly from the one in memory.
  // 2.0 keeps its decimal point and 7 stays an integer.
  document["b"].AddMember("sum", 0.1 + 0.2, document.GetAllocator());
  ASSERT_TRUE(SaveJSONFile(provider, document, "state.json"));
  EXPECT_EQ(Get(provider, "state.json"),
            "{\n    \"a\": [],\n    \"b\": {\n        \"c\": 2.0,\n        \"d\": 0.0,\n"
            "        \"e\": 7,\n        \"sum\": 0.3\n    }\n}");
  // The temporary file was renamed, not copied, so no second name remains.
  EXPECT_EQ(provider.List(), std::vector<std::filesystem::path>{"state.json"});
  EXPECT_EQ(provider.LastErrorCode(), 0);
}

TEST(SaveJSONFile, RefusalsLeaveTheTargetAsItWas) {
  JsonDocument good;
  good.Parse("{}");
  {
    CPreset_Provider_Memory provider;
    provider.SetReadOnly(true);
    EXPECT_FALSE(SaveJSONFile(provider, good, "state.json"));
    EXPECT_EQ(provider.LastErrorCode(), EROFS);
    EXPECT_EQ(provider.OpenRead("state.json"), nullptr);
  }
  {
    CPreset_Provider_Memory provider;
    EXPECT_FALSE(SaveJSONFile(provider, good, ""));
    EXPECT_EQ(provider.LastErrorCode(), EINVAL);
  }
  {
    LogCapture log;
    CPreset_Provider_Memory provider;
    Put(provider, "state.json", "old");
    JsonDocument nan;
    nan.SetObject();
    // JSON has no form for NaN, so the writer fails on a document that looks valid until then. The
    // old file survives because the text goes to the temporary name first.
    nan.AddMember("x", std::numeric_limits<double>::quiet_NaN(), nan.GetAllocator());
    EXPECT_FALSE(SaveJSONFile(provider, nan, "state.json"));
    EXPECT_EQ(provider.LastErrorCode(), EIO);
    EXPECT_EQ(Get(provider, "state.json"), "old");
    // The half-written temporary file is removed as well.
    EXPECT_EQ(provider.List(), std::vector<std::filesystem::path>{"state.json"});
    EXPECT_TRUE(log.Contains("Failed to save  state.json."));
    EXPECT_TRUE(log.Contains(".tmp"));
  }
}

}  // namespace
