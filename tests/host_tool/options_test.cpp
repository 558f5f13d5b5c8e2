/*
 * Checks how the command lines of the host tool and the receiver are read, and the text helpers
 * around them: log levels, UTF-8 and UTF-16 conversion, and the JSON that goes to and comes from
 * the plug-in. Both option parsers return a variant that holds either the filled options or one
 * error text, so a test asks which one is held and then reads it. Most cases sit in tables whose
 * rows carry the input and the exact result, and the loop below a table runs every row the same
 * way. The status tests go from JSON answers to the words shown on screen, and from options to
 * request text. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_log.h"
#include "host_options.h"
#include "receive_options.h"
#include "status_view.h"
#include "utf16.h"

namespace {

// The list holds the arguments alone, without the program's name in front: the first word already
// counts, so {"stray"} is refused and {"json", ...} picks the mode.
std::variant<HostOptions, std::string> Parse(std::vector<std::string> args) { return ParseHostOptions(args); }

// One long command line covers the options of a run together, because some depend on each other:
// --wav is accepted here only since --receive is there too.
TEST(HostOptions, ValuesAreRead) {
  const auto parsed = Parse({"--frames", "960", "--seconds", "2.5", "--dest", "127.0.0.1:9000", "--dest",
                             "receiver.example:7", "--param", "LOG_HEADER=a=b", "--param", "X=", "--set", "{}",
                             "--state-dir", "s", "--log-level", "debug", "--receive", "0", "--wav", "w.wav",
                             "--file-mode", "--quiet"});
  // The message after << is evaluated only when the assertion fails. On success the variant holds
  // no string, and std::get would throw.
  ASSERT_TRUE(std::holds_alternative<HostOptions>(parsed)) << std::get<std::string>(parsed);
  const auto& o = std::get<HostOptions>(parsed);
  // No mode word was given, so run is the default.
  EXPECT_EQ(o.mode, HostOptions::Mode::kRun);
  EXPECT_EQ(o.frames, 960u);
  EXPECT_DOUBLE_EQ(o.seconds, 2.5);
  // A repeated --dest adds a destination instead of replacing the one before. This has to be an
  // ASSERT, since the next lines index the second element.
  ASSERT_EQ(o.dests.size(), 2u);
  EXPECT_EQ(o.dests[1].host, "receiver.example");
  EXPECT_EQ(o.dests[1].port, 7);
  ASSERT_EQ(o.params.size(), 2u);
  // Only the first '=' separates name from value: LOG_HEADER=a=b gives the name LOG_HEADER and the
  // value a=b.
  EXPECT_EQ(o.params[0], (std::pair<std::string, std::string>{"LOG_HEADER", "a=b"}));
  // An empty value is allowed, while an empty name ("=v") is refused in the table of bad input
  // below.
  EXPECT_EQ(o.params[1].second, "");
  // Level names are read in any case as far as tried: "debug" here gives 10, the level
  // LogLevelName calls DEBUG.
  EXPECT_EQ(o.log_level, 10);
  // Port 0 is a real choice and not the same as leaving --receive out, or --wav would have been
  // refused.
  EXPECT_EQ(o.receive_port, 0);
  EXPECT_TRUE(o.file_mode && o.quiet);

  const auto json = Parse({"json", "--preset-dir", "p"});
  ASSERT_TRUE(std::holds_alternative<HostOptions>(json));
  EXPECT_EQ(std::get<HostOptions>(json).mode, HostOptions::Mode::kJson);
}

// The error texts are compared whole, so a change of wording or of a limit in the parser must be
// made here too. Limits are tried on the first value outside them: for --frames, 0 and 1048577
// around the range 1 to 1048576. Values appear in the message as typed, except that bytes which
// are not valid UTF-8 are written as \xNN.
TEST(HostOptions, BadInputGivesOneClearError) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "12x"}, "--frames needs a whole number from 1 to 1048576, not '12x'"},
      {{"--frames", "0"}, "--frames needs a whole number from 1 to 1048576, not '0'"},
      {{"--frames", "1048577"}, "--frames needs a whole number from 1 to 1048576, not '1048577'"},
      {{"--seconds", "0"}, "--seconds needs a number above 0 and at most 3600, not '0'"},
      {{"--seconds=."}, "--seconds needs a number above 0 and at most 3600, not '.'"},
      // An empty name would quietly mean the default, or nothing at all.
      {{"--receive", "0", "--wav", ""}, "--wav needs a file name, not ''"},
      {{"--plugin="}, "--plugin needs a file name, not ''"},
      {{"--state-dir", ""}, "--state-dir needs a folder name, not ''"},
      {{"json", "--preset-dir="}, "--preset-dir needs a folder name, not ''"},
      {{"--dest", ""}, "--dest needs HOST:PORT (port 1-65535), not ''"},
      {{"--dest", "h:"}, "--dest needs HOST:PORT (port 1-65535), not 'h:'"},
      {{"--dest", "h:0"}, "--dest needs HOST:PORT (port 1-65535), not 'h:0'"},
      {{"--set", ""}, "--set needs a JSON object such as {\"settings\":{...}}, not ''"},
      {{"--param", ""}, "--param needs NAME=VALUE, not ''"},
      {{"--log-level", ""}, "--log-level needs 0-10 or a level name (FATAL ... DEBUG), not ''"},
      {{"--receive", ""}, "--receive needs a port 0-65535, not ''"},
      {{"--seconds", "-1"}, "--seconds needs a number above 0 and at most 3600, not '-1'"},
      {{"--dest", "host"}, "--dest needs HOST:PORT (port 1-65535), not 'host'"},
      {{"--dest", "h:70000"}, "--dest needs HOST:PORT (port 1-65535), not 'h:70000'"},
      {{"--dest", ":5"}, "--dest needs HOST:PORT (port 1-65535), not ':5'"},
      {{"--param", "=v"}, "--param needs NAME=VALUE, not '=v'"},
      {{"--log-level", "LOUD"}, "--log-level needs 0-10 or a level name (FATAL ... DEBUG), not 'LOUD'"},
      {{"--receive", "65536"}, "--receive needs a port 0-65535, not '65536'"},
      {{"--state-dir", "a", "--preset-dir", "b"}, "--state-dir and --preset-dir exclude each other"},
      {{"--wav", "x.wav"}, "--wav needs --receive"},
      {{"--set", "notjson"}, "--set needs a JSON object such as {\"settings\":{...}}, not 'notjson'"},
      {{"--set", "[1]"}, "--set needs a JSON object such as {\"settings\":{...}}, not '[1]'"},
      // Only a request's start may hold a byte-order mark: inside {"set":...} the plug-in
      // refuses it.
      {{"--set", "\xEF\xBB\xBF{\"settings\":{}}"},
       "--set starts with a byte-order mark, which the plug-in refuses inside the request {\"set\":...} that "
       "carries it: '\xEF\xBB\xBF{\"settings\":{}}'"},
      // The plug-in takes the folder as UTF-16: bytes with no such form are refused.
      {{"--state-dir", "st\xE4nde"},
       "--state-dir 'st\\xE4nde' is not valid UTF-8: the plug-in takes the folder's path as UTF-16, which cannot "
       "carry those bytes"},
      {{"--preset-dir", "a\xED\xA0\x80"},  // an encoded surrogate
       "--preset-dir 'a\\xED\\xA0\\x80' is not valid UTF-8: the plug-in takes the folder's path as UTF-16, which "
       "cannot carry those bytes"},
      {{"--bogus", "1"}, "unknown option '--bogus'"},
      {{"stray"}, "unexpected argument 'stray'"},
      // The forms getopt_long knows, with the tools' own error texts.
      {{"--bogus=1"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--quiet=1"}, "--quiet takes no value"},
      {{"--se", "1"}, "option '--se' is ambiguous (--seconds, --set)"},
      {{"--", "--quiet"}, "unexpected argument '--quiet'"},
      {{"run", "json"}, "unexpected argument 'json'"},
      // Numbers are decimal and nothing else.
      {{"--seconds", "0x2"}, "--seconds needs a number above 0 and at most 3600, not '0x2'"},
      {{"--seconds=1e1"}, "--seconds needs a number above 0 and at most 3600, not '1e1'"},
      {{"--seconds", "3601"}, "--seconds needs a number above 0 and at most 3600, not '3601'"},
      {{"--frames", "0x100"}, "--frames needs a whole number from 1 to 1048576, not '0x100'"},
      {{"--receive", "99999"}, "--receive needs a port 0-65535, not '99999'"},
      {{"--dest", "[::1]:9000"},
       "--dest takes an IPv4 address or a host name, not the IPv6 address in '[::1]:9000' (the stand-in "
       "encoder and the receiver speak IPv4 only)"},
  };
  for (const auto& c : cases) {
    const auto parsed = Parse(c.args);
    // When the parser wrongly accepts the arguments there is no error text to show, so the
    // expected one names the row.
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.error;
    EXPECT_EQ(std::get<std::string>(parsed), c.error);
  }
}

// json mode refuses every option it has no use for, as a bad command line.
TEST(HostOptions, JsonModeRefusesWhatItDoesNotUse) {
  // The values are ones a run accepts, so the mode is the reason for the refusal. The one
  // exception is --wav without --receive, which a run refuses as well: here the json mode message
  // must win over "--wav needs --receive".
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--seconds", "2"}, "--seconds does not apply in json mode, which streams no audio"},
      {{"--file-mode"}, "--file-mode does not apply in json mode, which streams no audio"},
      {{"--receive", "5"}, "--receive does not apply in json mode, which streams no audio"},
      {{"--wav", "x.wav"}, "--wav does not apply in json mode, which streams no audio"},
      {{"--quiet"}, "--quiet does not apply in json mode, which shows no status line"},
      {{"--dest", "127.0.0.1:9"},
       "--dest does not apply in json mode, which sends only the requests on stdin (set destinations with a "
       "\"set\" request there)"},
      {{"--set", "{}"},
       "--set does not apply in json mode, which sends only the requests on stdin (put the \"set\" request there)"},
  };
  for (const auto& c : cases) {
    // Each row is appended to a json command line that is accepted by itself, so the appended
    // option alone causes the error.
    std::vector<std::string> args = {"json", "--state-dir", "s"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto parsed = Parse(args);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.error;
    EXPECT_EQ(std::get<std::string>(parsed), c.error);
  }
  // What it uses is taken; valid UTF-8 outside ASCII too.
  const auto taken = Parse({"json", "--plugin", "p", "--frames", "512", "--param", "A=1", "--log-level", "3",
                            "--state-dir", "H\xC3\xA4user \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5"});
  ASSERT_TRUE(std::holds_alternative<HostOptions>(taken)) << std::get<std::string>(taken);
  // The folder is kept as the same UTF-8 bytes, with characters of two, three and four bytes in
  // it. Conversion to UTF-16 is not visible in the options.
  EXPECT_EQ(std::get<HostOptions>(taken).state_dir, "H\xC3\xA4user \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5");
}

// The abbreviation --sec fits --seconds only, whereas --se in the table of bad input also fits
// --set and is ambiguous. After "--" a word can still be the mode, but something that looks like
// an option is then a plain, unexpected argument.
TEST(HostOptions, GnuFormsAreRead) {
  const struct {
    std::vector<std::string> args;
    // Rows that do not set --seconds expect its default, 10.
    double seconds;
    HostOptions::Mode mode;
    bool help, version;
  } cases[] = {
      {{"--seconds=2"}, 2, HostOptions::Mode::kRun, false, false},
      {{"--sec", ".5"}, 0.5, HostOptions::Mode::kRun, false, false},  // a unique abbreviation
      {{"--frames", "512", "json"}, 10, HostOptions::Mode::kJson, false, false},  // an option before the mode
      {{"--frames=512", "--", "json"}, 10, HostOptions::Mode::kJson, false, false},
      {{"--version"}, 10, HostOptions::Mode::kRun, false, true},
      {{"-V", "--wav", "x"}, 10, HostOptions::Mode::kRun, false, true},  // no checks after --version
      {{"json", "-h"}, 10, HostOptions::Mode::kJson, true, false},
  };
  for (const auto& c : cases) {
    const auto parsed = Parse(c.args);
    ASSERT_TRUE(std::holds_alternative<HostOptions>(parsed)) << c.args[0] << ": " << std::get<std::string>(parsed);
    const auto& o = std::get<HostOptions>(parsed);
    EXPECT_DOUBLE_EQ(o.seconds, c.seconds) << c.args[0];
    EXPECT_EQ(o.mode, c.mode) << c.args[0];
    EXPECT_EQ(o.help, c.help) << c.args[0];
    EXPECT_EQ(o.version, c.version) << c.args[0];
  }
}

TEST(ReceiveOptions, ReadAndRefused) {
  // The port is the one positional argument and may stand between options. Unlike the host tool,
  // the receiver takes whole seconds only: 1.5 is refused below.
  const auto ok = ParseReceiveOptions({"--compare", "--wav=got.wav", "--frames", "512", "8854", "--seconds=3"});
  ASSERT_TRUE(std::holds_alternative<ReceiveOptions>(ok)) << std::get<std::string>(ok);
  const auto& o = std::get<ReceiveOptions>(ok);
  EXPECT_EQ(o.port, 8854);
  EXPECT_EQ(o.frames, 512u);
  EXPECT_EQ(o.seconds, 3u);
  EXPECT_TRUE(o.compare);
  EXPECT_EQ(o.wav, "got.wav");
  // Asking for help must work without a port, although an empty command line is refused with "the
  // port is missing".
  for (const char* help : {"-h", "--help"}) {
    const auto parsed = ParseReceiveOptions({help});
    ASSERT_TRUE(std::holds_alternative<ReceiveOptions>(parsed)) << help;
    EXPECT_TRUE(std::get<ReceiveOptions>(parsed).help);
  }
  EXPECT_TRUE(std::get<ReceiveOptions>(ParseReceiveOptions({"--version"})).version);

  // A number too long for 64 bits, such as 123456789012345678901, must still be reported as out of
  // range with all its digits, not as something that is no number. The "--" before -5 keeps it
  // from being read as an option.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"99999"}, "port 99999 is out of range (0-65535)"},
      {{"123456789012345678901"}, "port 123456789012345678901 is out of range (0-65535)"},
      {{}, "the port is missing"},
      {{"0x10"}, "the port must be a whole number, not '0x10'"},
      {{"--", "-5"}, "the port must be a whole number, not '-5'"},
      {{"1", "2"}, "unexpected argument '2'"},
      {{"--seconds", "1.5", "1"}, "--seconds needs a whole number from 1 to 86400, not '1.5'"},
      {{"--wav"}, "--wav needs a value"},
      // A zero or an empty name would quietly mean what leaving the option out means.
      {{"--seconds", "0", "1"}, "--seconds needs a whole number from 1 to 86400, not '0'"},
      {{"--seconds", "86401", "1"}, "--seconds needs a whole number from 1 to 86400, not '86401'"},
      {{"--frames=0", "1"}, "--frames needs a whole number from 1 to 1048576, not '0'"},
      {{"--frames", "1048577", "1"}, "--frames needs a whole number from 1 to 1048576, not '1048577'"},
      {{"--wav=", "1"}, "--wav needs a file name, not ''"},
      {{""}, "the port must be a whole number, not ''"},
      {{"--bogus", "1"}, "unknown option '--bogus'"},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseReceiveOptions(c.args);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.error;
    EXPECT_EQ(std::get<std::string>(parsed), c.error);
  }
}

TEST(HostLog, LevelNamesAndParsing) {
  EXPECT_STREQ(LogLevelName(1), "FATAL");
  EXPECT_STREQ(LogLevelName(5), "VERB");
  EXPECT_STREQ(LogLevelName(10), "DEBUG");
  // Numbers just outside 1 to 10 get a name too, so a lookup with an odd level still has text to
  // print.
  EXPECT_STREQ(LogLevelName(0), "NONE");
  EXPECT_STREQ(LogLevelName(11), "NONE");
  EXPECT_EQ(ParseLogLevel("warn"), 3);
  // Names may end in a digit that is part of the name: VERB is 5 and VERB3 is 7.
  EXPECT_EQ(ParseLogLevel("VERB3"), 7);
  EXPECT_EQ(ParseLogLevel("0"), 0);
  EXPECT_EQ(ParseLogLevel("10"), 10);
  EXPECT_FALSE(ParseLogLevel("11"));
  EXPECT_FALSE(ParseLogLevel(""));
  EXPECT_FALSE(ParseLogLevel("-1"));
}

TEST(Utf16, RoundTripsAndReplacesBadInput) {
  const std::string text = "state \xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5.json";  // é € 🎵
  const PluginWString wide = Utf16FromUtf8(text);
  // 20 bytes of UTF-8 become 15 units: six for "state ", one each for é and €, two for the note,
  // five for ".json".
  EXPECT_EQ(wide.size(), 6u + 1 + 1 + 2 + 5);  // the note is a surrogate pair
  EXPECT_EQ(Utf8FromUtf16(wide.c_str()), text);
  // The literals are split because "\xFFb" would be read as one hexadecimal escape that swallows
  // the b. The bad byte becomes U+FFFD, and the text after it survives.
  EXPECT_EQ(Utf8FromUtf16(Utf16FromUtf8("a\xFF" "b").c_str()), "a\xEF\xBF\xBD" "b");
  // A high surrogate without its partner is replaced alone: the y that follows must not be
  // consumed as its second half.
  const PluginWChar lone[] = {'x', 0xD800, 'y', 0};
  EXPECT_EQ(Utf8FromUtf16(lone), "x\xEF\xBF\xBDy");
  EXPECT_EQ(Utf8FromUtf16(nullptr), "");
}

// Windows lets a file name hold a lone surrogate; its UTF-8 form would be U+FFFD, which
// names another file, so the command line refuses it.
TEST(Utf16, OnlyPairedSurrogatesAreValid) {
  const struct {
    std::vector<PluginWChar> text;  // without its NUL
    bool valid;
  } cases[] = {
      {{'a', 0xD83C, 0xDFB5, 'b'}, true},  // a pair
      {{}, true},
      {{'x', 0xD800, 'y'}, false},  // a high one alone
      {{'x', 0xD800}, false},       // at the end
      {{0xDC00, 'y'}, false},       // a low one alone
      {{0xDFB5, 0xD83C}, false},    // the wrong way round
  };
  for (const auto& c : cases) {
    // The string supplies the terminating NUL that the rows leave out and that c_str() needs to
    // end the text.
    PluginWString text(c.text.begin(), c.text.end());
    EXPECT_EQ(IsValidUtf16(text.c_str()), c.valid) << Utf8FromUtf16(text.c_str());
  }
  EXPECT_TRUE(IsValidUtf16(nullptr));
}

// Looking for U+FFFD in a converted text could not tell bad bytes from a genuine U+FFFD, which is
// why that character has its own row as valid. The last row encodes 0x140000, beyond the last code
// point.
TEST(Utf16, OnlyValidUtf8HasAUtf16Form) {
  const struct {
    std::string text;
    bool valid;
    const char* shown;
  } cases[] = {
      {"Zust\xC3\xA4nde \xF0\x9F\x8E\xB5", true, "Zust\xC3\xA4nde \xF0\x9F\x8E\xB5"},
      {"\xEF\xBF\xBD", true, "\xEF\xBF\xBD"},  // U+FFFD itself is a character
      {"", true, ""},
      {"a\xE4" "b", false, "a\\xE4" "b"},          // Latin-1
      {"\xC0\xAF", false, "\\xC0\\xAF"},          // overlong '/'
      {"x\xE6\x97", false, "x\\xE6\\x97"},        // cut at the end
      {"\xF5\x80\x80\x80", false, "\\xF5\\x80\\x80\\x80"},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShowInvalidUtf8(c.text), c.shown);
    // Valid text comes back unchanged, so comparing the result with the input is itself the
    // validity check.
    EXPECT_EQ(ShowInvalidUtf8(c.text) == c.text, c.valid) << c.shown;
  }
}

TEST(StatusView, GetAnswerAndRequests) {
  // Three destinations meet only two status entries: the third is off and must be listed without
  // one.
  const std::string get =
      R"({"get":{"settings":{"targets":{"dests":[{"on":true,"host":"127.0.0.1","port":5000},)"
      R"({"on":true,"host":"10.0.0.9","port":6000},{"on":false,"host":"h","port":1}]}},)"
      R"("vu":{"settings":{"quality":{"status":"OK"},"targets":{"dest_status":[{"error":false,"error_string":""},)"
      R"({"error":true,"error_string":"no route"}]}}}}})";
  const StatusView view = ParseStatus(get);
  EXPECT_EQ(view.encoder, "OK");
  EXPECT_EQ(view.destinations,
            (std::vector<std::string>{"127.0.0.1:5000 ok", "10.0.0.9:6000 error: no route", "h:1 off"}));
  EXPECT_EQ(view.destinations_on, 2u);
  // Text that is no JSON yields a placeholder instead of a failure, so the status line can still
  // be drawn.
  EXPECT_EQ(ParseStatus("not json").encoder, "?");

  // A change answer is always an object; only one with something inside counts as a change.
  EXPECT_FALSE(ChangeReported(R"({"change":{}})"));
  EXPECT_TRUE(ChangeReported(R"({"change":{"vu":{}}})"));
  EXPECT_EQ(DestinationsRequest({{"127.0.0.1", 5000}}),
            R"({"set":{"settings":{"targets":{"dests":[{"on":true,"host":"127.0.0.1","port":5000}]}}}})");
  // Bare settings are wrapped in a "set" request, a text that already is one passes through as it
  // stands, and an empty result means refused.
  EXPECT_EQ(SetRequest(R"({"settings":{}})"), R"({"set":{"settings":{}}})");
  EXPECT_EQ(SetRequest(R"({"set":{"settings":{}}})"), R"({"set":{"settings":{}}})");
  EXPECT_EQ(SetRequest("[1]"), "");
  // A text that is the request itself may start with a mark: the plug-in skips it there.
  EXPECT_EQ(SetRequest("\xEF\xBB\xBF{\"set\":{}}"), "\xEF\xBB\xBF{\"set\":{}}");
  // This text would need wrapping, which would move the mark inside the request, so it is refused.
  EXPECT_EQ(SetRequest("\xEF\xBB\xBF{\"settings\":{}}"), "");
  std::string why;
  EXPECT_TRUE(AnswerOk(R"({"OK":{"command":"set"}})", why));
  EXPECT_FALSE(AnswerOk(R"({"ERROR":{"command":"set","message":"m"}})", why));
  // The reason is the whole answer, not just its message field.
  EXPECT_EQ(why, R"({"ERROR":{"command":"set","message":"m"}})");

  EXPECT_TRUE(AnswerIsError(R"({"ERROR":{"command":"_unknown_","message":"Bad JSON string"}})"));
  EXPECT_TRUE(AnswerIsError(""));  // the plug-in gave no answer
  EXPECT_FALSE(AnswerIsError(R"({"get":{"settings":{}}})"));
  EXPECT_FALSE(AnswerIsError(R"({"OK":{"command":"set"}})"));

  EXPECT_EQ(AnswerWarnings(R"({"OK":{"command":"set","warnings":["JSON value 9999: out of range","b \u00e4"]}})"),
            (std::vector<std::string>{"JSON value 9999: out of range", "b \xC3\xA4"}));
  EXPECT_TRUE(AnswerWarnings(R"({"OK":{"command":"set"}})").empty());
  EXPECT_TRUE(AnswerWarnings(R"({"ERROR":{"command":"set","warnings":["x"]}})").empty());
  EXPECT_TRUE(AnswerWarnings("").empty());
  // A warning line shows the request on one line, cut when long.
  EXPECT_EQ(OneLine("{\"set\":\r\n{}}", 20), "{\"set\":  {}}");
  // The limit counts characters, not bytes, and the dots come on top: two of three characters are
  // kept, four bytes in all.
  EXPECT_EQ(OneLine("\xC3\xA4\xC3\xA4\xC3\xA4", 2), "\xC3\xA4\xC3\xA4...");
}

TEST(StatusView, TheLiveLineIsCutToTheTerminal) {
  const std::string line = "  1.0 s  chunks 759  encoder OK  h\xC3\xA9te:5000 ok";  // "hete" with an e-acute
  // Width 0 stands for no terminal and leaves the line whole, while width 1 leaves nothing once
  // the spare column is taken off.
  EXPECT_EQ(FitToWidth(line, 0), line);  // no terminal
  EXPECT_EQ(FitToWidth(line, 200), line);
  EXPECT_EQ(FitToWidth(line, 11), "  1.0 s  c");  // a column spare
  // The two bytes of the e-acute are one column and are never split.
  EXPECT_EQ(FitToWidth(line, 37), "  1.0 s  chunks 759  encoder OK  h\xC3\xA9t");
  // Width 36 leaves 35 columns, and the e-acute is the 35th. One column less drops both of its
  // bytes.
  EXPECT_EQ(FitToWidth(line, 36), "  1.0 s  chunks 759  encoder OK  h\xC3\xA9");
  EXPECT_EQ(FitToWidth(line, 35), "  1.0 s  chunks 759  encoder OK  h");
  EXPECT_EQ(FitToWidth(line, 1), "");
}

}  // namespace
