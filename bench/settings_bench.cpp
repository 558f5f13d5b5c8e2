// The JSON forms of the processing variables: the costs of a "get" answer, a "set"
// body and a "change" poll with nothing to report.
#include <benchmark/benchmark.h>

#include <string>

#include "settings/json_changes.h"
#include "settings/json_read.h"
#include "settings/json_text.h"
#include "settings/json_write.h"

namespace {

// Destinations 0 and 2 are on, 1 and 3 off, and their ports run from 9000 to 9003, so the four
// list elements all differ.
CProcessVars FourDestinations() {
  CProcessVars vars;
  vars.settings.targets.dests.resize(4);
  for (int i = 0; i < 4; ++i) {
    CDestSettings& dest = vars.settings.targets.dests[i];
    dest.on = i % 2 == 0;
    dest.host = "192.168.10." + std::to_string(20 + i);
    dest.port = 9000 + i;
    dest.iface = "eth0";
    dest.descr = "studio link " + std::to_string(i);
  }
  vars.vu.quality.lib_version = "3.1.4";
  vars.vu.targets.ifaces = {"eth0", "eth1", "lo"};
  // One status entry for each of the four destinations; keep this count equal to the resize of
  // dests above.
  vars.vu.targets.dest_status.resize(4);
  return vars;
}

void BM_WriteProcessVarsToString(benchmark::State& state) {
  const CProcessVars vars = FourDestinations();
  for (auto _ : state) {
    // Tree and text start empty in each pass, so the time includes their allocation and release.
    JsonValue target;
    CJsonReport report = WriteJson(target, vars, 1);
    std::string text;
    WriteJsonText(target, text);
    benchmark::DoNotOptimize(text.data());
    benchmark::DoNotOptimize(report.ok);
  }
}
BENCHMARK(BM_WriteProcessVarsToString);

void BM_ReadSettingsBody(benchmark::State& state) {
  JsonValue body;
  // Built once before the loop and from the settings alone, without vu, so only the reading is
  // timed.
  WriteJson(body, 0, "settings", FourDestinations().settings);
  // Kept across passes: the first read meets default variables, later ones meet what earlier reads
  // left there.
  CProcessVars vars;
  for (auto _ : state) {
    CJsonReport report = ReadJson(body, vars, 2);
    benchmark::DoNotOptimize(report.ok);
  }
}
BENCHMARK(BM_ReadSettingsBody);

void BM_WriteJsonChangesNothingChanged(benchmark::State& state) {
  const CProcessVars current = FourDestinations();
  // Starts as an equal copy, so there is no difference to report; it outlives the passes, so
  // anything a call wrote into it would reach the next one.
  CProcessVars reference = current;
  for (auto _ : state) {
    JsonValue target;
    CJsonReport report = WriteJsonChanges(target, current, reference, 1);
    benchmark::DoNotOptimize(report.ok);
    benchmark::DoNotOptimize(target.IsNull());
  }
}
BENCHMARK(BM_WriteJsonChangesNothingChanged);

}  // namespace
