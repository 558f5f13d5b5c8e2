// The stand-in's record of every call it received, in order, as text lines.
#pragma once

#include <string>

// [any-thread]
void JournalAppend(std::string line);
std::string JournalText();
void JournalClear();

// Quoted text for a journal line; "null" for a null pointer.
std::string JournalQuote(const char* text);
