// The status side of CEncoderManager: the encoder part of the status record and the
// list of network interfaces.
#include "encoder/encoder_instance.h"
#include "encoder/encoder_library.h"
#include "log/log.h"
#include "platform/steady_clock.h"
#include "processing/encoder_manager.h"
#include "processing/stage_owner.h"
#include "settings/enums.h"
#include "settings/process_vars.h"

namespace {

// The library is asked to re-scan its interfaces at most once in this interval.
constexpr std::int64_t kIfaceReloadIntervalNs = 4999999999;

std::string TextOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

std::int32_t Code(general_status status) { return static_cast<std::int32_t>(status); }

}  // namespace

// Reached from CEncoderStageBase::RefreshStatus, which holds the stage mutex, so the configuration
// cannot change while its fields are copied into the status record.
void CEncoderManager::UpdateStatus(const encoder_state& pending) {
  CQualityVu& quality = vu_->quality;
  quality.support_rtp = pending.supports_rtp;
  quality.support_partial_keyframe = pending.supports_partial_keyframe;
  // The version function is called only while the library is loaded; otherwise the text is
  // cleared, so no earlier version stays in the record.
  quality.lib_version =
      library_->loaded ? TextOrEmpty(library_->qrnlEncoderGetVersionNumberString()) : std::string();

  // The pending encoder, not the manager's, decides: the status shows the result of the
  // last configuration.
  const bool encoder_runs = pending.encoder != nullptr;
  if (encoder_runs) {
    quality.active = true;
    quality.status = Code(general_status::OK);
    quality.error = false;
    ListInterfacesOfEncoder(*pending.encoder);
  } else {
    quality.active = false;
    // The first cause that applies wins, so a missing library is reported even when no destination
    // is on. With the library loaded and a destination on, received audio gives Creating with the
    // error flag, and no audio yet gives WaitingAudio without it.
    if (!library_->loaded) {
      quality.status = Code(general_status::MissingLibrary);
      quality.error = true;
    } else if (!pending.on) {
      quality.status = Code(general_status::Off);
      quality.error = false;
    } else if (AudioReceived()) {
      quality.status = Code(general_status::Creating);
      quality.error = true;
    } else {
      quality.status = Code(general_status::WaitingAudio);
      quality.error = false;
    }
    vu_->targets.ifaces = ListInterfacesWithoutEncoder();
  }
  FillDestinationStatus(encoder_runs);
  // The cast drops the fraction: a total rate of 959.9 is shown as 959.
  vu_->recovery.limit_rate_vu = static_cast<std::int32_t>(pending.total_rate);
}

void CEncoderManager::ListInterfacesOfEncoder(CEncoderInstance& encoder) {
  const std::int64_t now = SteadyClockNs();
  bool reload = false;
  // The comparison is strict, so a re-scan is due once 5,000,000,000 ns have passed since the last
  // request; before that the encoder is asked without a reload.
  if (now - last_iface_reload_ > kIfaceReloadIntervalNs) {
    LOGM(LL_VERB5, "Request network interfaces refresh");
    last_iface_reload_ = now;
    reload = true;
  }
  vu_->targets.ifaces = encoder.ListNetworkInterfaces(reload);
}

// With an encoder the entries follow destinations_, otherwise the configured destinations; the
// resize fits the list to whichever is used.
void CEncoderManager::FillDestinationStatus(bool encoder_runs) {
  std::vector<CDestStatus>& status = vu_->targets.dest_status;
  if (encoder_runs) {
    status.resize(destinations_.size());
    for (std::size_t i = 0; i < destinations_.size(); ++i) {
      status[i].error = destinations_[i].HasError();
      status[i].error_string = destinations_[i].GetErrorString();
    }
    return;
  }
  const std::vector<CDestSettings>& dests = settings_->targets.dests;
  const char* reason = library_->loaded ? "Encoder not running" : "Quarnel library not loaded";
  status.resize(dests.size());
  for (std::size_t i = 0; i < dests.size(); ++i) {
    // Without an encoder a destination that is on counts as failed, even while the overall status
    // is WaitingAudio without an error.
    status[i].error = dests[i].on;
    status[i].error_string = dests[i].on ? reason : "";
  }
}

const std::vector<std::string>& CEncoderManager::ListInterfacesWithoutEncoder() {
  if (ifaces_listed_) return listed_ifaces_;
  // Set before anything else: whatever follows, the listing is never tried again.
  ifaces_listed_ = true;
  if (!library_->loaded) return listed_ifaces_;

  CEncoderInstance temporary(library_);
  temporary.SetName(owner_->GetInstanceName());
  if (!temporary.Create()) {
    LOGM(LL_WARN, "Could not create a temporary Quarnel instance to list network interfaces");
    return listed_ifaces_;
  }
  temporary.Initialize();
  // Stored in the member before the temporary instance is destroyed at return, so the returned
  // reference stays valid.
  listed_ifaces_ = temporary.ListNetworkInterfaces(true);
  LOGM(LL_VERB3, "Listed ", listed_ifaces_.size(), " network interface(s) without an encoder");
  return listed_ifaces_;
}
