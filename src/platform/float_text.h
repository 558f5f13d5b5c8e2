// How the platform's C library writes floating-point numbers where the platforms
// differ, for code that formats numbers without a stream but must read as a stream
// writes them.
#pragma once

namespace platform {

// Whether printf's %g shows the sign of a NaN whose sign bit is set: glibc writes
// "-nan", the Windows C runtime "nan".
#if defined(_WIN32)
inline constexpr bool kPrintfShowsNanSign = false;
#else
inline constexpr bool kPrintfShowsNanSign = true;
#endif

}  // namespace platform
