// What the POSIX watch of module stays learns from the rest of platform/posix.
#pragma once

namespace platform {

// [control-thread] `library` (a dlopen handle) stays loaded until the process ends:
// nothing closes it (platform/dynamic_library.h). An object that comes before it in the
// loader's list has stayed loaded since before it was loaded.
void NoteLibraryLoadedForGood(void* library);

}  // namespace platform
