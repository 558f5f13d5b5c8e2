#include "settings/json_report.h"

#include <charconv>
#include <unordered_set>

#include "log/log.h"

CReportMessage& CReportMessage::operator<<(const char* text) {
  text_ += text ? text : "(null)";
  return *this;
}

CReportMessage& CReportMessage::operator<<(std::string_view text) {
  text_ += text;
  return *this;
}

// Formatted as "%g" in the "C" locale whatever locale the host process set: a host
// that switches the C runtime to its user's locale must not turn 7.2 into "7,2".
CReportMessage& CReportMessage::operator<<(double value) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  if (result.ec == std::errc()) text_.append(buffer, result.ptr);
  return *this;
}

CJsonReport& CJsonReport::AddPath(std::string_view name) {
  if (!ok) path.emplace_back(name);
  for (CJsonReport& element : ignored) element.path.emplace_back(name);
  return *this;
}

CJsonReport& CJsonReport::AddIndex(std::size_t index) {
  std::string component = "[";
  component += std::to_string(index);
  component += ']';
  return AddPath(component);
}

CJsonReport& CJsonReport::Merge(const CJsonReport& child) {
  if (!child.ok) {
    ok = false;
    path = child.path;
    message << child.message.str();
  }
  ignored.insert(ignored.end(), child.ignored.begin(), child.ignored.end());
  return *this;
}

CJsonReport& CJsonReport::Merge(CJsonReport&& child) {
  if (!child.ok) {
    ok = false;
    path = std::move(child.path);
    message << child.message.str();
  }
  if (ignored.empty()) {
    ignored = std::move(child.ignored);
  } else {
    for (CJsonReport& element : child.ignored) ignored.push_back(std::move(element));
  }
  child = CJsonReport();
  return *this;
}

CJsonReport& CJsonReport::MergeDistinct(const CJsonReport& child) {
  if (!child.ok) {
    ok = false;
    path = child.path;
    message << child.message.str();
  }
  if (child.ignored.empty()) return *this;
  // A request can carry thousands of rejected list elements: compare against a set
  // of this report's texts, not each against each.
  std::unordered_set<std::string> own;
  own.reserve(ignored.size());
  for (const CJsonReport& element : ignored) own.insert(element.GetText());
  for (const CJsonReport& element : child.ignored)
    if (!own.contains(element.GetText())) ignored.push_back(element);
  return *this;
}

std::string CJsonReport::GetText() const {
  std::string text = message.str();
  if (path.empty()) return text;
  text += " in ";
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    if (it != path.rbegin() && (it->empty() || it->front() != '[')) text += '.';
    text += *it;
  }
  return text;
}

// The set-aside copy leaves out the failures already set aside: they stay in this
// list once. Copied into every later failure as well, they would double the memory
// with each failure of a list, and a request of a few dozen bad elements would take
// the host's memory.
void CJsonReport::IgnoreFailure() {
  if (ok) return;
  CJsonReport failed(false);
  failed.path = std::move(path);
  failed.message = std::move(message);
  ignored.push_back(std::move(failed));
  ok = true;
  message.clear();
  path.clear();
}

void LogIgnored(std::string_view prefix, const CJsonReport& report) {
  for (const CJsonReport& element : report.ignored)
    LOGM(LL_WARN, prefix, ": ignored ", element.GetText());
}
