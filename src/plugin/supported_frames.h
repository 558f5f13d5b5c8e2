// The frame counts per chunk an instance can be created with.
#pragma once

#include <cstdint>

// The six counts in ascending order, then 0: the table the host reads through
// GetPossibleProcessChunkFrames. Static; never freed or changed.
inline constexpr int kSupportedFrames[] = {128, 192, 256, 512, 960, 1024, 0};

// The same list as the creation error prints it.
inline constexpr char kSupportedFramesText[] = "128,192,256,512,960,1024";

// [any-thread] Whether an instance can have `frames` frames per chunk.
constexpr bool IsSupportedFrameCount(std::uint32_t frames) {
  for (int allowed : kSupportedFrames)
    if (allowed != 0 && static_cast<std::uint32_t>(allowed) == frames) return true;
  return false;
}
