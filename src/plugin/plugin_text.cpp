/*
 * Copies texts across the host boundary and converts delays between sample rates, rounding up.
 */
#include "plugin/plugin_text.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

std::string TextArg(const char* text) {
  // Tested first because building a std::string from null is undefined.
  if (text == nullptr) throw std::logic_error("basic_string: construction from null is not valid");
  return text;
}

char* HeapText(std::string_view text) {
  auto* block = static_cast<char*>(std::malloc(text.size() + 1));
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  return block;
}

std::int32_t DelayFramesAt192k(std::int32_t delay, std::int32_t rate) {
  constexpr std::int32_t kRate = 192000;
  if (rate == kRate) return delay;
  // Whole multiples divide directly: 101 samples at 384000 give k = 2 and (101 + 1) / 2 = 51.
  if (rate % kRate == 0) {
    const std::int32_t k = rate / kRate;
    return (delay + k - 1) / k;
  }
  // 64 bits, as the product passes the 32-bit range above 11184 samples. 100 samples at 44100 give
  // 435.4, rounded up to 436.
  const std::int64_t frames = (static_cast<std::int64_t>(delay) * kRate + rate - 1) / rate;
  return static_cast<std::int32_t>(frames);
}
