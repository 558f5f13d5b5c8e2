// Small steps shared by the callbacks: texts in from the host, texts and blocks out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// [any-thread] A copy of the host's NUL-terminated text. Throws std::logic_error for a
// null pointer, so the callback's frame reports it and the call changes nothing.
std::string TextArg(const char* text);

// [any-thread] A NUL-terminated copy of `text` in memory from the C heap (malloc), which
// the host returns through the matching release callback. Throws std::bad_alloc when
// the heap is exhausted.
char* HeapText(std::string_view text);

// [any-thread] A delay estimate of `delay` samples at `rate` samples per second (rate
// above 0) as frames at 192000 samples per second, rounded up.
std::int32_t DelayFramesAt192k(std::int32_t delay, std::int32_t rate);
