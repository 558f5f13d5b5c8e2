#include "processing/encoder_stage_base.h"

#include "cpu/cpu_level.h"
#include "encoder/encoder_library.h"
#include "log/log.h"
#include "processing/stage_owner.h"
#include "settings/process_vars.h"

CEncoderStageBase::CEncoderStageBase(IStageOwner* owner, CProcessVars* vars,
                                     CEncoderLibrary* library)
    : manager_(library, owner, &vars->settings, &vars->vu) {}

CEncoderStageBase::~CEncoderStageBase() {
  // Member order releases the slots, then pending_, then the manager (its interface
  // list, its destinations, last its encoder). The explicit resets keep that order
  // visible.
  for (encoder_state& slot : slots_) slot.encoder.reset();
  pending_.encoder.reset();
}

void CEncoderStageBase::ApplySettings() {
  std::lock_guard<std::mutex> lock(StageMutex());
  manager_.Configure(pending_);
  // The spare slot may hold a configuration the audio thread used before; its encoder
  // reference is released here, on this thread (never the last one: the manager keeps
  // its own).
  slots_[spare_slot_] = pending_;
  const std::uint8_t previous =
      middle_.exchange(static_cast<std::uint8_t>(spare_slot_ | kFresh), std::memory_order_acq_rel);
  spare_slot_ = previous & kSlotMask;
}

void CEncoderStageBase::PrepareDeferredStart() {
  std::unique_lock<std::mutex> lock(StageMutex());
  manager_.CreateEncoder(&lock);
}

void CEncoderStageBase::RefreshStatus() {
  std::lock_guard<std::mutex> lock(StageMutex());
  manager_.UpdateStatus(pending_);
}

// The delay is a constant of the stage, so the query takes no lock: a host may ask from
// its audio callback while a reconfiguration holds the stage mutex for as long as the
// library takes to create an instance or look up a destination's host name.
DelayEstimate CEncoderStageBase::GetDelayEstimate(const std::string&) { return kDelay; }

bool CEncoderStageBase::IsStageReady() { return true; }

bool CEncoderStageBase::GetOperatingState() { return manager_.Owner()->IsOperating(); }

void CEncoderStageBase::AdoptPending() {
  if (!(middle_.load(std::memory_order_relaxed) & kFresh)) return;
  // Only this thread clears kFresh, so the middle slot is still fresh here: it may be a
  // newer one than the load saw, which is just as good. The slot given back carries no
  // kFresh, so no control thread mistakes it for a new configuration.
  active_slot_ = middle_.exchange(active_slot_, std::memory_order_acq_rel) & kSlotMask;
}

void CEncoderStageBase::WarnInvalidInput() {
  LOGA(LL_WARN, " Got invalid process input -> injecting silence");
}

void CEncoderStageBase::LogBuild(const char* vectorize_text) {
  if (!CLogger::Enabled(LL_VERB5)) return;
  LOGM(LL_VERB5, "Vectorize using :", vectorize_text);
  LOGM(LL_VERB5, "Active optimizations :", CpuLevelName(DetectCpuLevel()));
}

CEncoderLibrary* CEncoderStageBase::ProcessLibrary() { return &g_encoder_library; }
