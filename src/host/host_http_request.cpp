/*
 * Sends HTTP requests through the host and brings each completion back to a C++ callable. Send
 * packs the header texts and the callable into a heap record and passes it to the host as context.
 * The host answers through http_bool_cb or http_state_cb, which translate their result into an
 * HttpState and lead to http_cb; that one takes the record back, calls the callable and frees the
 * record. The record holds all that a completion needs, so http_cb does not touch the
 * CHostHttpRequest.
 */
#include "host/host_http_request.h"

#include <memory>
#include <utility>
#include <vector>

#include "log/callback_failure.h"
#include "log/log.h"

namespace {

// What travels with one send, from Send to its completion.
struct HttpRequestRecord {
  HttpCompletion completion;
  std::vector<std::string> texts;  // name, value, name, value, ...
  // These point into the strings of texts, so texts must not change once they are filled in.
  std::vector<const char*> pointers;  // into texts, then one null: what the host reads
};

// Needed because building a std::string from a null pointer is undefined.
std::string TextOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

CHostHttpRequest::CHostHttpRequest(const HostServicesTable* table, void* handle, SharedName name)
    : table_(table), name_(std::move(name)) {
  request_ = table_->http_create(handle);
  if (!request_) LOGM(LL_ERROR, "Creating a host HTTP request failed");
}

CHostHttpRequest::~CHostHttpRequest() {
  if (request_) table_->http_delete(request_);
}

void CHostHttpRequest::Send(const char* method, const char* url, const HttpHeaders& headers,
                            HttpCompletion completion) {
  if (!request_) {
    InLogContext(name_, std::move(completion))(kHttpFailed, 0, HttpHeaders(), std::string(),
                                               "no host request");
    return;
  }
  auto record = std::make_unique<HttpRequestRecord>();
  // Each header gives two texts: 2 headers make 4 texts and, with the closing null, 5 pointers.
  record->texts.reserve(headers.size() * 2);
  for (const auto& [name, value] : headers) {
    // Copied as C texts: the host reads them up to their first NUL anyway.
    record->texts.emplace_back(name.c_str());
    record->texts.emplace_back(value.c_str());
  }
  record->pointers.reserve(record->texts.size() + 1);
  // A separate pass after texts is complete: growing the vector could move its strings and leave
  // earlier pointers dangling.
  for (const std::string& text : record->texts) record->pointers.push_back(text.c_str());
  record->pointers.push_back(nullptr);
  record->completion = InLogContext(name_, std::move(completion));

  // From the host call on, the record belongs to the completion path.
  const char* const* array = record->pointers.data();
  // Version 6 with a null entry still takes the older http_send. The array was fetched beforehand
  // because release() empties the unique_ptr, and the order in which arguments are evaluated is
  // not fixed.
  if (table_->version > 5 && table_->http_send_state)
    table_->http_send_state(request_, method, url, array, http_state_cb, record.release());
  else
    table_->http_send(request_, method, url, array, http_bool_cb, record.release());
}

void CHostHttpRequest::SetOption(int value) {
  if (request_) table_->http_set_option(request_, value);
}

void CHostHttpRequest::SetTextOptions(const std::string& first, const std::string& second) {
  if (request_ && table_->http_set_text_options)
    table_->http_set_text_options(request_, first.c_str(), second.c_str());
}

void CHostHttpRequest::Close() {
  if (request_ && table_->http_close) table_->http_close(request_);
}

void http_cb(void* context, int state, int http_status, const HostHttpHeaderPair* headers,
             const void* body, size_t body_length, const char* message) noexcept {
  GuardCallback("http_cb", CallbackLog::kMain, [&] {
    // Takes ownership before anything that can throw, so the record is freed even when building
    // the headers or the body fails.
    const std::unique_ptr<HttpRequestRecord> record(static_cast<HttpRequestRecord*>(context));
    HttpHeaders received;
    // A null array gives no headers; otherwise the first incomplete pair ends the walk.
    for (const HostHttpHeaderPair* pair = headers; pair && pair->name && pair->value; ++pair)
      received.emplace(pair->name, pair->value);
    const std::string content = body && body_length != 0
                                    ? std::string(static_cast<const char*>(body), body_length)
                                    : std::string();
    record->completion(state, http_status, received, content, TextOrEmpty(message));
  });
}

extern "C" void http_bool_cb(void* context, int success, int http_status,
                             const HostHttpHeaderPair* headers, const void* body,
                             size_t body_length, const char* message) {
  // The flag and the state run opposite ways: success 1 becomes state 0, and success 0 becomes
  // state 1.
  http_cb(context, success != 0 ? kHttpCompleted : kHttpFailed, http_status, headers, body,
          body_length, message);
}

extern "C" void http_state_cb(void* context, int state, int http_status,
                              const HostHttpHeaderPair* headers, const void* body,
                              size_t body_length, const char* message) {
  // State 2 stays 2, while a value outside the enum, such as 5, becomes kHttpFailed, so callables
  // see just the three known states.
  const int mapped = state == kHttpCompleted || state == kHttpState2 ? state : kHttpFailed;
  http_cb(context, mapped, http_status, headers, body, body_length, message);
}
