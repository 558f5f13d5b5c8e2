// How SetJSON reads a "set" request into the requesting client's last-sent record.
//
// The live read and this read take the same request with the same readers, and every
// failure that depends on what a record holds (an index beyond a shorter list) is
// skipped here or set aside by the live read. So with the readers as they are, this
// read cannot fail once the live read succeeded. SetJSON still restores the settings
// and the record if it ever does; tests install a failing reader to prove that.
#pragma once

#include "settings/json_options.h"
#include "settings/json_report.h"
#include "settings/json_types.h"
#include "settings/process_vars.h"

using ReferenceReader = CJsonReport (*)(const JsonValue& value, CProcessVars& reference,
                                        JsonOptions options);

// [any-thread] Reads `value` into `reference` with the installed reader: ReadJson for
// CProcessVars unless a test installed another.
CJsonReport ReadIntoReference(const JsonValue& value, CProcessVars& reference, JsonOptions options);

// [test seam] Installs `reader` (null: ReadJson again) and returns the reader installed
// before (null for ReadJson). Tests call it while no request runs.
ReferenceReader SetReferenceReader(ReferenceReader reader);
