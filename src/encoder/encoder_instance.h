// One instance of the encoder library: creates, initialises and deletes the library's
// handle, receives the library's log lines (and, on request, its RDS events) and
// lists the network interfaces the library knows.
//
// Held by shared ownership: the encoder manager keeps one reference for the life of
// the processing stage and the records handed to the audio thread keep more; the last
// release deletes the library's instance on the releasing thread. Control threads
// create, initialise and list; the library's own threads call the two callbacks
// between registration and deletion of the handle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "encoder/encoder_library.h"

extern "C" {
// [any-thread] Called by the library's threads; never lets an exception out.
void encoderlog_cb(int type, const char* text, void* user);
void encoderrds_cb(std::uint8_t value, void* user, void* a, void* b);
}

class CEncoderInstance {
 public:
  // Receives an RDS event: the value and the two library objects it points to.
  using RdsHandler = std::function<void(std::uint8_t value, void* a, void* b)>;

  // [control-thread] No handle, empty name; no library call.
  explicit CEncoderInstance(CEncoderLibrary* library) noexcept : library_(library) {}
  // [any-thread] With a handle: qrnlEncoderClearDestinations, then
  // qrnlEncoderDeleteInstance; without one, no library call.
  ~CEncoderInstance();
  CEncoderInstance(const CEncoderInstance&) = delete;
  CEncoderInstance& operator=(const CEncoderInstance&) = delete;

  // [control-thread] Deletes a held handle, creates a new one and registers the log
  // callback when the library offers it. False when the library gave no handle, with
  // WARN "Failed to Create instance (library call)" unless `warn` is false.
  bool Create(bool warn = true);
  // [control-thread] The same through the optional SRBS creator; false when the
  // library lacks it or gave no handle. No log line.
  bool CreateWithSRBS(int a, int b);
  // [control-thread] qrnlEncoderInitialize; without a handle WARN "QRNL Initialize
  // called without a valid instance" and no call.
  void Initialize();
  // [control-thread] Stores a copy of the handler and registers the RDS callback;
  // false when the library lacks qrnlEncoderSetRdsCallback.
  bool SetRdsHandler(RdsHandler handler);
  // [control-thread] qrnlEncoderClearDestinations with the handle.
  void ClearDestinations();
  // [control-thread] qrnlEncoderDeleteInstance with the handle, then forgets it.
  void DeleteInstance();

  // [control-thread] The library's levels; 0 when the library lacks the function.
  float GetResetMpxPeakLevel();
  float GetLatestPilotLevel();
  float GetLatestRdsLevel();

  // [control-thread] The interface names in the library's order, after asking it to
  // re-scan when `reload`. A negative count gives an empty list and a null name an
  // empty name. The caller owns the list.
  std::vector<std::string> ListNetworkInterfaces(bool reload);

  // [any-thread] One library log line, written under this instance's log context:
  // type 1..4 through the asynchronous logger (VERB5, VERB3, WARN, ERROR), 5 through
  // the main logger (FATAL), 0 nowhere, anything else at ERROR as "QRNL Log(<type>): ".
  // One trailing line feed is dropped; a null text counts as empty.
  void OnLibraryLog(int type, const char* text);

  CEncoderLibrary* GetLibrary() const noexcept { return library_; }
  QrnlHandle GetHandle() const noexcept { return handle_; }
  // The owning instance's name; the creator sets it before Create.
  const std::string& GetName() const noexcept { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

 private:
  void DropHandle();
  void RegisterLogCallback();

  CEncoderLibrary* library_;
  QrnlHandle handle_ = nullptr;
  std::string name_;
  RdsHandler rds_handler_;

  friend void encoderrds_cb(std::uint8_t value, void* user, void* a, void* b);
};
