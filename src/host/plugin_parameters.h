// CPluginParameters: the host's named text parameters for one instance.
//
// The host fills a set before it creates an instance ("FILE_MODE", "LOG_HEADER",
// "STATE_FILENAME", ...); the instance and its processing host object keep copies of
// their own. Every access to the values takes the set's mutex, so the host may set and
// read one set from several threads.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

class CPreset_Provider;

class CPluginParameters {
 public:
  // [any-thread] An empty set: no values, no storage provider.
  CPluginParameters();

  // [any-thread] Copies every name and value of `source` (each up to its first NUL)
  // while holding the source's mutex. The copy has a mutex of its own and no storage
  // provider.
  CPluginParameters(const CPluginParameters& source);
  // [any-thread] The same copy, sharing the source's storage provider as well: an
  // instance's own set.
  struct WithProvider {};
  CPluginParameters(const CPluginParameters& source, WithProvider);
  CPluginParameters& operator=(const CPluginParameters&) = delete;

  virtual ~CPluginParameters();

  // [any-thread] Stores a copy of `value` under `name`, replacing an earlier value.
  // Names are compared exactly (case-sensitive, byte by byte). Invalid UTF-8 in either
  // is stored as U+FFFD (ValidUtf8), and lookups convert the name the same way.
  void SetParameter(const std::string& name, const std::string& value);

  // [any-thread] The value stored under `name`, or none when it is not set.
  std::optional<std::string> GetParamOptional(const std::string& name) const;

  // [any-thread] None when `name` is not set; otherwise the value read as a flag
  // (ParseFlagText): "", "1", "0x10", "TRUE", "Yes", "off" are true; "0", "-1",
  // "False", "NO", "n" are false.
  std::optional<bool> GetParamBool(const std::string& name) const;

  // [any-thread] The value stored under `name`, or a copy of `fallback`.
  std::string GetParamString(const std::string& name, const std::string& fallback) const;

  // The host's preset manager, installed by the plug-in interface. Not guarded by the
  // mutex: the host installs it and creates the instance one after the other.
  std::shared_ptr<CPreset_Provider> storage_provider;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::string> values_;
};

// [any-thread] A new set holding copies of all names and values of `source`, taken
// under the source's mutex; the storage provider is not copied. Owned by the caller.
std::unique_ptr<CPluginParameters> CopyParameters(const CPluginParameters& source);
