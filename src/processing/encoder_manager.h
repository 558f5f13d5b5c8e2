// CEncoderManager: the encoder side of a processing stage.
//
// It owns the encoder library's instance and one destination object per destination of
// the settings, keeps both in step with the user's settings (Configure), captures the
// audio thread's priority and affinity on the first chunk that cannot be fed and asks
// the owner for the deferred start (FeedChunk), and fills the encoder part of the
// status record (UpdateStatus).
//
// The encoder is created lazily once audio has arrived, and then lives as long as the
// manager: settings changes reconfigure the same instance. Because the manager keeps
// its reference, the audio thread never drops the last one; the instance is deleted on
// the thread that destroys the stage. The owner's deferred start creates it
// (CreateEncoder) while the owner's settings mutex is free and with the stage mutex
// released across the library's call, which may take seconds to refuse (a connection
// or a name lookup that times out); Configure takes the result up. Configure creates it
// itself only for a first attempt that comes before the deferred start.
//
// What the library refuses is tried again by the owner's deferred start, never by a
// settings change: while chunks keep arriving, FeedChunk asks the owner for another
// deferred start as long as no encoder could be created, or a destination that is on
// was refused (the next Configure adds it again); the owner spaces those attempts.
// The first refused create is logged, further ones at most once a minute (each
// destination logs its own refusals the same way).
//
// Threads: Configure, UpdateStatus, ListInterfacesWithoutEncoder and CreateEncoder run
// on control threads with the stage mutex held (Configure and UpdateStatus also,
// through their callers, with the owner's settings mutex; CreateEncoder without it, and
// it lets the stage mutex go across the library's call). FeedChunk
// runs on the audio thread without any lock; of the manager's fields it writes only the
// captured thread settings and the audio-received flag (once, in that order, the flag
// with release order) and reads nothing Configure writes except through the adopted
// encoder_state and the retry flag (atomic).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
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
  // full: creates the encoder when audio has arrived, none exists or is being made and
  // no attempt was refused yet, sends it the ten settings, synchronises the
  // destinations (adding again those that are on and were refused) and computes the
  // total rate. Allocation failures pass to the caller; `pending` then keeps what was
  // written.
  void Configure(encoder_state& pending);

  // [control-thread, stage mutex held] Creates the encoder when one is due (none exists
  // or is being made, audio has arrived, the library is loaded). `stage_lock`, when
  // given, holds the stage mutex: it is released across the library's calls that may
  // take long (creating, initialising) and held again before this returns; the owner's
  // deferred start passes it, without the owner's settings mutex. The next Configure
  // sends a new encoder its settings and destinations. A refusal is counted, logged as
  // above and asks for a retry; Configure makes no encoder while one is being made.
  // Exceptions pass on, with the attempt counted as refused.
  void CreateEncoder(std::unique_lock<std::mutex>* stage_lock);

  // [control-thread] Gives a newly created encoder, which no other thread reaches yet,
  // the audio thread's affinity (int setting 18) and priority (int setting 17) when they
  // differ from the defaults.
  static void ApplyThreadSettings(const std::shared_ptr<CEncoderInstance>& encoder,
                                  thread_settings thread);

  // [audio-thread] Feeds `frames` samples to the encoder of `active` when it has one
  // and a destination is on. Otherwise the chunk is dropped; the first such chunk
  // captures the calling thread's priority and affinity and raises the owner's restart
  // request. Every later chunk, while the library refused the last attempt at creating
  // the encoder or a destination that is on, raises the owner's retry request. Never
  // blocks, allocates or logs.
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
  bool BeginCreate();
  std::shared_ptr<CEncoderInstance> MakeEncoder() const;
  void EndCreate(std::shared_ptr<CEncoderInstance> made);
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
  // was logged; whether a creation is under way (its library call may run with the
  // stage mutex released); whether the attempt under way is the first of a series,
  // which warns. Under the stage mutex, but for `warn_first_`, which the library call
  // reads on the thread that wrote it.
  std::uint32_t failed_creates_ = 0;
  std::int64_t last_failure_line_ns_ = 0;
  bool creating_ = false;
  bool warn_first_ = true;
  // Whether the library refused the last attempt at creating the encoder, or a
  // destination that is on: written under the stage mutex, read by the audio thread,
  // which then asks for another attempt.
  std::atomic<bool> retry_wanted_{false};
};
