// One network destination of the settings towards one encoder instance: registers
// it with the library when switched on, removes it when switched off, changes its
// QoS, and keeps the error flag and status text that the status publishes.
//
// A destination that is refused again and again (its owner tries again while it stays
// on) logs its first refusal and then at most one line a minute, and says when the
// library took it after all.
//
// Used only by control threads under the processing stage's mutex; nothing in it is
// locked or atomic. Destruction does not remove a registration: the owner disables a
// destination first, or leaves the removal to the encoder instance's destruction,
// which clears all its destinations at once.
#pragma once

#include <cstdint>
#include <string>

#include "encoder/encoder_instance.h"

class CEncoderDestination {
 public:
  // [control-thread] Not registered, no error; then SetEnabled(on), whose result
  // shows only in HasError/GetErrorString. `instance` must outlive the destination's
  // library calls (the encoder manager keeps it alive).
  CEncoderDestination(CEncoderInstance* instance, bool on, std::string host, std::uint16_t port,
                      std::int32_t ttl, std::string iface, bool qos);
  // [control-thread] Take over the registration; the source is left unregistered
  // with empty texts, so disabling it later calls nothing. Assignment keeps the
  // target's library and instance.
  CEncoderDestination(CEncoderDestination&& other) noexcept;
  CEncoderDestination& operator=(CEncoderDestination&& other) noexcept;
  CEncoderDestination(const CEncoderDestination&) = delete;
  CEncoderDestination& operator=(const CEncoderDestination&) = delete;
  ~CEncoderDestination() = default;

  // [control-thread] Registers (qrnlEncoderAddDestination) or removes
  // (qrnlEncoderRemoveDestination); nothing when already in that state (but for
  // switching off one that was refused, which ends its series of refusals). True when
  // the destination is then in the requested state without a failure. A refusal
  // leaves it unregistered with "Encoder refused the destination (queue full?)"; a
  // failed removal still unregisters it, with "Encoder failed to remove the
  // destination".
  bool SetEnabled(bool on);
  // [control-thread] SetEnabled(false).
  bool Disable() { return SetEnabled(false); }
  // [control-thread] Changes the QoS through the library (also for an unregistered
  // destination, which passes id -1). True when applied; otherwise the old flag stays
  // and a registered destination shows "QoS not applied".
  bool SetQoS(bool qos);
  // [control-thread] Same host, port, TTL and interface (byte for byte, case counts).
  bool IsSameAddress(const std::string& host, std::uint16_t port, std::uint8_t ttl,
                     const std::string& iface) const;

  bool IsEnabled() const noexcept { return enabled_; }
  std::int32_t GetId() const noexcept { return id_; }
  bool GetQoS() const noexcept { return qos_; }
  bool HasError() const noexcept { return error_; }
  const std::string& GetErrorString() const noexcept { return error_string_; }

 private:
  void TakeFrom(CEncoderDestination& other) noexcept;
  void NoteRefusal();

  CEncoderLibrary* library_;
  CEncoderInstance* instance_;
  std::int32_t id_ = -1;
  bool enabled_ = false;
  std::string host_;
  std::uint16_t port_;
  std::int32_t ttl_;
  std::string iface_;
  bool qos_;
  bool error_ = false;
  std::string error_string_;
  // The refusals in a row since the destination was last registered or switched off,
  // and when the last line said so (steady clock).
  std::uint32_t refusals_ = 0;
  std::int64_t last_refusal_line_ns_ = 0;
};
