/*
 * Keeps one destination's address, flags and last error in step with its registration in the
 * library, which is known by an id. The constructor and Disable both go through SetEnabled, which
 * adds or removes the registration; a refused add goes on to NoteRefusal, which limits the log
 * lines. enabled_ is true only while the id of a successful add is held, and the early return in
 * SetEnabled relies on that.
 */
#include "encoder/encoder_destination.h"

#include <charconv>
#include <utility>

#include "log/log.h"
#include "platform/steady_clock.h"

namespace {
constexpr const char* kRefused = "Encoder refused the destination (queue full?)";
constexpr const char* kRemoveFailed = "Encoder failed to remove the destination";
constexpr const char* kQosNotApplied = "QoS not applied";
// While the library keeps refusing a destination, a line says so at most this often.
constexpr std::int64_t kRefusalLineIntervalNs = 60'000'000'000;
}  // namespace

CEncoderDestination::CEncoderDestination(CEncoderInstance* instance, bool on, std::string host,
                                         std::uint16_t port, std::int32_t ttl, std::string iface,
                                         bool qos)
    : library_(instance->GetLibrary()),
      instance_(instance),
      host_(std::move(host)),
      port_(port),
      ttl_(ttl),
      iface_(std::move(iface)),
      qos_(qos) {
  SetEnabled(on);
}

// Resetting id_ and enabled_ in the source leaves the registration with one owner. The target's
// own id is overwritten without a removal call, so a target that is still registered must be
// disabled first.
void CEncoderDestination::TakeFrom(CEncoderDestination& other) noexcept {
  id_ = std::exchange(other.id_, -1);
  enabled_ = std::exchange(other.enabled_, false);
  host_ = std::move(other.host_);
  port_ = other.port_;
  ttl_ = other.ttl_;
  iface_ = std::move(other.iface_);
  qos_ = other.qos_;
  error_ = other.error_;
  error_string_ = std::move(other.error_string_);
  refusals_ = std::exchange(other.refusals_, 0);
  last_refusal_line_ns_ = other.last_refusal_line_ns_;
  other.host_.clear();
  other.iface_.clear();
  other.error_string_.clear();
}

CEncoderDestination::CEncoderDestination(CEncoderDestination&& other) noexcept
    : library_(other.library_), instance_(other.instance_), port_(0), ttl_(0), qos_(false) {
  TakeFrom(other);
}

CEncoderDestination& CEncoderDestination::operator=(CEncoderDestination&& other) noexcept {
  if (this != &other) TakeFrom(other);
  return *this;
}

void CEncoderDestination::NoteRefusal() {
  ++refusals_;
  const std::int64_t now = SteadyClockNs();
  // The first refusal of a series logs whatever the old timestamp says. Refusals at 0, 20 and 60
  // seconds log at 0 (count 1) and at 60 (count 3).
  if (refusals_ > 1 && now - last_refusal_line_ns_ < kRefusalLineIntervalNs) return;
  last_refusal_line_ns_ = now;
  LOGM(LL_ERROR, "Encoder refused the destination ", host_, ":", port_, " (", refusals_,
       " time(s) in a row)");
}

bool CEncoderDestination::SetEnabled(bool on) {
  if (on == enabled_) {
    if (!on) refusals_ = 0;  // switched off: a later refusal starts a new series
    return true;
  }
  const QrnlHandle handle = instance_->GetHandle();

  if (on) {
    // Holds the five digits of 65535 and the NUL, which to_chars does not write.
    char port_text[8];
    const auto end = std::to_chars(port_text, port_text + sizeof port_text - 1, port_).ptr;
    *end = '\0';
    id_ = library_->qrnlEncoderAddDestination(handle, host_.c_str(), port_text, ttl_,
                                              iface_.c_str(), qos_ ? 1 : 0);
    // enabled_ stays false here, so another SetEnabled(true) gets past the early return and tries
    // again.
    if (id_ == -1) {
      error_ = true;
      error_string_ = kRefused;
      NoteRefusal();
      return false;
    }
    if (refusals_ != 0)
      LOGM(LL_INFO, "Encoder added the destination ", host_, ":", port_, " after ", refusals_,
           " refusal(s)");
    refusals_ = 0;
    error_ = false;
    error_string_.clear();
    enabled_ = true;
    return true;
  }

  const bool removed = library_->qrnlEncoderRemoveDestination(handle, id_) != 0;
  // The id is dropped even when the removal failed, so a later switch-off makes no second removal
  // call.
  id_ = -1;
  error_ = !removed;
  if (removed)
    error_string_.clear();
  else
    error_string_ = kRemoveFailed;
  enabled_ = false;
  return removed;
}

bool CEncoderDestination::SetQoS(bool qos) {
  if (!library_->qrnlEncoderSetDestinationQoSEnabled) return false;
  if (library_->qrnlEncoderSetDestinationQoSEnabled(instance_->GetHandle(), id_, qos)) {
    // Kept because the next add passes this flag to the library.
    qos_ = qos;
    return true;
  }
  if (enabled_) error_string_ = kQosNotApplied;
  return false;
}

bool CEncoderDestination::IsSameAddress(const std::string& host, std::uint16_t port,
                                        std::uint8_t ttl, const std::string& iface) const {
  // The TTL is compared at 32 bits, so a stored 300 does not match 44, its low byte.
  return host_ == host && port_ == port && ttl_ == static_cast<std::int32_t>(ttl) &&
         iface_ == iface;
}
