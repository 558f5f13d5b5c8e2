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
  // Member order releases pending_, then active_, then the manager (its interface list,
  // its destinations, last its encoder). The explicit resets keep that order visible.
  pending_.encoder.reset();
  active_.encoder.reset();
}

void CEncoderStageBase::ApplySettings() {
  std::lock_guard<std::mutex> lock(StageMutex());
  manager_.Configure(pending_);
  pending_ready_ = true;
}

void CEncoderStageBase::RefreshStatus() {
  std::lock_guard<std::mutex> lock(StageMutex());
  manager_.UpdateStatus(pending_);
}

DelayEstimate CEncoderStageBase::GetDelayEstimate(const std::string&) {
  std::lock_guard<std::mutex> lock(StageMutex());
  return {0, 1};
}

bool CEncoderStageBase::IsStageReady() { return true; }

bool CEncoderStageBase::GetOperatingState() { return manager_.Owner()->IsOperating(); }

void CEncoderStageBase::AdoptPending() {
  std::mutex& mutex = StageMutex();
  if (!mutex.try_lock()) return;
  if (pending_ready_) {
    // The manager holds its own reference, so the one active_ lets go of here is never
    // the last: nothing is deleted on the audio thread.
    active_ = pending_;
    pending_ready_ = false;
  }
  mutex.unlock();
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
