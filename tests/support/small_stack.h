// RunOnSmallStack: runs a test body on a new thread with a stack of a given size, the
// way a host's thread may have one (1 MiB is the default for a new thread on Windows;
// std::thread gets 8 MiB on Linux, which hides a recursion that would overflow there).
//
//   RunOnSmallStack(kOneMiB, [&] { EXPECT_FALSE(processing->RestoreState()); });
//
// Waits for the thread; an exception the body throws is thrown again on the caller, and
// a body that ended any other way (a thread that died of a stack overflow) raises
// std::runtime_error there.
#pragma once

#include <cstddef>
#include <functional>

inline constexpr std::size_t kOneMiB = std::size_t{1} << 20;

void RunOnSmallStack(std::size_t stack_bytes, const std::function<void()>& body);
