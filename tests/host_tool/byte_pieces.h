// A ByteSource over a text, for the readers of json mode's lines: its bytes in reads of
// at most `piece` bytes, then, for every read after them, `last`: the end (the default),
// a failed read ({0, errno, false}) or a stop ({0, 0, true}).
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "line_reader.h"

inline ByteSource BytePieces(const std::string& text, std::size_t piece,
                             hostplat::InputRead last = {}) {
  auto at = std::make_shared<std::size_t>(0);
  return [text, piece, last, at](char* buffer, std::size_t size) {
    if (*at == text.size()) return last;
    const std::size_t count = std::min({piece, size, text.size() - *at});
    std::memcpy(buffer, text.data() + *at, count);
    *at += count;
    return hostplat::InputRead{count, 0, false};
  };
}
