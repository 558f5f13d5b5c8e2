#include "processing/encoder_manager.h"

#include "encoder/encoder_instance.h"
#include "encoder/encoder_library.h"
#include "log/log.h"
#include "platform/steady_clock.h"
#include "processing/stage_owner.h"
#include "processing/thread_control.h"
#include "settings/process_vars.h"

namespace {

// Encoder settings by id. The three setters have separate id spaces.
constexpr std::int32_t kIntBitrate = 0;
constexpr std::int32_t kIntTotalRate = 2;
constexpr std::int32_t kIntRedundancyDelay = 3;
constexpr std::int32_t kIntRedundancyOverhead = 4;
constexpr std::int32_t kIntVersion = 6;
constexpr std::int32_t kIntPriority = 17;
constexpr std::int32_t kIntAffinity = 18;
constexpr std::int32_t kBoolUnused6 = 6;
constexpr std::int32_t kBoolRtp = 26;
constexpr std::int32_t kFloatFixed2 = 2;
constexpr std::int32_t kFloatKeyframeInterval = 5;
constexpr std::int32_t kFloatPartialKeyframeInterval = 26;

void SetInt(const CEncoderInstance& encoder, std::int32_t id, std::int32_t value) {
  encoder.GetLibrary()->qrnlEncoderSetIntSetting(encoder.GetHandle(), &id, &value);
}

void SetBool(const CEncoderInstance& encoder, std::int32_t id, bool value) {
  encoder.GetLibrary()->qrnlEncoderSetBoolSetting(encoder.GetHandle(), &id, &value);
}

void SetFloat(const CEncoderInstance& encoder, std::int32_t id, float value) {
  encoder.GetLibrary()->qrnlEncoderSetFloatSetting(encoder.GetHandle(), &id, &value);
}

bool AnyDestinationOn(const CSettings& settings) {
  for (const CDestSettings& dest : settings.targets.dests)
    if (dest.on) return true;
  return false;
}

}  // namespace

float ComputeTotalRate(const CSettings& settings) {
  const CRecoverySettings& recovery = settings.recovery;
  const CQualitySettings& quality = settings.quality;
  float factor = 1.0f;
  if (recovery.redundancy_delay > 0)
    factor = 1.0f + static_cast<float>(recovery.redundancy_overhead) /
                        static_cast<float>(recovery.redundancy_delay);
  float base = static_cast<float>(static_cast<std::uint32_t>(quality.bitrate));
  if (quality.version > 4 && quality.rtp) base += 5.0f;
  // The product is rounded to single precision before the sum: the code is built with
  // contraction off, so no fused multiply-add can change the result between builds.
  const float product = factor * base;
  return static_cast<float>(recovery.limit_extra_rate) + product;
}

CEncoderManager::CEncoderManager(CEncoderLibrary* library, IStageOwner* owner,
                                 const CSettings* settings, CVuStatus* vu)
    : library_(library), owner_(owner), settings_(settings), vu_(vu) {}

// The destinations go before the encoder (member order) and are destroyed without
// being removed one by one: the encoder instance clears all of them when it goes.
CEncoderManager::~CEncoderManager() = default;

void CEncoderManager::Configure(encoder_state& pending) {
  const bool version_supports = settings_->quality.version > 4;
  pending.supports_rtp = version_supports;
  pending.supports_partial_keyframe = version_supports;
  const float total_rate = ComputeTotalRate(*settings_);

  // After a refusal only the owner's deferred start tries again, spaced and outside the
  // locks this runs under: a settings change must never wait for a library that takes
  // seconds to refuse.
  if (!encoder_ && !creating_ && failed_creates_ == 0 &&
      audio_received_.load(std::memory_order_acquire)) {
    if (library_->loaded)
      CreateEncoder(nullptr);
    else  // nothing will ever load it in this process, so nothing asks for a retry
      LOGM(LL_ERROR, "Creating Quarnel Encoder failed");
  }

  if (encoder_) {
    PushSettings(total_rate, version_supports);
    SyncDestinations(pending);
  } else {
    pending.on = AnyDestinationOn(*settings_);
  }
  pending.total_rate = total_rate;
  pending.encoder = encoder_;
}

namespace {

// Lets a held lock go for the life of the object, when there is one.
class ScopedUnlock {
 public:
  explicit ScopedUnlock(std::unique_lock<std::mutex>* lock) : lock_(lock) {
    if (lock_) lock_->unlock();
  }
  ~ScopedUnlock() {
    if (lock_) lock_->lock();
  }
  ScopedUnlock(const ScopedUnlock&) = delete;
  ScopedUnlock& operator=(const ScopedUnlock&) = delete;

 private:
  std::unique_lock<std::mutex>* lock_;
};

}  // namespace

void CEncoderManager::CreateEncoder(std::unique_lock<std::mutex>* stage_lock) {
  if (!BeginCreate()) return;
  std::shared_ptr<CEncoderInstance> made;
  try {
    const ScopedUnlock unlocked(stage_lock);
    made = MakeEncoder();
  } catch (...) {
    EndCreate(nullptr);
    throw;
  }
  EndCreate(std::move(made));
}

bool CEncoderManager::BeginCreate() {
  if (encoder_ || creating_ || !library_->loaded ||
      !audio_received_.load(std::memory_order_acquire))
    return false;
  creating_ = true;
  // Refusals are tried again, so only the first of a series warns.
  warn_first_ = failed_creates_ == 0;
  return true;
}

std::shared_ptr<CEncoderInstance> CEncoderManager::MakeEncoder() const {
  auto encoder = std::make_shared<CEncoderInstance>(library_);
  encoder->SetName(owner_->GetInstanceName());
  // No wrapper without a library handle is kept: until a create works the status
  // shows "Creating" with its error flag.
  if (!encoder->Create(warn_first_)) return nullptr;
  // The audio thread published these before the audio-received flag that BeginCreate
  // saw.
  ApplyThreadSettings(encoder, audio_thread_);
  encoder->Initialize();
  return encoder;
}

void CEncoderManager::EndCreate(std::shared_ptr<CEncoderInstance> made) {
  creating_ = false;
  if (!made) {
    const bool refused_before = failed_creates_ != 0;
    ++failed_creates_;
    retry_wanted_.store(true, std::memory_order_relaxed);
    const std::int64_t now = SteadyClockNs();
    if (!refused_before || now - last_failure_line_ns_ >= kCreateFailureLineIntervalNs) {
      LOGM(LL_ERROR, "Creating Quarnel Encoder failed");
      last_failure_line_ns_ = now;
    }
    return;
  }
  LOGM(LL_VERB3, "Quarnel Encoder created");
  if (failed_creates_ != 0)
    LOGM(LL_INFO, "Creating Quarnel Encoder succeeded after ", failed_creates_,
         " failed attempt(s)");
  failed_creates_ = 0;
  // The destinations, added by the next Configure, decide whether a retry is wanted.
  retry_wanted_.store(false, std::memory_order_relaxed);
  encoder_ = std::move(made);
}

void CEncoderManager::ApplyThreadSettings(const std::shared_ptr<CEncoderInstance>& encoder,
                                          thread_settings thread) {
  if (thread.affinity_mask != 0 && thread.affinity_mask != ~std::uint64_t{0}) {
    LOGM(LL_VERB4, "Setting CPU affinity mask to 0x", std::hex, thread.affinity_mask);
    SetInt(*encoder, kIntAffinity, static_cast<std::int32_t>(thread.affinity_mask & 0xFFFFFFFFu));
  }
  if (thread.priority > 2) {
    LOGM(LL_VERB4, "Setting Prio Highest to ", thread.priority);
    SetInt(*encoder, kIntPriority, thread.priority);
  }
}

void CEncoderManager::PushSettings(float total_rate, bool version_supports) {
  const CQualitySettings& quality = settings_->quality;
  const CRecoverySettings& recovery = settings_->recovery;
  const CEncoderInstance& encoder = *encoder_;
  SetInt(encoder, kIntBitrate, static_cast<std::int32_t>(quality.bitrate));
  SetInt(encoder, kIntVersion, quality.version - 1);
  SetBool(encoder, kBoolRtp, version_supports && quality.rtp);
  SetInt(encoder, kIntRedundancyDelay, recovery.redundancy_delay);
  SetInt(encoder, kIntRedundancyOverhead, recovery.redundancy_overhead);
  SetFloat(encoder, kFloatKeyframeInterval, static_cast<float>(recovery.keyframe_interval));
  SetFloat(encoder, kFloatPartialKeyframeInterval,
           version_supports ? static_cast<float>(recovery.partial_keyframe_interval) : 0.0f);
  SetFloat(encoder, kFloatFixed2, 1.0f);
  SetBool(encoder, kBoolUnused6, false);
  // The rate of this very pass: the encoder must never run with a stale limit.
  const float bits_per_second = 1000.0f * total_rate;
  SetInt(encoder, kIntTotalRate, static_cast<std::int32_t>(bits_per_second));
}

void CEncoderManager::SyncDestinations(encoder_state& pending) {
  const std::vector<CDestSettings>& dests = settings_->targets.dests;
  CEncoderInstance* const encoder = encoder_.get();
  auto make = [encoder](const CDestSettings& item) {
    return CEncoderDestination(encoder, item.on, item.host, static_cast<std::uint16_t>(item.port),
                               item.ttl, item.iface, item.qos);
  };

  // Destinations are matched to the settings by position only.
  std::size_t i = 0;
  for (; i < dests.size() && i < destinations_.size(); ++i) {
    const CDestSettings& item = dests[i];
    CEncoderDestination& dest = destinations_[i];
    if (dest.IsSameAddress(item.host, static_cast<std::uint16_t>(item.port),
                           static_cast<std::uint8_t>(item.ttl), item.iface)) {
      dest.SetEnabled(item.on);
      dest.SetQoS(item.qos);
    } else {
      dest.Disable();
      dest = make(item);
    }
  }
  for (; i < dests.size(); ++i) destinations_.push_back(make(dests[i]));
  while (destinations_.size() > dests.size()) {
    destinations_.back().Disable();
    destinations_.pop_back();
  }

  const bool any_on = AnyDestinationOn(*settings_);
  if (any_on && !any_destination_on_) library_->qrnlEncoderResetStream(encoder->GetHandle());
  any_destination_on_ = any_on;
  pending.on = any_on;

  // A destination that is on and not registered was refused (a host name that does not
  // resolve yet, a network that is not up): the owner's timer asks again.
  bool refused = false;
  for (std::size_t d = 0; d < dests.size(); ++d)
    refused = refused || (dests[d].on && !destinations_[d].IsEnabled());
  retry_wanted_.store(refused, std::memory_order_relaxed);
}

void CEncoderManager::FeedChunk(const float* chunk, int frames, const encoder_state& active) {
  // Audio keeps arriving while the library refuses the encoder or a destination: the
  // owner's timer makes the next attempt, never this thread.
  if (active.encoder && active.on) {
    const CEncoderInstance& encoder = *active.encoder;
    encoder.GetLibrary()->qrnlEncoderFeedMpx(encoder.GetHandle(), chunk, frames);
    if (retry_wanted_.load(std::memory_order_relaxed)) owner_->RaiseRetryRequest();
    return;
  }
  // Only this thread writes the flag, so a relaxed read is enough here.
  if (audio_received_.load(std::memory_order_relaxed)) {
    if (retry_wanted_.load(std::memory_order_relaxed)) owner_->RaiseRetryRequest();
    return;
  }
  audio_thread_.priority = GetCurrentThreadPriority();
  audio_thread_.affinity_mask = GetCurrentThreadAffinity();
  audio_received_.store(true, std::memory_order_release);
  owner_->RaiseRestartRequest();
}
