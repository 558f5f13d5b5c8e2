// The bounds on what a client, the state file or the host can make one instance hold.
//
// Every JSON text that reaches the settings comes from outside: a JSON client, a state
// file someone may have edited, an undo entry. Without bounds one request can make the
// instance hold gigabytes and keep the settings mutex for seconds while it writes the
// answers. The readers of the settings and the JSON command protocol apply these;
// input beyond them is rejected like any other bad member.
#pragma once

#include <cstddef>

// Destinations in the settings. Far beyond any real link, and the encoder library
// takes no more than this either.
inline constexpr std::size_t kMaxDestinations = 64;

// Bytes of a destination's host, interface and description texts. Host names and
// interface names are far shorter; a description is a line of text for a person.
inline constexpr std::size_t kMaxSettingTextBytes = 1024;

// Levels of nested arrays and objects in any JSON text the plug-in reads (a request,
// the state file, a text of the host's preset manager); the root container is the first
// level. Writing, copying, comparing and freeing a document each recurse once per
// level, on whatever thread reads it (a host client thread, the file-watch thread),
// whose stack may be 1 MiB or less: the reader (ParseJson) refuses anything deeper.
// The program's own functions keep the bound: a merge or a difference is never deeper
// than the deeper of its inputs, and an answer or a JSON form puts a value under a few
// levels of its own at most. Real texts nest six levels at most.
inline constexpr int kMaxJsonDepth = 256;

// Bytes of one JSON command request. A "set" of every setting with all destinations
// and their texts at the limits above stays near 200 KiB.
inline constexpr std::size_t kMaxRequestBytes = std::size_t{1} << 20;
