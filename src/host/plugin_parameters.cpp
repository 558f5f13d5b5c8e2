#include "host/plugin_parameters.h"

#include "text/flag_text.h"
#include "text/utf8.h"

CPluginParameters::CPluginParameters() = default;

CPluginParameters::CPluginParameters(const CPluginParameters& source) {
  std::lock_guard<std::mutex> lock(source.mutex_);
  values_.reserve(source.values_.size());
  // Names and values travel as C texts between host and plug-in, so a copy ends at
  // the first NUL like every other hand-over.
  for (const auto& [name, value] : source.values_) values_[name.c_str()] = value.c_str();
}

CPluginParameters::CPluginParameters(const CPluginParameters& source, WithProvider)
    : CPluginParameters(source) {
  storage_provider = source.storage_provider;
}

CPluginParameters::~CPluginParameters() = default;

void CPluginParameters::SetParameter(const std::string& name, const std::string& value) {
  // Values are passed on as UTF-8 (the log header, JSON answers), so what the host
  // hands in invalid is stored with U+FFFD; names likewise, and lookups too, so that a
  // name finds what it stored.
  std::string stored = ValidUtf8(value);
  std::lock_guard<std::mutex> lock(mutex_);
  values_[ValidUtf8(name)] = std::move(stored);
}

std::optional<std::string> CPluginParameters::GetParamOptional(const std::string& name) const {
  const std::string key = ValidUtf8(name);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::optional<bool> CPluginParameters::GetParamBool(const std::string& name) const {
  std::optional<std::string> value = GetParamOptional(name);
  if (!value) return std::nullopt;
  return ParseFlagText(*value);
}

std::string CPluginParameters::GetParamString(const std::string& name,
                                              const std::string& fallback) const {
  return GetParamOptional(name).value_or(fallback);
}

std::unique_ptr<CPluginParameters> CopyParameters(const CPluginParameters& source) {
  return std::make_unique<CPluginParameters>(source);
}
