// CJsonReport: the result of every JSON binding operation (write, read, write changes).
//
// A report says whether the operation succeeded, what went wrong (the message), where
// (the path of member names and "[n]" indices, innermost first) and which failures
// were set aside so that the work could go on (the ignored list). Reports of nested
// members are merged outwards; every level adds its own name, so the top-level caller
// gets one report naming the innermost failing member by its full path.
//
// [any-thread] A report belongs to the thread that runs the operation; it has no lock.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The failure message of a report. It takes text and numbers like an output stream
// with default formatting: integers in decimal, doubles as "%g" (6 significant digits,
// the shorter of fixed and scientific notation), always with a decimal point whatever
// locale the process runs in.
class CReportMessage {
 public:
  CReportMessage& operator<<(const char* text);
  CReportMessage& operator<<(std::string_view text);
  CReportMessage& operator<<(const std::string& text) { return *this << std::string_view(text); }
  CReportMessage& operator<<(double value);
  CReportMessage& operator<<(char c) {
    text_ += c;
    return *this;
  }
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) CReportMessage& operator<<(T value) {
    text_ += std::to_string(value);
    return *this;
  }

  const std::string& str() const { return text_; }
  bool empty() const { return text_.empty(); }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

class CJsonReport {
 public:
  CJsonReport() = default;
  explicit CJsonReport(bool is_ok) : ok(is_ok) {}

  // A failed report with the given message, e.g. CJsonReport::Failure("JSON bad index ", n).
  template <typename... Pieces>
  static CJsonReport Failure(const Pieces&... pieces) {
    CJsonReport report(false);
    (report.message << ... << pieces);
    return report;
  }

  // When failed, appends the name to the path; in every case appends it to the path of
  // each set-aside failure (one level deep), so those carry the same path.
  CJsonReport& AddPath(std::string_view name);
  // AddPath with "[index]".
  CJsonReport& AddIndex(std::size_t index);
  // A failed child makes this report fail with the child's path, and the child's
  // message is appended to this one's. The child's set-aside failures are appended to
  // this report's in every case.
  CJsonReport& Merge(const CJsonReport& child);
  CJsonReport& Merge(CJsonReport&& child);
  // Merge, except that a set-aside failure of the child whose text equals one already
  // set aside here is not appended again. For callers that read one request twice
  // (into the live settings and into a reference copy) and report each failure once.
  CJsonReport& MergeDistinct(const CJsonReport& child);
  // The message, then " in " and the path from the outermost component, joined by "."
  // except before "[n]" components. The message alone when the path is empty.
  std::string GetText() const;
  // When failed: appends the failure (message and path, with an empty ignored list of
  // its own) to the ignored list and becomes ok with an empty message and path. Does
  // nothing on an ok report.
  void IgnoreFailure();

  bool ok = true;
  std::vector<std::string> path;  // innermost first
  CReportMessage message;
  std::vector<CJsonReport> ignored;  // oldest first
};

// [any-thread] Logs one WARN line per set-aside failure of the report:
// prefix + ": ignored " + its text. Nothing when the list is empty or WARN is off.
void LogIgnored(std::string_view prefix, const CJsonReport& report);
