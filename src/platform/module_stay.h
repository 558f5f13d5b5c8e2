// Whether a loaded module has stayed loaded over a span of time, as far as the loader's
// own facts show it.
//
// A module unloaded and loaded again, even the same file at the same base, is a new
// module: its code is the same, but whatever its owner set up in it before is gone. So
// neither a module's file nor its base can tell, only the loader's record of what it
// unloaded in between:
// - Windows: the loader's DLL notifications (ntdll's LdrRegisterDllNotification, looked
//   up at run time). An unload notice with the watched module's base ends the span, and
//   so does the image no longer mapped at that base.
// - POSIX (glibc): dl_iterate_phdr. It counts every unload of the process, in every
//   namespace (dlpi_subs, one count of the loader's; a dlopen that fails after it mapped
//   the object, on an undefined symbol say, counts too), and lists the objects of the
//   caller's namespace (dlmopen) in the order they were loaded, the main program first
//   in its own; an object loaded again comes after every object that stayed. So the
//   module stayed when nothing at all was unloaded since the span began, whatever its
//   namespace, or when it comes before an object that never unloads and was loaded
//   before the span began: this module's own object (the plug-in stays once loaded) or
//   a library it loaded for good (PlatformLoadLibrary: the encoder library). Anything
//   else it cannot tell: a module loaded after all of those, or one of another
//   namespace, while something was unloaded in the span.
// Neither shows an unload that is still under way: glibc lists the object and leaves
// its count until the object's destructors have run, and wine's loader sends its notice
// only after DLL_PROCESS_DETACH. So whoever asks while an unload may be under way waits
// for the loader first (WaitForLoadsAndUnloads).
// Where the facts cannot decide, the answer is no.
//
// One module is watched at a time. Nothing here calls what lies at an address.
#pragma once

#include "platform/code_module.h"

namespace platform {

// [control-thread] Readies the watch: on Windows, registers for the loader's notices and
// looks up its lock, once per process (takes the loader's locks for a moment, so the
// caller holds no lock that a thread inside the loader may wait for); on POSIX nothing.
// Call it when a module may be watched later, before WatchModuleStay.
void PrepareModuleStayWatch();

// [control-thread] Begins the span: from now on, watches `module`, which held `address`
// when it was found (ModuleOfAddress) and which its owner kept loaded since. Replaces
// any earlier watch. False when the address lies in no loaded module any more (Windows:
// in that module's image; POSIX asks only what the loader counts), or the loader cannot
// be watched (the watch was not readied, the loader lacks what it needs): then no later
// answer says that it stayed. Takes none of the loader's locks that its callbacks run
// under (the caller may hold a lock that such a callback waits for).
bool WatchModuleStay(const void* address, const CodeModule& module);

// [control-thread] Whether the loader's facts show that the watched module has stayed
// loaded since WatchModuleStay, so that `address` still lies in it. False where they
// cannot decide. Ends the watch. Takes no lock of the loader's that its callbacks run
// under. An unload still under way when it is asked does not show yet: the caller
// waits for it first (WaitForLoadsAndUnloads).
bool ModuleStayed(const void* address);

// [control-thread] Returns once no load or unload that was under way in the process when
// it was called is under way any more: takes the loader's lock for a moment, the lock
// the loader holds from a load's or unload's start to its end, the module's own code
// included (constructors and destructors, DllMain). POSIX: dladdr, which takes glibc's
// load lock (dl_iterate_phdr takes only the list's lock, which an unload holds only
// while it takes the object off the list). Windows: ntdll's LdrLockLoaderLock, looked up
// when the watch was readied; the loader holds that lock while it calls DllMain,
// DLL_PROCESS_DETACH included, and wine also sends its notice and unmaps the image
// under it. A thread inside the loader holds the lock already and does not wait for
// itself. Call it holding no lock that a thread inside a load or unload may wait for.
// Without a readied watch (Windows) it returns at once.
void WaitForLoadsAndUnloads();

// A function that WaitForLoadsAndUnloads calls on its own thread right before it waits.
using LoaderWaitHook = void (*)();
// [control-thread] Installs `hook` (null: none) and returns the one before. Meant for
// tests that must know that the wait is about to begin.
LoaderWaitHook SetLoaderWaitHookForTesting(LoaderWaitHook hook);

// The two questions, replaceable for tests: they decide what a loader would.
struct ModuleStayQueries {
  bool (*watch)(const void* address, const CodeModule& module) = nullptr;
  bool (*stayed)(const void* address) = nullptr;
};
// [control-thread] Installs replacements (both null: the loader's again) and returns the
// ones before. Meant for tests.
ModuleStayQueries SetModuleStayQueriesForTesting(ModuleStayQueries queries);

// [control-thread] The loader's answers, implemented per platform.
bool NativeWatchModuleStay(const void* address, const CodeModule& module);
bool NativeModuleStayed(const void* address);
void NativeWaitForLoadsAndUnloads();

}  // namespace platform
