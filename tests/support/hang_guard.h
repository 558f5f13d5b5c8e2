// Work that may hang, such as an open that waits on a FIFO for a writer, run so that a
// hang fails the test after a deadline in seconds instead of hanging the whole run.
//
//   EXPECT_TRUE(FinishesWithin(kHangDeadline, [&] { saved = storage.Save(); },
//                              [&] { ReleaseFifoOpeners(fifo); }))
//       << "the save hung on the FIFO";
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

// Long enough for any storage step on a loaded machine.
inline constexpr std::chrono::seconds kHangDeadline{20};

// Runs `work` on a thread of its own and waits up to `deadline` for it. Returns whether
// it ended in time. When it did not, `unblock` is called every few milliseconds until
// the work ends, so that the test can go on; should it never end (30 s more), the
// process is aborted with a message rather than left hanging.
bool FinishesWithin(std::chrono::seconds deadline, const std::function<void()>& work,
                    const std::function<void()>& unblock);

// Waits until `condition` holds, looking every millisecond, for at most `deadline`;
// whether it held.
bool HoldsWithin(std::chrono::seconds deadline, const std::function<bool()>& condition);

#ifndef _WIN32
// Makes a FIFO at `path` and returns whether that worked.
bool MakeFifo(const std::filesystem::path& path);
#endif

// Lets every open that waits on the FIFO at `path` go on: a reader sees a writer come and
// go (and then the end of the data), a writer finds a reader. Keeps that reader open until
// the next call or the end of the process, so that nothing written is refused. Does
// nothing on Windows, whose folders hold no FIFOs.
void ReleaseFifoOpeners(const std::filesystem::path& path);
