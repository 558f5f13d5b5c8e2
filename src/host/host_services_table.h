/* HostServicesTable: the host's table of service functions, as the host lends it to
 * each instance, and the C callbacks the plug-in hands to its entries.
 *
 * A fixed C interface: every entry sits at the byte offset the host compiled it at;
 * the static_asserts below hold the layout. All entries are C function pointers in
 * the platform's C calling convention. "handle" is the host handle of the instance
 * (from StartUpdate), "object" the opaque pointer a create entry returned. The host
 * owns the table and keeps it valid for the instance's life.
 *
 * Presence: entries marked [required] are called without a null test; [optional] ones
 * are tested first, and a null entry makes the operation do nothing (or report
 * failure). The version byte at offset 4 gates http_send_state (6 or more) and
 * fileread_set_flag (7 or more).
 *
 * Threads: the plug-in calls the entries from control and timer threads. The host
 * calls the callbacks on threads of its own; once a delete entry has returned, the
 * host makes no further callback for that object. Texts passed to an entry are
 * borrowed for the duration of the call unless said otherwise. */
#ifndef PLUGQRNL_HOST_SERVICES_TABLE_H
#define PLUGQRNL_HOST_SERVICES_TABLE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Wide texts at this boundary are UTF-16. */
#if defined(_WIN32)
typedef wchar_t plugqrnl_wchar;
#elif defined(__cplusplus)
typedef char16_t plugqrnl_wchar;
#else
typedef uint_least16_t plugqrnl_wchar;
#endif

/* One response header of an HTTP completion; an array of them ends with a pair whose
 * name or value is null. */
typedef struct HostHttpHeaderPair {
  const char* name;
  const char* value;
} HostHttpHeaderPair;

/* The plug-in's callbacks. `context` is the pointer the plug-in passed beside the
 * callback, returned unchanged. None lets an exception escape. */

/* A timer fired. Host timer thread. */
typedef void (*HostTimerCallback)(void* context);
/* A manual event fired after a set. Host event thread. */
typedef void (*HostManualCallback)(void* context);
/* An HTTP request completed; `result` is a success flag (nonzero = success) for
 * http_send, a state (0 = completed) for http_send_state. `headers`, `body` and
 * `message` (each may be null) are the host's, valid for the call. Called exactly once
 * per send, on a host thread; `context` is then released by the plug-in. */
typedef void (*HostHttpCallback)(void* context, int result, int http_status,
                                 const HostHttpHeaderPair* headers, const void* body,
                                 size_t body_length, const char* message);
/* A TCP connection was accepted; the three values are the host's. Host thread. */
typedef int (*HostServerAcceptCallback)(void* context, uint64_t a, uint64_t b, int c);
/* The TCP server reports an error; `text` (may be null) has `length` bytes. */
typedef void (*HostServerErrorCallback)(void* context, int a, int b, const char* text,
                                        size_t length);
/* An event on an event socket; `data` (may be null) has `length` bytes. */
typedef void (*HostEventSocketCallback)(void* context, int event, const void* data,
                                        size_t length);
/* A change inside a watched directory: the host's change kind and the path relative
 * to the directory (may be null). Host file-notification thread. */
typedef void (*HostFileChangeCallback)(void* context, int kind, const plugqrnl_wchar* path);
/* An asynchronous read completed: `ok` nonzero on success, `length` bytes at `data`
 * (may be null), a message text (may be null). Called exactly once per read; `context`
 * is then released by the plug-in. */
typedef void (*HostFileReadCallback)(void* context, int ok, const void* data, size_t length,
                                     const char* message);

typedef struct HostServicesTable {
  uint32_t header;         /* +0x00, not read by the plug-in */
  uint8_t version;         /* +0x04 */
  uint8_t reserved[0x33];  /* +0x05 to +0x37, not read */

  /* Instance [required]. */
  void (*signal)(void* handle, int value);    /* +0x38 */
  void (*set_state)(void* handle, int value); /* +0x40 */

  /* Timers [required]. create: `flag` 0 or 1; returns the timer object. */
  void* (*timer_create)(void* handle, uint8_t flag, HostTimerCallback cb, void* context); /* +0x48 */
  void (*timer_delete)(void* timer);              /* +0x50 */
  int (*timer_start)(void* timer, int period);    /* +0x58, result not used */
  int (*timer_query)(void* timer);                /* +0x60, nonzero = true */
  int (*timer_stop)(void* timer);                 /* +0x68, result not used */

  /* Manual events [required]. set: the host then calls the callback once. */
  void* (*event_create)(void* handle, HostManualCallback cb, void* context); /* +0x70 */
  void (*event_delete)(void* event);              /* +0x78 */
  int (*event_set)(void* event);                  /* +0x80, result not used */
  int (*event_query)(void* event);                /* +0x88, nonzero = true */

  /* HTTP requests. create, delete, set_option [required]; send [required unless
   * http_send_state is used]. `headers`: name, value, name, value, ..., null. */
  void* (*http_create)(void* handle);             /* +0x90 */
  void (*http_delete)(void* request);             /* +0x98 */
  int (*http_set_option)(void* request, int value); /* +0xa0, result not used */
  int (*http_send)(void* request, const char* method, const char* url,
                   const char* const* headers, HostHttpCallback cb, void* context); /* +0xa8 */

  /* File-change notification [optional]; delete is present with either create. */
  void* (*notify_create_recursive)(void* handle, const plugqrnl_wchar* directory,
                                   HostFileChangeCallback cb, void* context); /* +0xb0 */
  void (*notify_delete)(void* notifier);          /* +0xb8 */
  void* (*notify_create)(void* handle, const plugqrnl_wchar* directory, uint8_t recursive,
                         HostFileChangeCallback cb, void* context); /* +0xc0 */

  /* Asynchronous file reads [optional]. */
  void* (*fileread_create)(void* handle);         /* +0xc8 */
  void (*fileread_delete)(void* reader);          /* +0xd0 */
  int (*fileread_read)(void* reader, const char* path, HostFileReadCallback cb,
                       void* context);            /* +0xd8, result not used */
  int (*fileread_texts)(void* reader, const char* first, const char* second); /* +0xe0 */

  /* TCP server [optional]. listen_address: a socket address of `length` bytes. */
  void* (*tcp_create)(void* handle);              /* +0xe8 */
  void (*tcp_delete)(void* server);               /* +0xf0 */
  int (*tcp_query)(void* server);                 /* +0xf8, nonzero = true */
  int (*tcp_listen_address)(void* server, const void* address, int length,
                            HostServerAcceptCallback accept, HostServerErrorCallback error,
                            void* context);       /* +0x100, nonzero = success */
  int64_t (*tcp_forward)(void* server, int64_t a, int64_t b); /* +0x108 */

  /* Event sockets [optional]. */
  void* (*evsock_create)(void* handle);           /* +0x110 */
  void (*evsock_delete)(void* socket);            /* +0x118 */
  int (*evsock_query)(void* socket);              /* +0x120, nonzero = true */
  int (*evsock_open)(void* socket, uint64_t value, int mode, HostEventSocketCallback cb,
                     void* context);              /* +0x128, result not used */
  int64_t (*evsock_send)(void* socket, const void* data, size_t length); /* +0x130 */
  int64_t (*evsock_forward)(void* socket, int64_t a, int64_t b);        /* +0x138 */

  /* Further HTTP and TCP entries [optional]. tcp_listen: `addresses` is null or ends
   * with a null pointer; `port` in host byte order. */
  int (*http_set_text_options)(void* request, const char* first, const char* second); /* +0x140 */
  int (*tcp_listen)(void* server, uint16_t port, int flags, const char* const* addresses,
                    HostServerAcceptCallback accept, HostServerErrorCallback error,
                    void* context);               /* +0x148, nonzero = success */
  int (*http_close)(void* request);               /* +0x150 */
  void* reserved_158;                             /* +0x158, not used */
  int (*http_send_state)(void* request, const char* method, const char* url,
                         const char* const* headers, HostHttpCallback cb,
                         void* context);          /* +0x160, version 6 or more */
  int (*fileread_set_flag)(void* reader, uint8_t flag); /* +0x168, version 7 or more */
} HostServicesTable;

#ifdef __cplusplus
}  /* extern "C" */
#endif

#ifdef __cplusplus
#define PLUGQRNL_OFFSET_ASSERT(member, offset) \
  static_assert(offsetof(HostServicesTable, member) == (offset), #member " offset")
#else
#define PLUGQRNL_OFFSET_ASSERT(member, offset) \
  _Static_assert(offsetof(HostServicesTable, member) == (offset), #member " offset")
#endif
PLUGQRNL_OFFSET_ASSERT(version, 0x04);
PLUGQRNL_OFFSET_ASSERT(signal, 0x38);
PLUGQRNL_OFFSET_ASSERT(set_state, 0x40);
PLUGQRNL_OFFSET_ASSERT(timer_create, 0x48);
PLUGQRNL_OFFSET_ASSERT(timer_delete, 0x50);
PLUGQRNL_OFFSET_ASSERT(timer_start, 0x58);
PLUGQRNL_OFFSET_ASSERT(timer_query, 0x60);
PLUGQRNL_OFFSET_ASSERT(timer_stop, 0x68);
PLUGQRNL_OFFSET_ASSERT(event_create, 0x70);
PLUGQRNL_OFFSET_ASSERT(event_delete, 0x78);
PLUGQRNL_OFFSET_ASSERT(event_set, 0x80);
PLUGQRNL_OFFSET_ASSERT(event_query, 0x88);
PLUGQRNL_OFFSET_ASSERT(http_create, 0x90);
PLUGQRNL_OFFSET_ASSERT(http_delete, 0x98);
PLUGQRNL_OFFSET_ASSERT(http_set_option, 0xa0);
PLUGQRNL_OFFSET_ASSERT(http_send, 0xa8);
PLUGQRNL_OFFSET_ASSERT(notify_create_recursive, 0xb0);
PLUGQRNL_OFFSET_ASSERT(notify_delete, 0xb8);
PLUGQRNL_OFFSET_ASSERT(notify_create, 0xc0);
PLUGQRNL_OFFSET_ASSERT(fileread_create, 0xc8);
PLUGQRNL_OFFSET_ASSERT(fileread_delete, 0xd0);
PLUGQRNL_OFFSET_ASSERT(fileread_read, 0xd8);
PLUGQRNL_OFFSET_ASSERT(fileread_texts, 0xe0);
PLUGQRNL_OFFSET_ASSERT(tcp_create, 0xe8);
PLUGQRNL_OFFSET_ASSERT(tcp_delete, 0xf0);
PLUGQRNL_OFFSET_ASSERT(tcp_query, 0xf8);
PLUGQRNL_OFFSET_ASSERT(tcp_listen_address, 0x100);
PLUGQRNL_OFFSET_ASSERT(tcp_forward, 0x108);
PLUGQRNL_OFFSET_ASSERT(evsock_create, 0x110);
PLUGQRNL_OFFSET_ASSERT(evsock_delete, 0x118);
PLUGQRNL_OFFSET_ASSERT(evsock_query, 0x120);
PLUGQRNL_OFFSET_ASSERT(evsock_open, 0x128);
PLUGQRNL_OFFSET_ASSERT(evsock_send, 0x130);
PLUGQRNL_OFFSET_ASSERT(evsock_forward, 0x138);
PLUGQRNL_OFFSET_ASSERT(http_set_text_options, 0x140);
PLUGQRNL_OFFSET_ASSERT(tcp_listen, 0x148);
PLUGQRNL_OFFSET_ASSERT(http_close, 0x150);
PLUGQRNL_OFFSET_ASSERT(http_send_state, 0x160);
PLUGQRNL_OFFSET_ASSERT(fileread_set_flag, 0x168);
#undef PLUGQRNL_OFFSET_ASSERT

#endif /* PLUGQRNL_HOST_SERVICES_TABLE_H */
