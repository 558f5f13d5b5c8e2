/*
 * Turns a level number into its name by table lookup; the table must follow the constants' order.
 */
#include "log/log_level.h"

const char* LogLevelName(LogLevel level) {
  static constexpr const char* kNames[] = {"FATAL", "ERROR", "WARN",  "INFO",  "VERB",
                                           "VERB2", "VERB3", "VERB4", "VERB5", "DEBUG"};
  if (level < LL_FATAL || level > LL_DEBUG) return "NONE";
  return kNames[level - LL_FATAL];
}
