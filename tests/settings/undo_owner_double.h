// An owner for the undo and redo history over a plain CProcessVars: GetJSON writes
// the variables as the processing host object does, SetJSON reads a request into
// them and puts them back on failure. Either can be made to fail, and the calls are
// counted.
#pragma once

#include "settings/json_read.h"
#include "settings/json_write.h"
#include "settings/undoredo.h"

class UndoOwnerDouble : public IUndoredoOwner {
 public:
  CJsonReport GetJSON(JsonValue& target, JsonAllocator&, JsonOptions options) override {
    ++get_calls;
    if (fail_get) return CJsonReport::Failure("refused");
    return WriteJson(target, vars, options);
  }

  CJsonReport SetJSON(const JsonValue& request, JsonOptions options, CProcessVars*) override {
    ++set_calls;
    const CProcessVars before = vars;
    CJsonReport report = ReadJson(request, vars, options);
    if (!report.ok) vars = before;
    return report;
  }

  CProcessVars vars;
  bool fail_get = false;
  int get_calls = 0;
  int set_calls = 0;
};
