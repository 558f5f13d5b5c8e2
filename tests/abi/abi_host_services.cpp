/*
 * Forwards each call to one FakeHostServices, which holds the state; nothing is cached or checked
 * on the way.
 */
#include "abi/abi_host_services.h"

#include "support/fake_host_services.h"

AbiHostServices::AbiHostServices() : fake_(std::make_unique<FakeHostServices>()) {}
// Defined here because unique_ptr needs the complete FakeHostServices to delete it, and the header
// only declares that class.
AbiHostServices::~AbiHostServices() = default;

const HostServicesTable* AbiHostServices::Table() const { return fake_->Table(); }
void* AbiHostServices::Handle() { return fake_->Handle(); }
std::vector<std::string> AbiHostServices::Calls() const { return fake_->Calls(); }
void AbiHostServices::ClearCalls() { fake_->ClearCalls(); }
std::size_t AbiHostServices::Count(const std::string& prefix) const { return fake_->Count(prefix); }
void AbiHostServices::FailCreate(std::size_t offset) { fake_->FailCreate(offset); }
std::vector<int> AbiHostServices::Live(std::size_t offset) const { return fake_->Live(offset); }
bool AbiHostServices::Tick(int id) { return fake_->Tick(id); }
bool AbiHostServices::TickAside(int id) { return fake_->TickAside(id); }
bool AbiHostServices::WaitTicksAside(int id, int still_running,
                                     std::chrono::milliseconds deadline) {
  return fake_->WaitTicksAside(id, still_running, deadline);
}
int AbiHostServices::Notify(int kind, const std::u16string& path) {
  // The cast reads the char16_t units as the interface's own character type, so both must have the
  // same width. The pointer is borrowed from `path`, which outlives the call.
  return fake_->Notify(kind, reinterpret_cast<const PluginWChar*>(path.c_str()));
}
