// What a hostile client's oversized "set" costs the instance: the request itself, then
// the "change" and "get" that every client sends next. Without bounds a million empty
// destinations took seconds under the settings mutex and gigabytes of memory; with
// them the request is refused at its size, and the largest list that fits the size
// limit is cut to the destination limit. Peak memory: run one benchmark under
// /usr/bin/time -v (--benchmark_filter).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "host/json_client_state.h"
#include "host/mpx_processing.h"
#include "host/plugin_parameters.h"
#include "settings/input_limits.h"

namespace {

std::string EmptyDestinations(std::size_t count) {
  std::string request = R"({"set":{"settings":{"targets":{"dests":[)";
  request.reserve(request.size() + 3 * count + 8);
  for (std::size_t i = 0; i < count; ++i) request += i ? ",{}" : "{}";
  return request + "]}}}}";
}

void SetThenChangeAndGet(benchmark::State& state, const std::string& request) {
  CMpxProcessing processing(false, CPluginParameters(), 256);
  CJsonClientState hostile, other;
  bool changed = false;
  processing.ProcessJson(R"({"change":null})", other.last_sent, other.full_dump, changed);
  std::size_t reply_bytes = 0;
  for (auto _ : state) {
    reply_bytes =
        processing.ProcessJson(request, hostile.last_sent, hostile.full_dump, changed).size();
    reply_bytes +=
        processing.ProcessJson(R"({"change":null})", other.last_sent, other.full_dump, changed)
            .size();
    reply_bytes +=
        processing.ProcessJson(R"({"get":null})", other.last_sent, other.full_dump, changed).size();
  }
  state.counters["request_bytes"] = static_cast<double>(request.size());
  state.counters["reply_bytes"] = static_cast<double>(reply_bytes);
}

// The request from the report: a million empty destinations, about 3 MB.
void BM_MillionDestinations(benchmark::State& state) {
  static const std::string request = EmptyDestinations(1'000'000);
  SetThenChangeAndGet(state, request);
}
BENCHMARK(BM_MillionDestinations)->Unit(benchmark::kMillisecond);

// The longest list of empty destinations within the size limit: parsed, then cut.
void BM_DestinationsAtTheSizeLimit(benchmark::State& state) {
  static const std::string request = EmptyDestinations((kMaxRequestBytes - 64) / 3);
  SetThenChangeAndGet(state, request);
}
BENCHMARK(BM_DestinationsAtTheSizeLimit)->Unit(benchmark::kMillisecond);

}  // namespace
