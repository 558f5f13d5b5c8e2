/*
 * Builds each reply by joining literal fragments around strings quoted by JsonQuote, without a
 * JSON document in between.
 */
#include "host/json_replies.h"

#include "settings/json_text.h"

std::string BadRequestReply() {
  return R"({"ERROR":{"command":"_unknown_","message":"Bad JSON string"}})";
}

std::string ErrorReply(std::string_view command, std::string_view message) {
  std::string reply = R"({"ERROR":{"command":)";
  reply += JsonQuote(command);
  reply += R"(,"message":)";
  reply += JsonQuote(message);
  reply += "}}";
  return reply;
}

std::string OkReply(std::string_view command, const std::vector<std::string>& warnings) {
  std::string reply = R"({"OK":{"command":)";
  reply += JsonQuote(command);
  if (!warnings.empty()) {
    reply += R"(,"warnings":[)";
    for (std::size_t i = 0; i < warnings.size(); ++i) {
      // The comma goes before each item except the first, so two warnings get one comma and none
      // trails.
      if (i) reply += ',';
      reply += JsonQuote(warnings[i]);
    }
    reply += ']';
  }
  reply += "}}";
  return reply;
}
