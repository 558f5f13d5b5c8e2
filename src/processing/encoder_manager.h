// CEncoderManager: the encoder side of a processing stage.
//
// It owns the encoder library's instance and one destination object per destination of
// the settings, keeps both in step with the user's settings (Configure), captures the
// audio thread's priority and affinity on the first chunk that cannot be fed and asks
// the owner for the deferred start (FeedChunk), and fills the encoder part of the
// status record (UpdateStatus).
//
// The encoder is created lazily, by the first Configure after audio has arrived, and
// then lives as long as the manager: settings changes reconfigure the same instance.
// Because the manager keeps its reference, the audio thread never drops the last one;
// the instance is deleted on the thread that destroys the stage. When the library
// refuses to create one (no resources yet, a network that is not up), every later
// Configure tries again, and while chunks keep arriving FeedChunk asks the owner for
// such a Configure, which the owner makes at most once a second: the stream starts
// soon after the library works again, without a settings change. The first failure
// is logged, further ones at most once a minute.
//
// Threads: Configure, UpdateStatus and ListInterfacesWithoutEncoder run on control
// threads with the stage mutex held (and, through their callers, the owner's settings
// mutex). FeedChunk runs on the audio thread without any lock; of the manager's fields
// it writes only the captured thread settings and the audio-received flag (once, in
// that order, the flag with release order) and reads nothing Configure writes except
// through the adopted encoder_state and the create-failed flag (atomic).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "encoder/encoder_destination.h"
#include "processing/encoder_state.h"
#include "processing/thread_settings.h"

class IStageOwner;
class CEncoderInstance;
class CEncoderLibrary;
struct CSettings;
struct CVuStatus;

// [any-thread] The total rate in kbit/s that the settings ask of the encoder, computed
// in single precision without fused operations, so every build gets the same bits:
// limit_extra_rate + (1 + overhead / delay) x (bitrate, plus 5 with RTP on version 5).
float ComputeTotalRate(const CSettings& settings);

class CEncoderManager {
 public:
  // While creating the encoder keeps failing, "Creating Quarnel Encoder failed" is
  // logged at most once in this interval.
  static constexpr std::int64_t kCreateFailureLineIntervalNs = 60'000'000'000;

  // [control-thread] `library` is the process-wide encoder table (not owned), `owner`
  // gives its instance name and takes the restart request, `settings` and `vu` are the
  // two parts of the owner's record. All four must outlive the manager.
  CEncoderManager(CEncoderLibrary* library, IStageOwner* owner, const CSettings* settings,
                  CVuStatus* vu);
  CEncoderManager(const CEncoderManager&) = delete;
  CEncoderManager& operator=(const CEncoderManager&) = delete;
  ~CEncoderManager();

  // [control-thread, stage mutex held] Turns the settings into `pending`, written in
  // full: creates the encoder when audio has arrived and none exists yet (also when
  // an earlier attempt failed), sends it the ten settings, synchronises the
  // destinations and computes the total rate. Allocation failures pass to the caller;
  // `pending` then keeps what was written.
  void Configure(encoder_state& pending);

  // [control-thread, stage mutex held] Gives a newly created encoder the audio
  // thread's affinity (int setting 18) and priority (int setting 17) when they differ
  // from the defaults.
  static void ApplyThreadSettings(const std::shared_ptr<CEncoderInstance>& encoder,
                                  thread_settings thread);

  // [audio-thread] Feeds `frames` samples to the encoder of `active` when it has one
  // and a destination is on. Otherwise the chunk is dropped; the first such chunk
  // captures the calling thread's priority and affinity and raises the owner's restart
  // request, and every later one, while the last attempt at creating the encoder
  // failed, raises the owner's create-retry request. Never blocks, allocates or logs.
  void FeedChunk(const float* chunk, int frames, const encoder_state& active);

  // [control-thread, stage mutex held] Writes the encoder part of the status record
  // from `pending`, the result of the last configuration.
  void UpdateStatus(const encoder_state& pending);

  // [control-thread, stage mutex held] The network interfaces, listed once per
  // manager through a temporary encoder instance; later calls return the same list.
  // The reference stays valid until the manager is destroyed.
  const std::vector<std::string>& ListInterfacesWithoutEncoder();

  // [any-thread] The processing host object that owns the stage.
  IStageOwner* Owner() const { return owner_; }

  // [any-thread] Whether a chunk has arrived that could not be fed.
  bool AudioReceived() const { return audio_received_.load(std::memory_order_acquire); }

 private:
  void CreateEncoder();
  void PushSettings(float total_rate, bool version_supports);
  void SyncDestinations(encoder_state& pending);
  void ListInterfacesOfEncoder(CEncoderInstance& encoder);
  void FillDestinationStatus(bool encoder_runs);

  CEncoderLibrary* const library_;
  IStageOwner* const owner_;
  const CSettings* const settings_;
  CVuStatus* const vu_;
  // Declared before the destinations and the interface list so that it is released
  // last: the destinations refer to it without owning it.
  std::shared_ptr<CEncoderInstance> encoder_;
  std::vector<CEncoderDestination> destinations_;
  bool any_destination_on_ = false;
  std::int64_t last_iface_reload_ = 0;
  std::vector<std::string> listed_ifaces_;
  bool ifaces_listed_ = false;
  // Written once by the audio thread before it publishes audio_received_.
  thread_settings audio_thread_;
  std::atomic<bool> audio_received_{false};
  // The library's refusals since it last created an encoder, and when the last one
  // was logged; under the stage mutex.
  std::uint32_t failed_creates_ = 0;
  std::int64_t last_failure_line_ns_ = 0;
  // Whether the last attempt at creating the encoder failed: written under the stage
  // mutex, read by the audio thread, which then asks for another attempt.
  std::atomic<bool> create_failed_{false};
};
