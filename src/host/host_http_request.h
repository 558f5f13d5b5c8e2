// CHostHttpRequest: the adapter over the host's HTTP request entries (+0x90 to +0xa8,
// +0x140, +0x150, +0x160 of the services table), and the completion callbacks
// http_bool_cb and http_state_cb.
//
// The host performs each transfer on its own threads. Every send carries a record of
// its own (the request headers as texts and the completion callable) that the host
// hands back once, at completion.
#pragma once

#include <functional>
#include <string>

#include "plugqrnl/plugqrnl_abi.h"
#include "host/http_headers.h"
#include "host/log_context_call.h"

// Completion states as the callable receives them.
enum HttpState : int {
  kHttpCompleted = 0,  // the status, headers and body are the server's answer
  kHttpFailed = 1,
  kHttpState2 = 2,     // reported as such by the newer send entry; its meaning is the host's
};

// Called once per send, on a host thread, under the instance's log context.
using HttpCompletion = std::function<void(int state, int http_status, const HttpHeaders& headers,
                                          const std::string& body, const std::string& message)>;

class CHostHttpRequest {
 public:
  // [control-thread] Creates the host request (+0x90 with `handle`); `name` is the log
  // context of every completion. When the host gives no request, logs ERROR "Creating a
  // host HTTP request failed" and the adapter stays inert: no entry is ever called with
  // a null request.
  CHostHttpRequest(const HostServicesTable* table, void* handle, SharedName name);
  CHostHttpRequest(const CHostHttpRequest&) = delete;
  CHostHttpRequest& operator=(const CHostHttpRequest&) = delete;
  // [control-thread] Deletes the host request (+0x98); no completion follows.
  virtual ~CHostHttpRequest();

  // [any-thread] Starts a request. `method` and `url` are borrowed for the call; the
  // headers are copied. Sends through +0x160 (http_state_cb) when the table's version
  // is 6 or more and the entry is present, else through +0xa8 (http_bool_cb).
  // Throws std::bad_alloc before the host is called when the record cannot be built.
  // Without a host request the completion runs at once, on the calling thread, with
  // kHttpFailed, status 0 and the message "no host request".
  virtual void Send(const char* method, const char* url, const HttpHeaders& headers,
                    HttpCompletion completion);
  // [any-thread] +0xa0 with `value`, when the host gave a request.
  virtual void SetOption(int value);
  // [any-thread] +0x140 with both texts, when present.
  virtual void SetTextOptions(const std::string& first, const std::string& second);
  // [any-thread] +0x150, when present.
  virtual void Close();

 private:
  const HostServicesTable* table_;
  void* request_ = nullptr;
  SharedName name_;
};

extern "C" {
// [host-thread] Completion of a send through +0xa8: `success` nonzero gives state 0,
// zero gives state 1.
void http_bool_cb(void* context, int success, int http_status, const HostHttpHeaderPair* headers,
                  const void* body, size_t body_length, const char* message);
// [host-thread] Completion of a send through +0x160: states 0 and 2 pass, any other
// becomes 1.
void http_state_cb(void* context, int state, int http_status, const HostHttpHeaderPair* headers,
                   const void* body, size_t body_length, const char* message);
}

// [host-thread] The completion both callbacks lead to: builds the headers (up to the
// first pair with a null name or value), the body and the message, calls the record's
// callable and frees the record, also when it throws. Logs ERROR "http_cb: ..." for
// anything thrown; never throws.
void http_cb(void* record, int state, int http_status, const HostHttpHeaderPair* headers,
             const void* body, size_t body_length, const char* message) noexcept;
