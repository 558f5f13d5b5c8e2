#include "storage/temporary_name.h"

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "platform/system_clock.h"
#include "storage/storage_name.h"

namespace {

constexpr std::string_view kEnding = ".tmp";
constexpr std::size_t kTokenDigits = 16;
// Seconds since 1970 fit in 19 decimal digits for as long as they fit in 63 bits.
constexpr std::size_t kMaxTimeDigits = 19;

// A bijection of 64-bit values that spreads every input bit over the whole result
// (the finaliser of SplitMix64): distinct inputs give distinct tokens.
std::uint64_t Mix(std::uint64_t value) {
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// Random bits for this load of the library, drawn once. Should the system offer no
// random source, the time and an address still differ between processes; the
// exclusive creation of each name catches whatever coincides.
std::uint64_t ProcessBase() {
  static std::atomic<std::uint64_t> base{0};
  std::uint64_t current = base.load(std::memory_order_acquire);
  if (current != 0) return current;
  std::uint64_t drawn = 0;
  try {
    std::random_device device;
    drawn = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  } catch (...) {
    // No random source: the fallback below.
  }
  int local = 0;
  drawn ^= Mix(platform::SystemTimeMicros() ^ reinterpret_cast<std::uintptr_t>(&local));
  if (drawn == 0) drawn = 1;
  if (base.compare_exchange_strong(current, drawn, std::memory_order_acq_rel)) return drawn;
  return current;  // another thread drew first
}

std::uint64_t NextToken() {
  static std::atomic<std::uint64_t> sequence{0};
  return Mix(ProcessBase() + sequence.fetch_add(1, std::memory_order_relaxed));
}

std::string Hex(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(kTokenDigits, '0');
  for (std::size_t i = kTokenDigits; i-- > 0; value >>= 4) text[i] = kDigits[value & 0xF];
  return text;
}

using Native = std::filesystem::path::string_type;
using NativeView = std::basic_string_view<std::filesystem::path::value_type>;

bool IsDecimal(NativeView text) {
  if (text.empty() || text.size() > kMaxTimeDigits) return false;
  for (auto c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool IsToken(NativeView text) {
  if (text.size() != kTokenDigits) return false;
  for (auto c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

std::filesystem::path NewTemporaryName(const std::filesystem::path& name) {
  return WithSuffix(name, "." + std::to_string(TemporaryNameClock()) + "-" + Hex(NextToken()) +
                              std::string(kEnding));
}

std::optional<std::int64_t> TemporaryNameTime(const std::filesystem::path& name,
                                              const std::filesystem::path& candidate) {
  // Compared in the system's own form: a listed name that is no valid text (a user's
  // file named so) is simply no temporary name of ours.
  const Native& base = name.native();
  const NativeView text = candidate.native();
  const std::size_t ending = kEnding.size();
  if (text.size() <= base.size() + 1 + ending || text.compare(0, base.size(), base) != 0 ||
      text[base.size()] != '.')
    return std::nullopt;
  for (std::size_t i = 0; i < ending; ++i)
    if (text[text.size() - ending + i] != kEnding[i]) return std::nullopt;
  const NativeView middle = text.substr(base.size() + 1, text.size() - base.size() - 1 - ending);
  const std::size_t dash = middle.find('-');
  if (dash == NativeView::npos || !IsDecimal(middle.substr(0, dash)) || !IsToken(middle.substr(dash + 1)))
    return std::nullopt;
  std::uint64_t time = 0;
  for (auto c : middle.substr(0, dash)) time = time * 10 + static_cast<std::uint64_t>(c - '0');
  if (time > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(time);
}

std::int64_t TemporaryNameClock() {
  return static_cast<std::int64_t>(platform::SystemTimeMicros() / 1'000'000u);
}

bool IsStaleTemporaryTime(std::int64_t time, std::int64_t now) {
  // Both are at most 19 decimal digits of non-negative seconds: no overflow.
  return now - time > kStaleTemporarySeconds || time - now > kStaleTemporarySeconds;
}
