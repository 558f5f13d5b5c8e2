// CProcessVars: the variables of one processing object, as one JSON document
// {"settings": ..., "vu": ...}. A plain value type; the processing host object owns
// the live one under its settings mutex, clients keep whole copies as references.
#pragma once

#include "settings/settings.h"
#include "settings/vu_status.h"

struct CProcessVars {
  CSettings settings;
  CVuStatus vu;

  bool operator==(const CProcessVars&) const = default;
};
