// Test-only exports of the stand-in encoder library (libQuarnelEncoder.so /
// QuarnelEncoder.dll). A real encoder library has none of these; tests link the
// stand-in and call them to see what the plug-in asked of the library and to make
// the library fail on purpose. See README.md for the journal's line format.
//
// All functions are safe to call from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#if defined(_WIN32)
#if defined(QRNL_STANDIN_BUILD)
#define QRNL_STANDIN_API extern "C" __declspec(dllexport)
#else
#define QRNL_STANDIN_API extern "C" __declspec(dllimport)
#endif
#else
#define QRNL_STANDIN_API extern "C" __attribute__((visibility("default")))
#endif

// Switches for qrnlTestSetFailures; they stay until changed or reset.
enum : unsigned {
  QRNL_TEST_FAIL_CREATE = 1u << 0,      // create functions return null
  QRNL_TEST_REFUSE_ADD = 1u << 1,       // qrnlEncoderAddDestination returns -1
  QRNL_TEST_FAIL_REMOVE = 1u << 2,      // qrnlEncoderRemoveDestination returns 0
  QRNL_TEST_FAIL_QOS = 1u << 3,         // qrnlEncoderSetDestinationQoSEnabled returns 0
  QRNL_TEST_NEGATIVE_IFACES = 1u << 4,  // interface count is -1
  QRNL_TEST_NULL_IFACE_NAME = 1u << 5,  // interface names are null
  QRNL_TEST_NULL_VERSION = 1u << 6,     // version text is null
};

// Switches for qrnlTestHoldCalls; they stay until changed or reset.
enum : unsigned {
  QRNL_TEST_HOLD_CREATE = 1u << 0,  // the create functions
  QRNL_TEST_HOLD_ADD = 1u << 1,     // qrnlEncoderAddDestination
};

// How much text the journal keeps: the latest calls up to this many bytes.
inline constexpr std::size_t kJournalTextLimit = std::size_t{1} << 20;

// Copies the journal, one line per call, each ended by '\n', into `buffer` (at most
// size - 1 bytes and a NUL); returns the full text's length. The journal keeps the
// latest calls up to kJournalTextLimit bytes of text; when older ones were dropped, its
// first line is "... N earlier calls dropped". Clearing it starts afresh.
QRNL_STANDIN_API int qrnlTestGetJournal(char* buffer, int size);
QRNL_STANDIN_API void qrnlTestClearJournal();
// The stand-in's tag of the calling thread: a number from 1 up, fixed for the thread's
// life and never given to another thread.
QRNL_STANDIN_API unsigned qrnlTestThreadTag();
// The tag of the thread that made journal line `index` (from 0); 0 when there is none.
QRNL_STANDIN_API unsigned qrnlTestJournalThread(int index);
// Clears the journal and the switches (the sender pause and the held calls too),
// restores the default interface list, and
// numbers the next instance #1 again (instances still alive keep their numbers).
QRNL_STANDIN_API void qrnlTestReset();
QRNL_STANDIN_API void qrnlTestSetFailures(unsigned flags);
// Holds the calls of the kinds in `kinds` (QRNL_TEST_HOLD_*; 0 lets every held call go
// on): each waits, before it does anything, until its kind is let go, at most a minute.
// With a failure switch, the held call then fails as the switch says: a library that
// takes a while to refuse.
QRNL_STANDIN_API void qrnlTestHoldCalls(unsigned kinds);
// How many calls wait in the hold now.
QRNL_STANDIN_API int qrnlTestHeldCalls();
// The interface names ('\n'-separated) that instances created or reloaded later see;
// "" gives none, null the default list ("lo", "eth0").
QRNL_STANDIN_API void qrnlTestSetInterfaces(const char* names);
// Frames and chunks fed to an instance so far; -1 for an unknown handle.
QRNL_STANDIN_API long long qrnlTestFedFrames(void* handle);
QRNL_STANDIN_API long long qrnlTestFedChunks(void* handle);
QRNL_STANDIN_API int qrnlTestLiveInstances();
// Datagrams the instance dropped because its send queue was full (or a chunk was larger
// than 4096 frames); -1 for an unknown handle.
QRNL_STANDIN_API long long qrnlTestDroppedDatagrams(void* handle);
// Returns once the instance's sender thread has sent every datagram queued before.
QRNL_STANDIN_API void qrnlTestFlushDatagrams(void* handle);
// The free cells (one per fed chunk) of the fullest send queue among the live instances,
// or -1 while none has a queue (an instance makes it with its first destination). Needs
// no handle, so that a host, which never sees the plug-in's handles, can ask: one that
// may wait (processing a file) feeds a chunk only while this is not 0, and so never has
// a datagram dropped.
QRNL_STANDIN_API int qrnlTestSendQueueRoom();
// Non-zero holds every instance's sender thread (datagrams stay queued), 0 lets them go
// on; reset clears it. An instance being deleted sends what it holds regardless. The
// environment variable QRNL_STANDIN_HOLD_SENDERS=1 holds them from the library's load
// on, for end-to-end tests of a host that cannot call this.
QRNL_STANDIN_API void qrnlTestPauseSenders(int paused);
// Queues a log line (text may be null) for the instance's logger thread; 0 when the
// handle is unknown.
QRNL_STANDIN_API int qrnlTestEmitLog(void* handle, int type, const char* text);
// Returns once every queued log line has been handed to the logger callback.
QRNL_STANDIN_API void qrnlTestFlushLog(void* handle);
// Every instance deleted from now on logs `text` (type 1) as it is taken apart; its
// logger thread delivers the line before qrnlEncoderDeleteInstance returns. Null: no
// such line; reset clears it too.
QRNL_STANDIN_API void qrnlTestSetPartingLog(const char* text);
// Calls the instance's RDS callback on the calling thread; 0 when none is set.
QRNL_STANDIN_API int qrnlTestEmitRds(void* handle, unsigned char value);

// The journal as one text. `get` is the journal export of the stand-in to read: this
// one by default, or that of a variant found by name.
inline std::string StandinJournalText(int (*get)(char*, int) = qrnlTestGetJournal) {
  std::string text(static_cast<size_t>(get(nullptr, 0)) + 1, '\0');
  text.resize(static_cast<size_t>(get(text.data(), static_cast<int>(text.size()))));
  return text;
}

// The journal as a list of lines.
inline std::vector<std::string> StandinJournal() {
  const std::string text = StandinJournalText();
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// How many journal lines begin with `call` ("CreateInstance", "AddDestination", ...).
inline std::size_t StandinJournalCount(const std::string& call) {
  std::size_t count = 0;
  for (const std::string& line : StandinJournal()) count += line.rfind(call, 0) == 0 ? 1 : 0;
  return count;
}
