// The host's log function: the plug-in's log lines go to stderr, each behind its level
// name ("ERROR plugqrnl ..."), filtered by the host's level (--log-level).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// [any-thread] "FATAL" for 1 .. "DEBUG" for 10, "NONE" for any other value.
const char* LogLevelName(int level);

// [any-thread] A level given as a number 0..10 or a name (any letter case).
std::optional<int> ParseLogLevel(const std::string& text);

// [control-thread] The most verbose level printed (default 4, INFO).
void SetHostLogLevel(int level);

// [any-thread] The HostLogCallback handed to the plug-in.
extern "C" void HostLogLine(std::int32_t level, const char* text);

// [control-thread] The name that begins the tool's own lines (default "qrnl-host").
void SetToolName(const char* name);
// [any-thread] That name.
const char* ToolName();

// [any-thread] One line of the tool's own to stderr: "qrnl-host: <text>", in order with
// the plug-in's lines (standard_streams.h).
void ToolMessage(const std::string& text);
