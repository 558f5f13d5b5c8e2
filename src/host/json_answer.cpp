/*
 * Serializes an answered request, or falls back to an error reply with an empty message, so the
 * caller gets text either way.
 */
#include "host/json_answer.h"

#include "host/json_replies.h"
#include "log/log.h"
#include "settings/json_text.h"

std::string WriteCommandAnswer(const JsonValue& document, std::string_view command,
                               bool& full_dump) {
  std::string answer;
  if (WriteJsonText(document, answer, JsonTextStyle::Compact)) return answer;
  LOGM(LL_ERROR, "Failed create answer to ", command);
  if (command == "change") full_dump = true;
  return ErrorReply(command, "");
}
