// What the live status line shows of the plug-in's JSON "get" answer: the encoder's
// status and each destination with its state.
#pragma once

#include <string>
#include <vector>

struct StatusView {
  std::string encoder = "?";                // "OK", "Off", "Waiting audio", ...
  std::vector<std::string> destinations;    // "127.0.0.1:5000 ok", "... off", "... error: text"
  std::size_t destinations_on = 0;          // those that are on
};

// The answers below come from the plug-in; each is parsed iteratively (RapidJSON keeps
// the nesting on the heap) and walked only along the members named, so that no answer
// reaches the stack's depth however it is nested.

// [any-thread] The view of an answer to {"get":null}; fields stay as they are when the
// answer lacks them.
StatusView ParseStatus(const std::string& get_answer);

// [any-thread] Whether an answer to {"change":null} reports any change.
bool ChangeReported(const std::string& change_answer);

// [any-thread] The text of the JSON request that sets the destinations (all on).
std::string DestinationsRequest(const std::vector<std::pair<std::string, int>>& dests);

// [any-thread] Why `text` cannot be a --set: "" when it is a JSON object and the request
// that carries it (SetRequest) is one the plug-in's own reader takes (strict JSON in
// UTF-8, at most kMaxJsonDepth levels: a text wrapped in {"set":...} at most one level
// less, and with no byte-order mark, which only the start of a request may hold), else
// the rest of the error line after "--set ". No text, however deeply nested, reaches
// the stack: the reader is iterative.
std::string SetTextFault(const std::string& text);

// [any-thread] A "set" request for `text`: the text itself when it already is one
// ({"set":...}), else {"set":text}. Empty when SetTextFault finds a fault.
std::string SetRequest(const std::string& text);

// [any-thread] True when the answer is {"OK":...}; otherwise `why` gets the answer.
bool AnswerOk(const std::string& answer, std::string& why);

// [any-thread] Whether an answer reports a failure: {"ERROR":...}, or no JSON object.
bool AnswerIsError(const std::string& answer);

// [any-thread] The "warnings" of an answer ({"OK":{"command":"set","warnings":[...]}}),
// each a text; none when it has none.
std::vector<std::string> AnswerWarnings(const std::string& answer);

// [any-thread] `line` cut to fit `columns` terminal columns with one to spare (a line
// that fills the last column makes some terminals wrap); unchanged when `columns` is 0.
// Each character (not byte) of the UTF-8 text counts as one column.
std::string FitToWidth(const std::string& line, std::size_t columns);

// [any-thread] `text` for one line of a message: line breaks become spaces, and past
// `characters` characters it is cut and ends in "...".
std::string OneLine(const std::string& text, std::size_t characters);
