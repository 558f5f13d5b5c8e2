/*
 * Sends each reference read through one process-wide atomic pointer, where null stands for
 * ReadJson.
 */
#include "host/reference_read.h"

#include <atomic>

#include "settings/json_read.h"

namespace {

std::atomic<ReferenceReader> g_reader{nullptr};

}  // namespace

CJsonReport ReadIntoReference(const JsonValue& value, CProcessVars& reference,
                              JsonOptions options) {
  // Loaded once, so the pointer tested is the one called even if another thread exchanges it
  // meanwhile.
  if (ReferenceReader reader = g_reader.load(std::memory_order_acquire))
    return reader(value, reference, options);
  return ReadJson(value, reference, options);
}

ReferenceReader SetReferenceReader(ReferenceReader reader) {
  return g_reader.exchange(reader, std::memory_order_acq_rel);
}
