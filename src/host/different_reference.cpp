/*
 * Derives the reference's values from their current counterparts, so that a later comparison of
 * the two records finds differences. Numbers and flags depend on the current value alone, whatever
 * the reference held before. Lists are made to differ by length, not by content.
 */
#include "host/different_reference.h"

#include <utility>
#include <vector>

#include "settings/json_changes.h"

namespace {

// Another length than the current list: empty, or exactly one element.
template <typename T>
void MakeOtherLength(const std::vector<T>& current, std::vector<T>& reference) {
  if (!current.empty()) {
    reference.clear();
    return;
  }
  // The first element is moved out before clear() destroys it, then put back alone: a reference of
  // three elements keeps its first, an empty one gets a default element.
  T first = reference.empty() ? T{} : std::move(reference.front());
  reference.clear();
  reference.push_back(std::move(first));
}

void MakeDifferent(const CPeakHold& current, CPeakHold& reference) {
  reference.hold = current.hold + 1.0;
  reference.pk = current.pk + 1.0;
}

}  // namespace

void MakeMaximallyDifferent(const CProcessVars& current, CProcessVars& reference) {
  const CQualitySettings& quality = current.settings.quality;
  CQualitySettings& ref_quality = reference.settings.quality;
  // One fixed value would fail whenever the current one equals it, so there are two: a current 300
  // gives 800, and 800 or any other value gives 300.
  ref_quality.bitrate = quality.bitrate == 300 ? 800 : 300;
  ref_quality.version = quality.version == 1 ? 5 : 1;
  ref_quality.rtp = !quality.rtp;

  const CRecoverySettings& recovery = current.settings.recovery;
  CRecoverySettings& ref_recovery = reference.settings.recovery;
  ref_recovery.redundancy_delay = recovery.redundancy_delay + 1;
  ref_recovery.redundancy_overhead = recovery.redundancy_overhead + 1;
  ref_recovery.keyframe_interval = recovery.keyframe_interval + 1.0;
  ref_recovery.partial_keyframe_interval = recovery.partial_keyframe_interval + 1.0;
  ref_recovery.limit_extra_rate = recovery.limit_extra_rate + 1;

  MakeOtherLength(current.settings.targets.dests, reference.settings.targets.dests);

  const CQualityVu& vu = current.vu.quality;
  CQualityVu& ref_vu = reference.vu.quality;
  ref_vu.active = !vu.active;
  ref_vu.support_rtp = !vu.support_rtp;
  ref_vu.support_partial_keyframe = !vu.support_partial_keyframe;
  // Same two-value choice: a current 0 gives 4, a current 4 gives 0.
  ref_vu.status = vu.status == 0 ? 4 : 0;
  MakeDifferentText(vu.lib_version.data(), vu.lib_version.size(), ref_vu.lib_version);
  ref_vu.error = !vu.error;
  MakeDifferent(vu.in, ref_vu.in);
  MakeDifferent(vu.peak_level, ref_vu.peak_level);
  ref_vu.pilot_level = vu.pilot_level + 1.0;
  ref_vu.rds_level = vu.rds_level + 1.0;

  reference.vu.recovery.limit_rate_vu = current.vu.recovery.limit_rate_vu + 1;
  MakeOtherLength(current.vu.targets.ifaces, reference.vu.targets.ifaces);
  MakeOtherLength(current.vu.targets.dest_status, reference.vu.targets.dest_status);
}
