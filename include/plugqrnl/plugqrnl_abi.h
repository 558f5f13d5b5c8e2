/*
 * plugqrnl_abi.h: the plug-in's C boundary, the contract with every host.
 *
 * Valid C11 and C++. A host loads plugqrnl.dll (plugqrnl.so on Linux), calls the
 * export VORTAN_Plugin_Init and drives the plug-in through the 47 callback slots of
 * the PluginDescriptor it returns. In the other direction the host lends its services
 * through a HostServicesTable, and may lend a preset manager (eight storage functions).
 * Everything here is a fixed binary format: little-endian, 8-byte pointers, the
 * platform's C calling convention. Offsets and sizes are checked at compile time.
 *
 * Threads, as named in the comments:
 *   [any-thread]      any host thread, at any time;
 *   [control-thread]  a host control or client thread, never the audio thread;
 *   [audio-thread]    the host's audio thread, once per chunk; never blocks;
 *   [host-thread]     a thread of the host's own services (timers, events, I/O).
 * The plug-in does not serialise the callbacks of one instance against each other:
 * the host never runs DeleteInstance, StartUpdate, StopUpdate or TerminateUpdate of an
 * instance while other callbacks of that instance run, and deletes an instance's
 * clients before the instance.
 *
 * Memory: texts are NUL-terminated UTF-8 unless said otherwise. What the plug-in hands
 * out goes back through the release callback named beside it, and through nothing
 * else. Static texts and tables are never released.
 *
 * Wide texts (paths) are UTF-16: wchar_t on Windows, char16_t elsewhere (PluginWChar).
 */
#ifndef PLUGQRNL_ABI_H
#define PLUGQRNL_ABI_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
typedef wchar_t PluginWChar;
#elif defined(__cplusplus)
typedef char16_t PluginWChar;
#else
#include <uchar.h>
typedef char16_t PluginWChar;
#endif

#ifdef __cplusplus
#define PLUGQRNL_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define PLUGQRNL_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Opaque handles. The host receives raw addresses and passes them back unchanged;
 * there is no handle table and no validation beyond a test for null. */
#ifdef __cplusplus
}
struct PluginInstance;
struct PluginClient;
class CPluginParameters;
extern "C" {
#else
typedef struct PluginInstance PluginInstance;
typedef struct PluginClient PluginClient;
typedef struct CPluginParameters CPluginParameters;
#endif

/* ------------------------------------------------------------------------------------
 * Host information, read by CheckCompatibility.
 * Only three fields are read: the record version and the host family always, the
 * host-variable compatibility level only when the record version is 5 or more (older
 * records may end after 8 bytes).
 * ---------------------------------------------------------------------------------- */
typedef struct PluginHostInfo {
  uint8_t reserved0[4];
  uint8_t version;               /* 0x04: record version */
  uint8_t family;                /* 0x05: host family; only 1 is accepted */
  uint8_t reserved1[0x158 - 6];
  int32_t host_vars_compat;      /* 0x158: from version 5 on; 2 or more is accepted */
} PluginHostInfo;
PLUGQRNL_STATIC_ASSERT(offsetof(PluginHostInfo, version) == 0x04, "PluginHostInfo.version");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginHostInfo, family) == 0x05, "PluginHostInfo.family");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginHostInfo, host_vars_compat) == 0x158, "PluginHostInfo.compat");

/* The host's log function. level: 1 "FATAL" .. 10 "DEBUG". text: one finished log line,
 * UTF-8, with the writing thread's log context in front; valid only during the call.
 * [any-thread] Called under the plug-in's host-logger mutex, one thread at a time, from
 * any thread that logs (audio-thread lines arrive later, from the thread that drains the
 * log ring). It must return without waiting for a thread that may be calling into the
 * library (see SetLoggerCallback). A line written on its own thread while it runs is
 * dropped: the function is never entered again on its own thread.
 * On its own thread it may call SetLoggerCallback; StaticInit and StaticExit only while
 * no other thread may call StaticInit or StaticExit. None of the three waits for the
 * line it is delivering, but StaticInit and StaticExit take the library's lock, and a
 * thread inside one of them holds that lock while it waits for the line: both would
 * wait for ever. Three of the calls also take the system's loader's lock, which may make
 * them wait for a thread inside a load or unload: SetLoggerCallback with a function, a
 * StaticInit that raises the count from 0 while a function of a module other than the
 * program is parked, and a StaticInit that loads the encoder library (the first, and
 * later ones while it is missing); see StaticInit. Called here, they hang when such a
 * thread (in a DllMain, or a library's constructor or destructor) writes a line through
 * the plug-in meanwhile: that line waits for the one this thread delivers. */
typedef void (*HostLogCallback)(int32_t level, const char* text);

/* ------------------------------------------------------------------------------------
 * The host's preset manager: storage for the plug-in's state file, lent through
 * SetPresetManager. Paths are NUL-terminated UTF-16; `user` is the user data given to
 * SetPresetManager, passed back unchanged. Called on the thread of the plug-in call that
 * needs them (LoadState, SaveState, DeleteInstance: [control-thread]); instances created
 * from one parameter set share the functions, so they must be safe for concurrent calls.
 * All but PresetManagerFreeText must be non-null.
 * A save writes its text to a new temporary entry of its own (the state file's name, ".",
 * seconds since 1970, "-", 16 hexadecimal digits, ".tmp"; found free with
 * PresetManagerExists first), checks that it exists and renames it over the state file's
 * entry; a failed save removes its own temporary entry. Right before that rename, an
 * instance's first save and after it at most one save an hour list the entries and
 * remove the temporary entries that saves killed more than an hour before left behind,
 * except those whose content is that of the state file's entry or of an entry its
 * damaged text was kept under (the manager may read through links the plug-in cannot
 * see), and those that cannot be read to tell.
 * ---------------------------------------------------------------------------------- */
/* The entry's complete content, or null when it cannot be read. Owned by the host; the
 * plug-in copies it at once and returns it through PresetManagerFreeText. */
typedef const char* (*PresetManagerRead)(const PluginWChar* path, void* user);
/* Releases a non-null PresetManagerRead result, once, right after the copy. May be null. */
typedef void (*PresetManagerFreeText)(const char* text, void* user);
/* Stores `text` (owned by the plug-in, valid during the call) as the entry's complete new
 * content. The result is not read: the plug-in checks with PresetManagerExists. */
typedef int (*PresetManagerWrite)(const PluginWChar* path, const char* text, void* user);
/* 0 when the entry exists, any other value when it does not. */
typedef int (*PresetManagerExists)(const PluginWChar* path, void* user);
/* The entry names, ended by a null pointer; never null itself. Owned by the host; the
 * plug-in copies the names and returns the array through PresetManagerFreeList. */
typedef const PluginWChar* const* (*PresetManagerList)(void* user);
/* Releases an array that PresetManagerList returned, once, after the copy. */
typedef void (*PresetManagerFreeList)(const PluginWChar* const* list, void* user);
/* 0 when the entry was removed, any other value on failure. */
typedef int (*PresetManagerRemove)(const PluginWChar* path, void* user);
/* 0 when the entry moved from `from` to `to`, any other value on failure. */
typedef int (*PresetManagerRename)(const PluginWChar* from, const PluginWChar* to, void* user);

/* One record of SetMetadataMulti's list, which ends with a record whose name is null.
 * A null value clears the name. Owned by the host. */
typedef struct PluginMetadataPair {
  const char* name;
  const char* value;
} PluginMetadataPair;
PLUGQRNL_STATIC_ASSERT(offsetof(PluginMetadataPair, value) == 8, "PluginMetadataPair.value");
PLUGQRNL_STATIC_ASSERT(sizeof(PluginMetadataPair) == 16, "PluginMetadataPair size");

/* One auxiliary output, as GetAuxOutputInfos hands it out (32 bytes). The record and
 * its texts belong to the plug-in and go back through FreeAuxOutputInfos; the sample
 * buffer is the instance's own and is never freed by the host. */
typedef struct PluginAuxOutputInfo {
  char* name;                    /* 0x00 */
  char* description;             /* 0x08 */
  int32_t sample_rate;           /* 0x10: samples per second */
  int32_t channels;              /* 0x14 */
  float* buffer;                 /* 0x18: 64-byte aligned, or null */
} PluginAuxOutputInfo;
PLUGQRNL_STATIC_ASSERT(offsetof(PluginAuxOutputInfo, description) == 8, "aux.description");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginAuxOutputInfo, sample_rate) == 16, "aux.sample_rate");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginAuxOutputInfo, channels) == 20, "aux.channels");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginAuxOutputInfo, buffer) == 24, "aux.buffer");
PLUGQRNL_STATIC_ASSERT(sizeof(PluginAuxOutputInfo) == 32, "aux size");

/* ------------------------------------------------------------------------------------
 * The host's services: one table per host, given to CreateInstance3, and one opaque
 * host handle, given to StartUpdate. "object" is the opaque pointer a create entry
 * returned. The table and the handle stay valid for the instance's life.
 *
 * Required entries are called without a null test; optional ones are tested first and
 * their absence makes the operation a no-op. Entries +0x160 and +0x168 are used only when
 * the version byte is 6 or more, and 7 or more. No other byte below +0x38 is read.
 *
 * Callbacks the plug-in passes in: the host calls them on threads of its own
 * ([host-thread]), with the `context` pointer it was given beside them. After an
 * object's delete entry has returned, the host makes no further callback for it.
 * A timer's ticks may overlap (a thread pool's timer): a tick of the plug-in's timer
 * that comes while another still runs returns at once. A tick may run as long as the
 * encoder library takes to create an encoder or to add a destination (a connection or
 * a name lookup that times out); it holds nothing a client or the audio thread waits
 * for across the library's create.
 * ---------------------------------------------------------------------------------- */

/* A pair of the host's response headers; a list of them ends with a null name (a null
 * value ends it too). Owned by the host, valid during the callback. */
typedef struct HostHttpHeaderPair {
  const char* name;
  const char* value;
} HostHttpHeaderPair;

/* Timer tick / manual event set. */
typedef void (*HostTimerCallback)(void* context);
typedef void (*HostManualEventCallback)(void* context);
/* HTTP completion (older hosts): success nonzero, HTTP status, response headers, body
 * (any bytes, length given), message text. Everything is owned by the host. */
typedef void (*HostHttpBoolCallback)(void* context, int success, int http_status,
                                     const HostHttpHeaderPair* headers, const void* body,
                                     size_t body_length, const char* message);
/* HTTP completion (version 6 or more): state 0 completed, other values failed. */
typedef void (*HostHttpStateCallback)(void* context, int state, int http_status,
                                      const HostHttpHeaderPair* headers, const void* body,
                                      size_t body_length, const char* message);
/* TCP server: an accepted connection (two 64-bit values and an int, the host's own). */
typedef int (*HostServerAcceptCallback)(void* context, uint64_t value1, uint64_t value2,
                                        int value3);
/* TCP server: an error (two ints and a text of the given length, owned by the host). */
typedef void (*HostServerErrorCallback)(void* context, int value1, int value2,
                                        const char* text, size_t text_length);
/* Event socket: one event with its data (owned by the host). */
typedef void (*HostEventSocketCallback)(void* context, int event, const void* data,
                                        size_t data_length);
/* File notifier: one change inside the watched directory. kind: the host's change kind
 * (3 and 4: the file is gone; others: created or changed). path: relative to the watched
 * directory, or null; owned by the host. */
typedef void (*HostFileChangeCallback)(void* context, int kind, const PluginWChar* path);
/* File read completion: ok nonzero, the data (owned by the host), a message text. */
typedef void (*HostFileReadCallback)(void* context, int ok, const void* data,
                                     size_t data_length, const char* message);

typedef struct HostServicesTable {
  uint8_t reserved0[4];
  uint8_t version;                                            /* 0x04 */
  uint8_t reserved1[0x38 - 5];
  /* Instance. Required. [control-thread] */
  int (*signal)(void* host, int value);                       /* 0x38 */
  int (*set_state)(void* host, int value);                    /* 0x40 */
  /* Timers. Required. Create with flag 0/1; the period unit is the host's. */
  void* (*timer_create)(void* host, uint8_t flag, HostTimerCallback cb, void* context); /* 0x48 */
  void (*timer_delete)(void* timer);                          /* 0x50 */
  int (*timer_start)(void* timer, int period);                /* 0x58 */
  int (*timer_query)(void* timer, int what, void* data);      /* 0x60 */
  int (*timer_stop)(void* timer);                             /* 0x68 */
  /* Manual events. Required. After event_set the host calls the callback once. */
  void* (*event_create)(void* host, HostManualEventCallback cb, void* context); /* 0x70 */
  void (*event_delete)(void* event);                          /* 0x78 */
  int (*event_set)(void* event);                              /* 0x80 */
  int (*event_query)(void* event, int what, void* data);      /* 0x88 */
  /* HTTP requests. 0x90-0xa0 required; 0xa8 required unless 0x160 is used. */
  void* (*http_create)(void* host);                           /* 0x90 */
  void (*http_delete)(void* request);                         /* 0x98 */
  int (*http_set_option)(void* request, int option);          /* 0xa0 */
  /* headers: name, value, name, value, ..., null; owned by the plug-in until the
   * completion callback has run. */
  int (*http_send)(void* request, const char* method, const char* url,
                   const char* const* headers, HostHttpBoolCallback cb, void* context); /* 0xa8 */
  /* File notification. Optional; 0xc0 is tried before 0xb0 (always recursive). 0xb8
   * must be present when either create entry is. */
  void* (*fs_watch_create)(void* host, const PluginWChar* directory,
                           HostFileChangeCallback cb, void* context);           /* 0xb0 */
  void (*fs_watch_delete)(void* watch);                       /* 0xb8 */
  void* (*fs_watch_create_ex)(void* host, const PluginWChar* directory, uint8_t recursive,
                              HostFileChangeCallback cb, void* context);        /* 0xc0 */
  /* Asynchronous file reads. Optional. */
  void* (*fileread_create)(void* host);                       /* 0xc8 */
  void (*fileread_delete)(void* reader);                      /* 0xd0 */
  int (*fileread_read)(void* reader, const char* path, HostFileReadCallback cb,
                       void* context);                        /* 0xd8 */
  int (*fileread_set_texts)(void* reader, const char* text1, const char* text2); /* 0xe0 */
  /* TCP server. Optional. */
  void* (*tcp_create)(void* host);                            /* 0xe8 */
  void (*tcp_delete)(void* server);                           /* 0xf0 */
  int (*tcp_query)(void* server);                             /* 0xf8 */
  /* address: a platform socket address of address_length bytes, owned by the caller. */
  int (*tcp_listen_address)(void* server, const void* address, int address_length,
                            HostServerAcceptCallback accept_cb,
                            HostServerErrorCallback error_cb, void* context); /* 0x100 */
  int64_t (*tcp_forward)(void* server, int operation, void* data); /* 0x108 */
  /* Event sockets. Optional. */
  void* (*evsock_create)(void* host);                         /* 0x110 */
  void (*evsock_delete)(void* socket);                        /* 0x118 */
  int (*evsock_query)(void* socket);                          /* 0x120 */
  int (*evsock_open)(void* socket, uint64_t socket_value, int mode,
                     HostEventSocketCallback cb, void* context); /* 0x128 */
  int64_t (*evsock_send)(void* socket, const void* data, size_t data_length); /* 0x130 */
  int64_t (*evsock_forward)(void* socket, int operation, void* data); /* 0x138 */
  /* More HTTP and TCP entries. Optional. */
  int (*http_set_text_options)(void* request, const char* text1, const char* text2); /* 0x140 */
  /* addresses: texts ended by a null pointer, or null; owned by the caller. flags: bit 0
   * IPv4, bit 1 IPv6, bit 2 loopback only. */
  int (*tcp_listen)(void* server, int port, int flags, const char* const* addresses,
                    HostServerAcceptCallback accept_cb, HostServerErrorCallback error_cb,
                    void* context);                           /* 0x148 */
  int (*http_close)(void* request);                           /* 0x150 */
  void* reserved_158;                                         /* 0x158: not used */
  /* Version 6 or more, optional: as http_send, with a state callback. */
  int (*http_send_state)(void* request, const char* method, const char* url,
                         const char* const* headers, HostHttpStateCallback cb,
                         void* context);                      /* 0x160 */
  /* Version 7 or more, optional. */
  int (*fileread_set_flag)(void* reader, uint8_t flag);       /* 0x168 */
} HostServicesTable;

PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, version) == 0x04, "services.version");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, signal) == 0x38, "services+0x38");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, set_state) == 0x40, "services+0x40");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, timer_create) == 0x48, "services+0x48");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, timer_delete) == 0x50, "services+0x50");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, timer_start) == 0x58, "services+0x58");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, timer_query) == 0x60, "services+0x60");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, timer_stop) == 0x68, "services+0x68");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, event_create) == 0x70, "services+0x70");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, event_delete) == 0x78, "services+0x78");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, event_set) == 0x80, "services+0x80");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, event_query) == 0x88, "services+0x88");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, http_create) == 0x90, "services+0x90");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, http_delete) == 0x98, "services+0x98");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, http_set_option) == 0xa0, "services+0xa0");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, http_send) == 0xa8, "services+0xa8");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, fs_watch_create) == 0xb0, "services+0xb0");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, fs_watch_delete) == 0xb8, "services+0xb8");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, fs_watch_create_ex) == 0xc0, "services+0xc0");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, fileread_create) == 0xc8, "services+0xc8");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, fileread_delete) == 0xd0, "services+0xd0");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, fileread_read) == 0xd8, "services+0xd8");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, fileread_set_texts) == 0xe0, "services+0xe0");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, tcp_create) == 0xe8, "services+0xe8");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, tcp_delete) == 0xf0, "services+0xf0");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, tcp_query) == 0xf8, "services+0xf8");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, tcp_listen_address) == 0x100, "services+0x100");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, tcp_forward) == 0x108, "services+0x108");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, evsock_create) == 0x110, "services+0x110");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, evsock_delete) == 0x118, "services+0x118");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, evsock_query) == 0x120, "services+0x120");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, evsock_open) == 0x128, "services+0x128");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, evsock_send) == 0x130, "services+0x130");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, evsock_forward) == 0x138, "services+0x138");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, http_set_text_options) == 0x140, "services+0x140");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, tcp_listen) == 0x148, "services+0x148");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, http_close) == 0x150, "services+0x150");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, http_send_state) == 0x160, "services+0x160");
PLUGQRNL_STATIC_ASSERT(offsetof(HostServicesTable, fileread_set_flag) == 0x168, "services+0x168");
PLUGQRNL_STATIC_ASSERT(sizeof(HostServicesTable) == 0x170, "services size");

/* ------------------------------------------------------------------------------------
 * The descriptor: 432 bytes, returned by VORTAN_Plugin_Init, constant for the library's
 * life. Callbacks that take an instance or a client run under that instance's log
 * context; none lets an exception cross the boundary: a failure is logged and the
 * callback returns its neutral result (0, null, nothing; -1 where said).
 * ---------------------------------------------------------------------------------- */
typedef struct PluginDescriptor {
  uint32_t size;                 /* 0x00: 432 */
  uint8_t header;                /* 0x04: 9 */
  uint8_t insert_position;       /* 0x05: 32 */
  uint16_t flags;                /* 0x06: 13 */
  const char* name;              /* 0x08: display name, static */
  uint8_t file_version[8];       /* 0x10: 1, 0, 0, 1, then four zero bytes */
  const char* version;           /* 0x18: version text, static */
  uint32_t default_frames;       /* 0x20: 256, the frame count of CreateInstance */
  uint32_t channel_count;        /* 0x24: 1 */
  uint32_t audio_input_count;    /* 0x28: 1 */
  uint32_t audio_output_count;   /* 0x2c: 0 */
  uint32_t sample_rate;          /* 0x30: 192000 */
  uint32_t reserved0;            /* 0x34: 0 */

  /* 0x038 [control-thread] Library-wide initialisation, counted: the first call (and
   * the first after every StaticExit that brought the count to 0) detects the CPU and
   * loads the encoder library. 1 ready, 0 failed. Call before CreateInstance3.
   * A call that raises the count from 0 first brings back what the last StaticExit
   * parked, the log function and the level together, when the function lies in the
   * program itself (the main executable on Linux, the process's .exe image on Windows),
   * which is never unloaded, or when the system's loader shows that the function's
   * module stayed loaded since that StaticExit; otherwise both are forgotten for good and
   * the library runs as a fresh load: no log function, level 4 (INFO). A module unloaded
   * and loaded again is a new module, even the same file at the same base: what its host
   * set up in it is gone. The loader shows an unload only once it is done, so with a
   * function of any other module parked, such a call first waits until no load or unload
   * that is under way in the process is still running (it takes the loader's lock for a
   * moment: through dladdr on Linux, LdrLockLoaderLock on Windows), before it takes the
   * library's lock: it may wait for a thread inside a load or unload, and that thread may
   * write lines and call StaticInit and StaticExit meanwhile (a call on such a thread
   * does not wait for itself). With a function of the program parked it asks the loader
   * nothing. Windows: the loader reports every unload.
   * Linux: the loader counts the unloads of the whole process, so a module stayed when
   * nothing at all was unloaded since that StaticExit, whatever its namespace (dlmopen);
   * otherwise only when it was loaded, in the plug-in's namespace, before the plug-in or
   * before the encoder library (which the first StaticInit loads). A load that fails
   * after the loader mapped the library counts as an unload there: a dlopen that fails on
   * an undefined symbol, as when a scan meets a broken plug-in. So on Linux a log
   * function in a module loaded after both, or in another namespace than the plug-in's,
   * is dropped when anything was unloaded or failed to load in between, although its
   * module stayed; connect it again after StaticInit. A function in no module (one a
   * runtime made in memory, as ctypes or .NET make callbacks) cannot be watched: it and
   * its level come back unless VORTAN_Plugin_Init was called since that StaticExit, as a
   * host that loads the library again must; so does a level parked without a function. A
   * function or level handed in meanwhile wins over the parked one.
   * So StaticInit may take the loader's lock: the call that waits for it, and the call
   * that loads the encoder library. A host must not call StaticInit while it holds a
   * lock that code running inside a load or unload (a library's constructor or
   * destructor, a DllMain: one that registers with the host, say) may take: that code
   * holds the loader's lock while it waits for the host's, and StaticInit would wait for
   * the loader's for ever. Nor is the loader's lock handed out in turn: while another
   * thread loads and unloads modules back to back, the call that waits for it may wait
   * for that thread's whole run of loads, not just the one under way.
   * Called by the log function on its own thread for a line that the initialisation
   * writes, it does not wait for that line (see HostLogCallback for when it may be
   * called); while that initialisation runs it returns 0.
   * Once the process is ending (ExitProcess, exit()) it takes no lock and returns 0. */
  int (*StaticInit)(void);
  /* 0x040 [control-thread] Drops one StaticInit count. The library, once loaded, stays
   * loaded until the process ends (a host's unload only counts down), and so does the
   * encoder library; so nothing is released.
   * The call that brings the count to 0 ends the host's use: it parks the log function
   * and level (SetLoggerCallback, SetLogLevel). From then on the plug-in calls no log
   * function and logs at 4 (INFO), as a fresh load does, until the next StaticInit brings
   * both back, which it does only when the function's module stayed loaded since (see
   * StaticInit): a host may bracket its use more than once, and it may unload the
   * function's module after this call, when the unload has begun by the time it calls the
   * next StaticInit (see SetLoggerCallback). A parked value is dropped for good when one
   * of its kind is handed in (a function through SetLoggerCallback, null included; a
   * level through SetLogLevel: the new one wins).
   * Called by the log function on its own thread (see HostLogCallback for when it may
   * be), it does not wait for the line in delivery: the function is parked at once, and
   * that line is the last it receives.
   * Once the process is ending (ExitProcess, exit()) it takes no lock and does nothing. */
  void (*StaticExit)(void);
  /* 0x048 [any-thread] 1 when the host is accepted, else 0. `info` is read only during
   * the call; a record older than version 5 may be 8 bytes long. */
  int (*CheckCompatibility)(const PluginHostInfo* info);
  /* 0x050 [control-thread] Connects (or, with null, disconnects) the host's log function.
   * Call before creating instances.
   * The log function is one per process, shared by every user of the library in it: the
   * library stays loaded until the process ends, and the connection with it; a host's
   * unload does not undo it. The library notes the module that holds the function when it
   * is connected. A host may unload that module after the StaticExit that brought the
   * count to 0 (which parked the function: it comes back only when its module stayed
   * loaded, see StaticInit), when the unload has begun before the host calls the next
   * StaticInit: the unload is under way (the module's unload code runs, on any thread) or
   * done. An unload that may begin later, or at the same time, is any other case. In any
   * other case, and always when another user of the library may share the process (one
   * that holds a count while this host unloads cannot be told apart), a host connects
   * null (or another function) before it unloads the module. A function connected while
   * the count is 0 is parked only by a StaticExit that brings it to 0 again.
   * Calls that wait for a line in delivery on another thread: SetLoggerCallback, the
   * StaticExit that brings the count to 0, the StaticInit that raises it from 0 (and any
   * StaticInit or StaticExit while one of those two runs on another thread), and every
   * call that writes a line (any callback may; DeleteInstance and StopUpdate deliver the
   * lines the audio thread queued). So the log function must return without waiting
   * for a thread that may be calling into the library: a SendMessage to a UI thread that
   * is inside DeleteInstance, say, never returns. On the log function's own
   * thread these calls do not wait for the line in delivery: they take effect at once,
   * and no later line reaches a function disconnected or parked so; HostLogCallback says
   * which of them the log function may call, and when.
   * Once the process is ending (ExitProcess, exit()) it takes no lock and does nothing. */
  void (*SetLoggerCallback)(HostLogCallback log);
  /* 0x058 [any-thread] Log level of the plug-in's loggers, 1 (FATAL) .. 10 (DEBUG). Takes
   * no lock. The level of a fresh load is 4 (INFO); StaticExit parks the level with the
   * function, and a level set while it is parked, or while StaticInit brings it back,
   * wins over it. Once the process is ending it does nothing. */
  void (*SetLogLevel)(int level);

  /* 0x060 [any-thread] A new, empty parameter set, owned by the host: free it with
   * FreeParameters. Null on failure. */
  CPluginParameters* (*NewParameters)(void);
  /* 0x068 [any-thread] Deletes a parameter set (instances keep their own copies). Null
   * is ignored. */
  void (*FreeParameters)(CPluginParameters* parameters);
  /* 0x070 [any-thread] Stores a copy of `value` under `name` (both owned by the host). */
  void (*SetParameter)(CPluginParameters* parameters, const char* name, const char* value);
  /* 0x078 [any-thread] A copy of the value of `name`, empty when unset; C heap, owned by
   * the host, released with FreeParameter. Null on failure. */
  char* (*GetParameter)(CPluginParameters* parameters, const char* name);
  /* 0x080 [any-thread] Releases a GetParameter result. Null is ignored. */
  void (*FreeParameter)(char* text);

  /* 0x088 [control-thread] CreateInstance3 with 256 frames per chunk. */
  PluginInstance* (*CreateInstance)(const HostServicesTable* host, const char* text1,
                                    const char* name, const char* text2, const char* text3,
                                    const PluginWChar* save_path,
                                    CPluginParameters* parameters);
  /* 0x090 [control-thread] Announces that DeleteInstance follows. 0; -1 without an
   * instance. */
  int (*TerminateInstance)(PluginInstance* instance);
  /* 0x098 [control-thread] Stores the state and destroys the instance. Its clients must
   * be deleted before, and no other callback of it may run. */
  void (*DeleteInstance)(PluginInstance* instance);
  /* 0x0a0 [control-thread] Sets one host value, or clears it when `value` is null. The
   * texts stay the host's. */
  void (*SetMetadata)(PluginInstance* instance, const char* name, const char* value);
  /* 0x0a8 [control-thread] The metadata the instance describes: 2n+1 text pointers
   * (second text, first text, ..., null), owned by the plug-in and released with
   * FreeMetadataInfos; null when there is none. */
  char** (*GetMetadataInfos)(PluginInstance* instance);
  /* 0x0b0 [control-thread] Releases a GetMetadataInfos result. Null is ignored. */
  void (*FreeMetadataInfos)(PluginInstance* instance, char** infos);
  /* 0x0b8 [control-thread] Connects the instance to the host's services through
   * `host_handle` (the first argument of every service entry); the plug-in's timers and
   * listeners run from then on. A second call replaces the first connection. */
  void (*StartUpdate)(PluginInstance* instance, void* host_handle);
  /* 0x0c0 [control-thread] Disconnects from the host's services and drains the log.
   * Deleting the timers waits for the ticks in flight (the host's timer delete): at
   * most one tick of the plug-in's that does work, see the services table above. So
   * do TerminateUpdate and a DeleteInstance without a StopUpdate before it. */
  void (*StopUpdate)(PluginInstance* instance);
  /* 0x0c8 [any-thread] Constant 1. */
  int (*GetInfoFlag)(void);
  /* 0x0d0 [audio-thread] One chunk of GetProcessChunkFrames samples. Both buffers must be
   * 64-byte aligned, else the chunk is dropped. `input` is read during the call only;
   * `output` is never written (no audio output). Never blocks. */
  void (*ProcessAudio)(PluginInstance* instance, const float* input, float* output);
  /* 0x0d8 [any-thread] The processing delay in frames at 192000 samples per second;
   * never waits, so an audio callback may ask too. */
  int (*GetEstimatedDelay)(PluginInstance* instance);
  /* 0x0e0 [control-thread] Opens a JSON client, owned by the host: close it with
   * DeleteClient before the instance is deleted. */
  PluginClient* (*NewClient)(PluginInstance* instance);
  /* 0x0e8 [control-thread] Closes a JSON client. */
  void (*DeleteClient)(PluginClient* client);
  /* 0x0f0 [control-thread] Answers one JSON request (owned by the host). The answer is
   * C heap, owned by the host, released with FreeJsonAnswer; null only without a client
   * or on failure. `changed` may be null. One client is used by one thread at a time. */
  char* (*ProcessJson)(PluginClient* client, const char* request, int* changed);
  /* 0x0f8 [any-thread] Releases a ProcessJson answer. Null is ignored. */
  void (*FreeJsonAnswer)(char* answer);
  /* 0x100 [control-thread] Loads the settings from the state file. 1 read (or storage
   * not ready); 0 nothing usable was stored. */
  int (*LoadState)(PluginInstance* instance);
  /* 0x108 [control-thread] Stores the settings when they changed. 1 done or nothing to
   * do, 0 failed. */
  int (*SaveState)(PluginInstance* instance);
  /* 0x110 [any-thread] The process-description XML; static, never released. */
  const char* (*MyGetProcessXML)(void);
  void* reserved_118;            /* 0x118 */
  /* 0x120 [control-thread] Creates an instance. `host` (the services table) must stay
   * valid for the instance's life; `name` is UTF-8; `save_path` (UTF-16 directory, null
   * or empty for none) and the texts are read during the call only; `parameters` is
   * copied, the host keeps and frees its set. frames: 128, 192, 256, 512, 960 or 1024.
   * The instance is owned by the host and released with DeleteInstance. Null on
   * failure. */
  PluginInstance* (*CreateInstance3)(const HostServicesTable* host, const char* text1,
                                     const char* name, const char* text2, const char* text3,
                                     const PluginWChar* save_path,
                                     CPluginParameters* parameters, uint32_t frames);
  /* 0x128 [any-thread] The allowed frame counts, ended by 0; static, never released. */
  const int* (*GetPossibleProcessChunkFrames)(void);
  /* 0x130 [any-thread] The instance's frames per chunk. */
  int (*GetProcessChunkFrames)(PluginInstance* instance);
  /* 0x138 [control-thread] Makes the host's preset manager the storage of instances
   * created from `parameters` afterwards. `base_directory` (UTF-8) is copied; the
   * functions and `user` must stay valid while such instances exist. read_only nonzero:
   * nothing is ever written. */
  void (*SetPresetManager)(CPluginParameters* parameters, const char* base_directory,
                           PresetManagerRead read, PresetManagerFreeText free_text,
                           PresetManagerWrite write, PresetManagerExists exists,
                           PresetManagerList list, PresetManagerFreeList free_list,
                           PresetManagerRemove remove, PresetManagerRename rename,
                           int read_only, void* user);
  /* 0x140 [control-thread] Sets or clears several host values; the list ends with a
   * null name and stays the host's. */
  void (*SetMetadataMulti)(PluginInstance* instance, const PluginMetadataPair* pairs);
  /* 0x148 [any-thread] 1 while the instance is operating, else 0. */
  int (*IsOperating)(PluginInstance* instance);
  /* 0x150 [control-thread] Releases the host's services (after StopUpdate). */
  void (*TerminateUpdate)(PluginInstance* instance);
  /* 0x158, 0x160, 0x168 [control-thread] No action. */
  void (*SetupInstanceHook3)(PluginInstance* instance);
  void (*SetupInstanceHook1)(PluginInstance* instance);
  void (*SetupInstanceHook2)(PluginInstance* instance);
  /* 0x170 [control-thread] The auxiliary outputs: record pointers ended by null, owned by
   * the plug-in and released with FreeAuxOutputInfos; null when there are none. */
  PluginAuxOutputInfo** (*GetAuxOutputInfos)(PluginInstance* instance);
  /* 0x178 [control-thread] Releases a GetAuxOutputInfos result. Null is ignored. */
  void (*FreeAuxOutputInfos)(PluginInstance* instance, PluginAuxOutputInfo** infos);
  /* 0x180 [control-thread] Switches one auxiliary output: 0 done, 1 no such output,
   * -1 failure. */
  int (*ActivateAuxiliaryAudioID)(PluginInstance* instance, const char* id, int on);
  /* 0x188 [control-thread] 1 when the output exists and is active, else 0. */
  int (*IsActivatedAuxiliaryAudioID)(PluginInstance* instance, const char* id);
  /* 0x190 [control-thread] Delay of one output in frames at 192000 samples per second;
   * a null id is the main path. */
  int (*GetEstimatedDelayAuxiliaryAudioID)(PluginInstance* instance, const char* id);
  /* 0x198 [any-thread] The process-description XML; static, never released. */
  const char* (*GetVarsXMLInst)(PluginInstance* instance);
  void* reserved_1a0;            /* 0x1a0 */
  /* 0x1a8 [control-thread] Constant 0. */
  int (*ExtraInstanceHook)(PluginInstance* instance);
} PluginDescriptor;

PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, size) == 0x00, "descriptor.size");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, header) == 0x04, "descriptor.header");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, insert_position) == 0x05, "descriptor.insert_position");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, flags) == 0x06, "descriptor.flags");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, name) == 0x08, "descriptor.name");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, file_version) == 0x10, "descriptor.file_version");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, version) == 0x18, "descriptor.version");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, default_frames) == 0x20, "descriptor.default_frames");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, channel_count) == 0x24, "descriptor.channel_count");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, audio_input_count) == 0x28, "descriptor.audio_input_count");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, audio_output_count) == 0x2c, "descriptor.audio_output_count");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, sample_rate) == 0x30, "descriptor.sample_rate");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, reserved0) == 0x34, "descriptor.reserved0");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, StaticInit) == 0x038, "slot 0x038");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, StaticExit) == 0x040, "slot 0x040");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, CheckCompatibility) == 0x048, "slot 0x048");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, SetLoggerCallback) == 0x050, "slot 0x050");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, SetLogLevel) == 0x058, "slot 0x058");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, NewParameters) == 0x060, "slot 0x060");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, FreeParameters) == 0x068, "slot 0x068");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, SetParameter) == 0x070, "slot 0x070");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, GetParameter) == 0x078, "slot 0x078");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, FreeParameter) == 0x080, "slot 0x080");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, CreateInstance) == 0x088, "slot 0x088");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, TerminateInstance) == 0x090, "slot 0x090");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, DeleteInstance) == 0x098, "slot 0x098");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, SetMetadata) == 0x0a0, "slot 0x0a0");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, GetMetadataInfos) == 0x0a8, "slot 0x0a8");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, FreeMetadataInfos) == 0x0b0, "slot 0x0b0");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, StartUpdate) == 0x0b8, "slot 0x0b8");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, StopUpdate) == 0x0c0, "slot 0x0c0");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, GetInfoFlag) == 0x0c8, "slot 0x0c8");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, ProcessAudio) == 0x0d0, "slot 0x0d0");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, GetEstimatedDelay) == 0x0d8, "slot 0x0d8");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, NewClient) == 0x0e0, "slot 0x0e0");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, DeleteClient) == 0x0e8, "slot 0x0e8");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, ProcessJson) == 0x0f0, "slot 0x0f0");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, FreeJsonAnswer) == 0x0f8, "slot 0x0f8");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, LoadState) == 0x100, "slot 0x100");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, SaveState) == 0x108, "slot 0x108");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, MyGetProcessXML) == 0x110, "slot 0x110");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, reserved_118) == 0x118, "slot 0x118");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, CreateInstance3) == 0x120, "slot 0x120");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, GetPossibleProcessChunkFrames) == 0x128, "slot 0x128");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, GetProcessChunkFrames) == 0x130, "slot 0x130");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, SetPresetManager) == 0x138, "slot 0x138");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, SetMetadataMulti) == 0x140, "slot 0x140");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, IsOperating) == 0x148, "slot 0x148");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, TerminateUpdate) == 0x150, "slot 0x150");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, SetupInstanceHook3) == 0x158, "slot 0x158");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, SetupInstanceHook1) == 0x160, "slot 0x160");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, SetupInstanceHook2) == 0x168, "slot 0x168");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, GetAuxOutputInfos) == 0x170, "slot 0x170");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, FreeAuxOutputInfos) == 0x178, "slot 0x178");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, ActivateAuxiliaryAudioID) == 0x180, "slot 0x180");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, IsActivatedAuxiliaryAudioID) == 0x188, "slot 0x188");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, GetEstimatedDelayAuxiliaryAudioID) == 0x190, "slot 0x190");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, GetVarsXMLInst) == 0x198, "slot 0x198");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, reserved_1a0) == 0x1a0, "slot 0x1a0");
PLUGQRNL_STATIC_ASSERT(offsetof(PluginDescriptor, ExtraInstanceHook) == 0x1a8, "slot 0x1a8");
PLUGQRNL_STATIC_ASSERT(sizeof(PluginDescriptor) == 432, "descriptor size");

/* ------------------------------------------------------------------------------------
 * The nine exports ([any-thread], callable before StaticInit; they read the descriptor
 * and nothing else, save that VORTAN_Plugin_Init notes that it was called: the next
 * StaticInit that raises the count from 0 then drops a parked log function that lies in
 * no module, and a level parked without a function; see StaticInit). Ordinals
 * 1..9 in this order. Texts are static, never released.
 * ---------------------------------------------------------------------------------- */
typedef const PluginDescriptor* (*VORTAN_Plugin_Init_Fn)(void);
typedef const char* (*VORTAN_Plugin_Text_Fn)(void);
typedef uint32_t (*VORTAN_Plugin_Number_Fn)(void);

#if defined(PLUGQRNL_BUILDING_PLUGIN) && !defined(_WIN32)
#define PLUGQRNL_EXPORT __attribute__((visibility("default")))
#else
#define PLUGQRNL_EXPORT
#endif

PLUGQRNL_EXPORT const PluginDescriptor* VORTAN_Plugin_Init(void);      /* 1 */
PLUGQRNL_EXPORT const char* VORTAN_Plugin_GetVersion(void);            /* 2 */
PLUGQRNL_EXPORT const char* VORTAN_Plugin_GetName(void);               /* 3 */
PLUGQRNL_EXPORT uint32_t VORTAN_Plugin_GetAudioInputCount(void);       /* 4 */
PLUGQRNL_EXPORT uint32_t VORTAN_Plugin_GetAudioOutputCount(void);      /* 5 */
PLUGQRNL_EXPORT uint32_t VORTAN_Plugin_GetChannelCount(void);          /* 6 */
PLUGQRNL_EXPORT uint32_t VORTAN_Plugin_GetFlags(void);                 /* 7 */
PLUGQRNL_EXPORT uint32_t VORTAN_Plugin_GetInsertPosition(void);        /* 8 */
PLUGQRNL_EXPORT uint32_t VORTAN_Plugin_GetSampleRate(void);            /* 9 */

#ifdef __cplusplus
}
#endif

#endif /* PLUGQRNL_ABI_H */
