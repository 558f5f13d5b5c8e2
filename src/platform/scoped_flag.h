// A flag that is set for the length of a scope: true from the guard's construction to
// its destruction, also when the scope is left by an exception.
#pragma once

// [any-thread] The caller owns the flag and guards it (it is not atomic): a lock it holds,
// or a flag only one thread touches.
class ScopedFlag {
 public:
  explicit ScopedFlag(bool& flag) noexcept : flag_(flag) { flag_ = true; }
  ~ScopedFlag() { flag_ = false; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& flag_;
};
