/*
 * Keeps named values with their flags and signals the listeners about changes. The public writers
 * take the mutex once and leave the work to the Locked helpers, which expect it to be held. It is
 * not recursive, so a helper or a listener's Set must not call back into a public method on the
 * same thread.
 */
#include "host/metadata_store.h"

#include <algorithm>

#include "host/manual_event.h"
#include "text/utf8.h"

CMetadataStore::CMetadataStore() = default;

CMetadataStore::~CMetadataStore() = default;

void CMetadataStore::Set(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  SetLocked(name, value);
  NotifyLocked();
}

bool CMetadataStore::Clear(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ClearLocked(name)) return false;
  NotifyLocked();
  return true;
}

std::optional<std::string> CMetadataStore::Get(const std::string& name, bool consume) {
  const std::string key = ValidUtf8(name);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (it->second.cleared) {
    // A cleared entry stays until this erase; after it, Clear returns false for the name until a
    // new value is set.
    if (consume) values_.erase(it);
    return std::nullopt;
  }
  // The entry stays in the map, so later reads still return the value.
  if (consume) it->second.read = true;
  return it->second.value;
}

void CMetadataStore::ApplyList(const MetadataList& list) {
  // Held across the whole list, so a reader sees either none or all of it.
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [name, value] : list) {
    if (value)
      SetLocked(name, value);
    else
      ClearLocked(name);
  }
  NotifyLocked();
}

void CMetadataStore::AddListener(std::shared_ptr<CManualEvent> listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listeners_.push_back(std::move(listener));
}

void CMetadataStore::RemoveListener(const std::shared_ptr<CManualEvent>& listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Matches by address; a listener added twice must be removed twice.
  auto it = std::find_if(
      listeners_.begin(), listeners_.end(),
      [&](const std::shared_ptr<CManualEvent>& l) { return l.get() == listener.get(); });
  if (it != listeners_.end()) listeners_.erase(it);
}

std::vector<std::string> CMetadataStore::UnreadNames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [name, entry] : values_)
    if (!entry.read) names.push_back(name);
  return names;
}

void CMetadataStore::SetLocked(const std::string& name, const std::string& value) {
  // Values go out to clients and the encoder as UTF-8: what the host hands in invalid
  // is stored with U+FFFD, the name likewise (lookups convert it the same way).
  Entry& entry = values_[ValidUtf8(name)];
  entry.value = ValidUtf8(value);
  // Setting a value again makes it unread, even when the text is the same.
  entry.read = false;
  entry.cleared = false;
}

bool CMetadataStore::ClearLocked(const std::string& name) {
  auto it = values_.find(ValidUtf8(name));
  if (it == values_.end()) return false;
  // Emptied rather than erased, so that UnreadNames still reports the withdrawal.
  it->second.value.clear();
  it->second.read = false;
  it->second.cleared = true;
  return true;
}

void CMetadataStore::NotifyLocked() {
  for (const std::shared_ptr<CManualEvent>& listener : listeners_) listener->Set();
}

std::string_view ReduceMetadataName(std::string_view name) {
  const std::size_t dot = name.find('.');
  // The view points into the caller's text. For "a.b.c" the dot is at 1 and the result starts at
  // 2; "a." gives an empty name.
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}
