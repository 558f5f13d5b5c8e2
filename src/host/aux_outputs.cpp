/*
 * Keeps the list of auxiliary outputs and owns their sample buffers. Setup swaps the list and
 * allocates, while Activate and IsActive find an entry by name and touch only its atomic flag.
 * Since copying an entry copies the bare buffer pointer, releasing is left to CAuxOutputs and not
 * to the entry.
 */
#include "host/aux_outputs.h"

#include <algorithm>
#include <new>

#include "log/log.h"

namespace {

constexpr std::align_val_t kBufferAlignment{64};

}  // namespace

// Written out because std::atomic cannot be copied; the flag's value is loaded and stored instead.
AuxOutput::AuxOutput(const AuxOutput& other)
    : name(other.name),
      description(other.description),
      sample_rate(other.sample_rate),
      channels(other.channels),
      buffer(other.buffer),
      active(other.active.load()),
      provider_data(other.provider_data) {}

AuxOutput& AuxOutput::operator=(const AuxOutput& other) {
  name = other.name;
  description = other.description;
  sample_rate = other.sample_rate;
  channels = other.channels;
  buffer = other.buffer;
  active.store(other.active.load());
  provider_data = other.provider_data;
  return *this;
}

void ReleaseAuxOutputBuffer(AuxOutput& output) {
  // Memory from the aligned operator new[] must go back through the delete that takes the same
  // alignment.
  if (output.buffer) ::operator delete[](output.buffer, kBufferAlignment);
  output.buffer = nullptr;
}

void SetupAuxOutputBuffer(AuxOutput& output, std::int32_t frames, std::int32_t rate) {
  ReleaseAuxOutputBuffer(output);
  if (output.sample_rate == 0) return;
  // Multiplying first keeps the integer ratio exact: 480 frames at 192000 for a 48000 output give
  // 23040000 / 192000 = 120 frames.
  const std::uint32_t product =
      static_cast<std::uint32_t>(frames) * static_cast<std::uint32_t>(output.sample_rate);
  const std::uint32_t divisor = static_cast<std::uint32_t>(rate);
  if (product % divisor != 0) {
    LOGM(LL_ERROR, "Bad auxiliary output sample rate ratio ", output.sample_rate, "/", rate);
    return;
  }
  // A negative channel count is taken as 0, so it cannot turn into a huge unsigned size.
  const std::size_t count =
      std::size_t{product / divisor} * static_cast<std::uint32_t>(std::max(output.channels, 0));
  float* buffer = static_cast<float*>(::operator new[](count * sizeof(float), kBufferAlignment));
  std::fill(buffer, buffer + count, 0.0f);
  output.buffer = buffer;
}

CAuxOutputs::CAuxOutputs() = default;

CAuxOutputs::~CAuxOutputs() {
  for (AuxOutput& output : list_) ReleaseAuxOutputBuffer(output);
}

void CAuxOutputs::Setup(AuxOutputList list, std::int32_t frames, std::int32_t rate) {
  // Entries do not free their buffers, so these must go before the move discards the pointers.
  for (AuxOutput& output : list_) ReleaseAuxOutputBuffer(output);
  list_ = std::move(list);
  for (AuxOutput& output : list_) SetupAuxOutputBuffer(output, frames, rate);
}

bool CAuxOutputs::Activate(std::string_view name, bool on) {
  auto it =
      std::find_if(list_.begin(), list_.end(), [&](const AuxOutput& o) { return o.name == name; });
  if (it == list_.end()) return false;
  it->active.store(on);
  return true;
}

bool CAuxOutputs::IsActive(std::string_view name) const {
  auto it =
      std::find_if(list_.begin(), list_.end(), [&](const AuxOutput& o) { return o.name == name; });
  return it != list_.end() && it->active.load();
}
