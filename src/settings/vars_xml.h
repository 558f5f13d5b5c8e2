// The process description: one constant XML text that tells the host the settings and
// status values (scales, structures, objects with their variables) and the layout of
// their editing pages. Its ids are the JSON member keys of the settings and status.
#pragma once

// [any-thread] The NUL-terminated UTF-8 text. Every call returns the same pointer; the
// text lives as long as the library is loaded. Callers neither free nor change it.
const char* GetVarsXML();
