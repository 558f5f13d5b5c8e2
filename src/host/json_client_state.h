// The protocol state of one JSON client.
//
// "change" answers with what changed since the last answer to this client, so
// each client keeps its own record of what it was told. The plug-in's client
// object holds one of these and lends both members to ProcessJson; nothing else
// touches them, and calls for one client never overlap, so there is no lock.
#pragma once

#include "settings/process_vars.h"

struct CJsonClientState {
  // What this client was last told; the defaults of a new processing host
  // object.
  CProcessVars last_sent;
  // The next "change" answers with everything: true for a new client, and again
  // after any "change" whose answer failed.
  bool full_dump = true;
};
