// The stand-in's record of the calls it received, in order, as text lines. It keeps
// the latest calls only, up to kJournalTextLimit bytes of text: a host that streams for
// days, or a client that polls the status fast, must not see the journal grow as if the
// plug-in leaked. Tests clear it before the calls they look at, and look at far fewer.
#pragma once

#include <string>

#include "standin_test_api.h"  // kJournalTextLimit

// [any-thread]
void JournalAppend(std::string line);
// The lines, each ended by '\n'; when older ones were dropped, the first line says how
// many: "... 1234 earlier calls dropped".
std::string JournalText();
void JournalClear();

// Quoted text for a journal line; "null" for a null pointer.
std::string JournalQuote(const char* text);
