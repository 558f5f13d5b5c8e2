// The two line forms of the log files: plain and semicolon-separated (CSV).
#pragma once

#include <cstddef>
#include <string>

#include "log/log_record.h"

// The first line of a CSV log file.
inline constexpr wchar_t kCsvLogHeader[] = L"Date;Time;Severity;TID;This;Function;Message\n";

// A CSV message longer than this many UTF-16 units is cut and ends in "...".
inline constexpr std::size_t kCsvMessageLimit = 32000;

// [any-thread] "2024-03-05 14:07:09.042 WARN  message\n": local date and time with
// milliseconds, the level name left-aligned in five characters, the whole message.
std::wstring FormatLogLine(const CLogRecord& record);

// [any-thread] "2024/03/05;14:07:09.042;WARN;812;0;@77;"message"\n": local date, time,
// level, thread id, object address, function "@" line and the message quoted as in CSV
// (double quotes doubled), cut to 32000 UTF-16 units plus "..." when longer.
std::wstring FormatCsvLogLine(const CLogRecord& record);
