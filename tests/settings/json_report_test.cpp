/*
 * Checks the report that readers and writers return: a success flag, a message, the path to the
 * failing value and a list of failures that were set aside. A failure starts at the innermost
 * value, gains path components on its way outward, and may be set aside or merged into another
 * report. The tests build such reports by hand and look mostly at the text from GetText.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "settings/json_report.h"

namespace {

// Components are added from the inside out, the order in which a failure passes through nested
// values on its way to the caller.
CJsonReport FailedAt(const char* message, std::initializer_list<const char*> path_innermost_first) {
  CJsonReport report = CJsonReport::Failure(message);
  for (const char* component : path_innermost_first) report.AddPath(component);
  return report;
}

// A component that begins with a bracket is attached directly, others after a dot, so port, [2],
// dests gives dests[2].port. An empty component still gets its dot, hence "a.".
TEST(JsonReport, TextJoinsPathFromOutermost) {
  struct Case {
    std::initializer_list<const char*> path;
    const char* text;
  } cases[] = {
      {{}, "m"},
      {{"bitrate", "quality", "settings"}, "m in settings.quality.bitrate"},
      {{"[0]", "dests"}, "m in dests[0]"},
      {{"[3]"}, "m in [3]"},
      {{"port", "[2]", "dests", "targets", "settings"}, "m in settings.targets.dests[2].port"},
      {{"", "a"}, "m in a."},
  };
  for (const Case& c : cases) EXPECT_EQ(FailedAt("m", c.path).GetText(), c.text);
}

TEST(JsonReport, AddIndexWritesBracketedNumber) {
  CJsonReport report = CJsonReport::Failure("x");
  report.AddIndex(12).AddPath("dests");
  EXPECT_EQ(report.GetText(), "x in dests[12]");
}

// Floating-point numbers follow the default stream format: six significant digits, no trailing
// zeros, and an exponent for 1e6. The largest 32-bit unsigned value must not turn into -1.
TEST(JsonReport, MessageFormatsNumbersLikeAStream) {
  CJsonReport report;
  report.message << "v " << 7.2 << ' ' << 5.0 << ' ' << 0.0001 << ' ' << 1e6 << ' ' << -3 << ' '
                 << 4294967295u;
  EXPECT_EQ(report.message.str(), "v 7.2 5 0.0001 1e+06 -3 4294967295");
}

// Switches the C runtime's numeric locale to one with a decimal comma, as a host may do
// for its user, and restores it afterwards. `active` is false where no such locale exists.
class CommaLocale {
 public:
  // Passing null only asks for the current name. It is copied into a string because later
  // setlocale calls may overwrite the buffer it points to.
  CommaLocale() : saved_(std::setlocale(LC_NUMERIC, nullptr)) {
    for (const char* name : {"German_Germany.1252", "de_DE.UTF-8", "de_DE", "fr_FR.UTF-8"}) {
      if (!std::setlocale(LC_NUMERIC, name)) continue;
      char text[16];
      // A locale's name does not prove that it uses a comma, so a sample number is printed and the
      // result decides.
      std::snprintf(text, sizeof text, "%g", 7.2);
      if (std::string(text) == "7,2") {
        active = true;
        return;
      }
    }
    // A candidate may have been set and then rejected for lacking the comma, so the saved locale
    // is put back.
    std::setlocale(LC_NUMERIC, saved_.c_str());
  }
  // The locale belongs to the whole process, so it has to be restored on every way out of a test,
  // a skip included, or later tests would format numbers differently.
  ~CommaLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }

  bool active = false;

 private:
  std::string saved_;
};

TEST(JsonReport, MessageNumbersIgnoreTheProcessLocale) {
  CommaLocale locale;
  if (!locale.active) GTEST_SKIP() << "no locale with a decimal comma on this system";
  CJsonReport report;
  // 1234567.0 would also reveal digit grouping, and six significant digits make it 1.23457e+06.
  report.message << 7.2 << ' ' << 0.0001 << ' ' << 1234567.0;
  EXPECT_EQ(report.message.str(), "7.2 0.0001 1.23457e+06");
}

// A successful report has no failing value to locate, so AddPath leaves its own path empty but
// still extends the path of each failure set aside.
TEST(JsonReport, OkReportKeepsEmptyPathButPathsItsIgnoredFailures) {
  CJsonReport report;
  report.ignored.push_back(FailedAt("a", {"x"}));
  report.ignored.push_back(FailedAt("b", {}));
  report.AddPath("outer");
  EXPECT_TRUE(report.ok);
  EXPECT_TRUE(report.path.empty());
  EXPECT_EQ(report.ignored[0].GetText(), "a in outer.x");
  EXPECT_EQ(report.ignored[1].GetText(), "b in outer");
}

// The failure goes to the end of the ignored list with its message and path, and the report itself
// becomes ok and blank. On a report that is already ok, nothing is added.
TEST(JsonReport, IgnoreFailureSetsAsideTheFailureAlone) {
  CJsonReport ok;
  ok.IgnoreFailure();
  EXPECT_TRUE(ok.ok);
  EXPECT_TRUE(ok.ignored.empty());

  CJsonReport report = FailedAt("bad", {"port"});
  report.ignored.push_back(FailedAt("older", {}));
  report.IgnoreFailure();
  EXPECT_TRUE(report.ok);
  EXPECT_TRUE(report.message.empty());
  EXPECT_TRUE(report.path.empty());
  ASSERT_EQ(report.ignored.size(), 2u);
  EXPECT_EQ(report.ignored[1].GetText(), "bad in port");
  EXPECT_FALSE(report.ignored[1].ok);
  // The older failure stays listed once, not again inside the newer one.
  EXPECT_TRUE(report.ignored[1].ignored.empty());
}

TEST(JsonReport, MergeTakesFailureAndAppendsIgnored) {
  CJsonReport parent;
  parent.ignored.push_back(FailedAt("first", {}));
  CJsonReport child = FailedAt("child", {"b", "a"});
  child.ignored.push_back(FailedAt("second", {}));

  // Passed as an lvalue, so child must stay intact: it is merged again by move further down.
  parent.Merge(child);
  EXPECT_FALSE(parent.ok);
  EXPECT_EQ(parent.GetText(), "child in a.b");
  ASSERT_EQ(parent.ignored.size(), 2u);
  EXPECT_EQ(parent.ignored[0].GetText(), "first");
  EXPECT_EQ(parent.ignored[1].GetText(), "second");

  // A moved-in child gives the same result.
  CJsonReport moved_parent;
  moved_parent.ignored.push_back(FailedAt("first", {}));
  moved_parent.Merge(std::move(child));
  EXPECT_EQ(moved_parent.GetText(), parent.GetText());
  EXPECT_EQ(moved_parent.ignored.size(), 2u);
}

// A successful child neither clears the parent's failure nor touches its path, so children can be
// merged in turn without losing an earlier failure.
TEST(JsonReport, MergeOfCleanOkChildChangesNothing) {
  CJsonReport parent = FailedAt("keep", {"p"});
  parent.Merge(CJsonReport());
  EXPECT_EQ(parent.GetText(), "keep in p");
  EXPECT_TRUE(parent.ignored.empty());
}

// Both lists hold the same failure with the same message and path, as when one input is read
// twice. It is kept once, and only the entry that is new is appended.
TEST(JsonReport, MergeDistinctListsEachSetAsideFailureOnce) {
  CJsonReport live;
  live.ignored.push_back(
      FailedAt("JSON value 70000: out of range[0,65535]", {"port", "[1]", "dests"}));
  CJsonReport reference;
  reference.ignored.push_back(
      FailedAt("JSON value 70000: out of range[0,65535]", {"port", "[1]", "dests"}));
  reference.ignored.push_back(FailedAt("other", {}));
  live.MergeDistinct(reference);
  ASSERT_EQ(live.ignored.size(), 2u);
  EXPECT_EQ(live.ignored[1].GetText(), "other");
}

// Changes to the copy's message, path and ignored entries must not reach the original, so each
// part has to be duplicated.
TEST(JsonReport, CopiesAreDeep) {
  CJsonReport original = FailedAt("m", {"a"});
  original.ignored.push_back(FailedAt("i", {}));
  CJsonReport copy = original;
  copy.message << "more";
  copy.AddPath("b");
  copy.ignored[0].message << "!";
  EXPECT_EQ(original.GetText(), "m in a");
  EXPECT_EQ(original.ignored[0].GetText(), "i");

  CJsonReport assigned = CJsonReport::Failure("old");
  // Assignment replaces the old message rather than appending to it.
  assigned = original;
  EXPECT_EQ(assigned.GetText(), "m in a");
}

}  // namespace
