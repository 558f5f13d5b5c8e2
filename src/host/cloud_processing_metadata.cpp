// The processing host object's host values: what the plug-in interface's metadata
// callbacks reach, and the typed reads of the consumer side.
#include "host/cloud_processing.h"
#include "host/metadata_values.h"

void CCloudProcessing::SetMetadataValue(const std::string& name, const std::string& value) {
  metadata_.Set(std::string(ReduceMetadataName(name)), value);
}

bool CCloudProcessing::ClearMetadataValue(const std::string& name) {
  return metadata_.Clear(std::string(ReduceMetadataName(name)));
}

void CCloudProcessing::SetMetadataValues(const MetadataList& list) {
  ApplyMetadataValues(metadata_, list);
}

std::optional<std::string> CCloudProcessing::GetMetadataValue(const std::string& name) {
  return metadata_.Get(name, true);
}

std::optional<std::int32_t> CCloudProcessing::GetMetadataInt(const std::string& name) {
  return ReadMetadataInt(metadata_, name);
}

std::optional<bool> CCloudProcessing::GetMetadataBool(const std::string& name) {
  return ReadMetadataBool(metadata_, name);
}

MetadataInfoList CCloudProcessing::ListMetadataInfos() { return GetMetadataInfoList(); }
