// The reference that differs from the current settings and status in every
// value.
//
// "change" answers with the members that differ from a client's last-sent
// record. To answer with everything, and to bring the record fully up to date
// in the same pass, the record is first made to differ everywhere.
#pragma once

#include "settings/process_vars.h"

// [any-thread] Overwrites `reference` so that each value differs from
// `current`: flags negated, numbers moved by one, enumerations swapped to
// another value, texts lengthened, and every list given another length (emptied
// when the current one has elements, else exactly one element: the reference's
// first or a default one).
void MakeMaximallyDifferent(const CProcessVars& current, CProcessVars& reference);
