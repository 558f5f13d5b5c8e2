// IStageOwner: what a processing stage and its encoder manager need of the object that
// owns them. The processing host object implements it; tests and benchmarks may give
// the stage an owner of their own.
#pragma once

#include <string>

class IStageOwner {
 public:
  // [any-thread] The instance's name (its log header), fixed for the owner's lifetime;
  // it names the encoder instances.
  virtual const std::string& GetInstanceName() const = 0;
  // [any-thread] Whether the instance operates (the owner's operating flag).
  virtual bool IsOperating() const = 0;
  // [audio-thread] Asks for a deferred start; merges with a request still pending.
  // Never blocks, allocates or logs.
  virtual void RaiseRestartRequest() = 0;
  // [audio-thread] Asks for another deferred start because the library refused
  // something while audio keeps arriving: to create the encoder, or to add a destination
  // that is on. The owner spaces these attempts. Merges with a request still pending.
  // Never blocks, allocates or logs.
  virtual void RaiseRetryRequest() = 0;

 protected:
  ~IStageOwner() = default;
};
