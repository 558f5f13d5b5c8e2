// Auxiliary outputs: audio streams that the host can take from an instance, each
// addressed by a text id, each with a sample buffer sized for one chunk at the
// output's own rate.
//
// This system offers none (the list is empty), but the host interface relies on the
// behaviour with an empty list, and a list provider that returns outputs gets working
// buffers without further changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One auxiliary output. Copies share the buffer pointer and never release it: the
// buffer belongs to the CAuxOutputs that set it up.
struct AuxOutput {
  std::string name;                   // the id the host addresses the output by
  std::string description;            // handed to the host with the name
  std::int32_t sample_rate = 0;       // Hz; 0 means no buffer
  std::int32_t channels = 0;          // channels per frame of the buffer
  float* buffer = nullptr;            // aligned to 64 bytes, or null
  std::atomic<bool> active{false};    // switched by the host, read from other threads
  std::weak_ptr<void> provider_data;  // the list provider's own object, unused here

  AuxOutput() = default;
  AuxOutput(const AuxOutput& other);
  AuxOutput& operator=(const AuxOutput& other);
};

using AuxOutputList = std::vector<AuxOutput>;

// The processing host object's list of auxiliary outputs and the buffers it owns.
class CAuxOutputs {
 public:
  CAuxOutputs();
  CAuxOutputs(const CAuxOutputs&) = delete;
  CAuxOutputs& operator=(const CAuxOutputs&) = delete;
  // Releases every buffer set up here.
  ~CAuxOutputs();

  // [control-thread] Replaces the list with `list` (the buffers of the entries it
  // replaces are released) and sets up a buffer of `frames` frames at `rate` for
  // every entry, scaled to the entry's own rate. `rate` must not be 0. An entry whose
  // rate gives no whole number of frames gets no buffer and an ERROR line. Runs
  // before any other thread can reach the list.
  void Setup(AuxOutputList list, std::int32_t frames, std::int32_t rate);

  // [any-thread] The list; the reference stays valid until the next Setup.
  const AuxOutputList& List() const { return list_; }

  // [any-thread] Switches the first output of exactly that name; false when none has it.
  bool Activate(std::string_view name, bool on);

  // [any-thread] The active flag of the first output of exactly that name; false when
  // none has it.
  bool IsActive(std::string_view name) const;

 private:
  AuxOutputList list_;
};

// [control-thread] (Re)allocates one entry's buffer for `frames` frames at `rate`: the
// previous buffer is released first; no buffer at sample rate 0 or when frames times
// the entry's rate (unsigned 32-bit) is not a multiple of `rate` (logged at ERROR);
// otherwise zeroed floats for the scaled frame count times the channels.
void SetupAuxOutputBuffer(AuxOutput& output, std::int32_t frames, std::int32_t rate);

// [control-thread] Releases the entry's buffer and clears the pointer.
void ReleaseAuxOutputBuffer(AuxOutput& output);
