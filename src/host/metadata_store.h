// CMetadataStore: the named text values (host values) that the host sets on a running
// instance, with the listeners that hear of every change.
//
// Each value carries two flags: read (a consumer took it) and cleared (the host
// withdrew it; its text is then empty). A consuming read of a cleared value removes
// it. Names and values are stored as valid UTF-8: invalid sequences the host hands in
// become U+FFFD, and the lookups convert names the same way. Every operation runs
// under the store's mutex; listeners are set while that mutex
// is held, which is safe because setting an event only signals the host.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class CManualEvent;

// A list of host values in the order the host gave them. A null value withdraws the
// value of that name. The pointers are borrowed for the duration of the call.
using MetadataList = std::vector<std::pair<std::string, const char*>>;

class CMetadataStore {
 public:
  CMetadataStore();
  CMetadataStore(const CMetadataStore&) = delete;
  CMetadataStore& operator=(const CMetadataStore&) = delete;
  ~CMetadataStore();

  // [any-thread] Inserts or replaces the value (read false, cleared false), then
  // notifies the listeners.
  void Set(const std::string& name, const std::string& value);

  // [any-thread] Withdraws the value: empties it, read false, cleared true, notifies
  // and returns true. False, with nothing changed and nobody notified, when no value
  // has the name.
  bool Clear(const std::string& name);

  // [any-thread] The value, or none when there is no such name or it was cleared.
  // With `consume` a cleared entry is removed and a present one is marked read;
  // without it the flags stay as they were. Never notifies.
  std::optional<std::string> Get(const std::string& name, bool consume);

  // [any-thread] For each pair in order: a null value clears that name (a missing name
  // is skipped), any other value sets it. Then the listeners are notified once, even
  // when the list was empty or changed nothing.
  void ApplyList(const MetadataList& list);

  // [any-thread] Appends a listener; no notification. The store shares ownership.
  void AddListener(std::shared_ptr<CManualEvent> listener);

  // [any-thread] Removes the first listener that is the same event object, if any.
  void RemoveListener(const std::shared_ptr<CManualEvent>& listener);

  // [any-thread] The names of all values not yet read (cleared ones included).
  std::vector<std::string> UnreadNames() const;

 private:
  struct Entry {
    std::string value;
    bool read = false;
    bool cleared = false;
  };

  void SetLocked(const std::string& name, const std::string& value);
  bool ClearLocked(const std::string& name);
  void NotifyLocked();

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> values_;
  std::vector<std::shared_ptr<CManualEvent>> listeners_;
};

// [any-thread] The name under which a host value is stored: the part after the first
// "." ("enc.level" and "x.level" are both "level", "a.b.c" is "b.c"); a name without
// "." is unchanged.
std::string_view ReduceMetadataName(std::string_view name);
