#include "storage/stale_temporaries.h"

#include <cerrno>
#include <optional>
#include <vector>

#include "log/log.h"
#include "platform/steady_clock.h"
#include "storage/same_content.h"
#include "storage/set_aside.h"
#include "storage/storage_name.h"
#include "storage/temporary_name.h"

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// What the state file's name and its set-aside names lead to, gathered once for a
// clean-up: identities where the storage follows its ways, else the names whose bytes a
// temporary file is compared with.
class CProtectedWays {
 public:
  CProtectedWays(CPreset_Provider& provider, const std::filesystem::path& name)
      : provider_(provider) {
    for (int index = -1; index < kSetAsideNames && !unknown_; ++index) {
      const std::filesystem::path from = index < 0 ? name : SetAsideName(name, index);
      const int code = provider.Way(from, identities_);
      if (code == ENOTSUP) {
        if (provider.Exists(from)) by_content_.push_back(from);
      } else if (code != 0) {
        unknown_ = true;
        LOGM(LL_INFO, "Not removing old temporary files now: where ", PathToUtf8(from),
             " leads cannot be told (", platform::ErrorCodeText(code), ")");
      }
    }
  }

  // Whether removing `candidate` might cut a way, or take the file at its end.
  bool Keep(const std::filesystem::path& candidate) {
    if (unknown_) return true;
    if (!identities_.empty()) {
      platform::FileIdentity identity;
      // A file that cannot be looked at is not known to be elsewhere.
      if (provider_.Identity(candidate, identity) != 0) return true;
      for (const platform::FileIdentity& on_the_way : identities_)
        if (platform::SameFile(on_the_way, identity)) return Kept(candidate);
    }
    for (const std::filesystem::path& from : by_content_)
      if (CompareContent(provider_, from, candidate) != ContentMatch::kDifferent)
        return Kept(candidate);
    return false;
  }

 private:
  static bool Kept(const std::filesystem::path& candidate) {
    LOGM(LL_VERB3, "Keeping ", PathToUtf8(candidate),
         ": the state file or a set-aside may lead to it");
    return true;
  }

  CPreset_Provider& provider_;
  std::vector<platform::FileIdentity> identities_;
  std::vector<std::filesystem::path> by_content_;
  bool unknown_ = false;
};

}  // namespace

bool CCleanupSchedule::Due() const {
  return !cleaned_ || SteadyClockNs() - last_ns_ >= kStaleTemporarySeconds * kNanosPerSecond;
}

void CCleanupSchedule::NoteCleaned() {
  cleaned_ = true;
  last_ns_ = SteadyClockNs();
}

int RemoveStaleTemporaries(CPreset_Provider& provider, const std::filesystem::path& name,
                           const std::filesystem::path& own) {
  const std::int64_t now = TemporaryNameClock();
  std::vector<std::filesystem::path> stale;
  for (const std::filesystem::path& listed : provider.List()) {
    // The host's preset manager lists full paths; only the last element is the name.
    std::filesystem::path file = listed.filename();
    const std::optional<std::int64_t> time = TemporaryNameTime(name, file);
    if (time && IsStaleTemporaryTime(*time, now) && file != own) stale.push_back(std::move(file));
  }
  if (stale.empty()) return 0;  // the usual case: nothing to look at further
  CProtectedWays ways(provider, name);
  int removed = 0;
  for (const std::filesystem::path& file : stale) {
    if (ways.Keep(file) || !provider.Remove(file)) continue;
    ++removed;
    LOGM(LL_INFO, "Removed ", PathToUtf8(file), ", left by a save that did not finish");
  }
  return removed;
}
