#include "processing/process_stage.h"

// The defaults live out of line so that the interface's virtual table is emitted once,
// here, in code built for the baseline processor.

void CProcessStage::SetStorageProvider(const std::shared_ptr<CPreset_Provider>&) {}

bool CProcessStage::AttachHost(const std::shared_ptr<CHostServices>&) { return true; }

void CProcessStage::SpareHook() {}

void CProcessStage::ApplySettingsNow() { ApplySettings(); }

void CProcessStage::PrepareDeferredStart() {}

void CProcessStage::OnMetadataChanged(CMetadataStore&) {}

CProcessStage::~CProcessStage() = default;
