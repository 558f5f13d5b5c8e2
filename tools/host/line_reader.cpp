#include "line_reader.h"

bool ReadBoundedLine(std::FILE* in, std::size_t limit, BoundedLine& line) {
  line.text.clear();
  line.bytes = 0;
  line.first_nul.reset();
  bool any = false;
  bool carriage_return = false;  // the last byte kept or counted was a '\r'
  for (int c; (c = std::getc(in)) != EOF;) {
    any = true;
    if (c == '\n') break;
    if (c == '\0' && !line.first_nul) line.first_nul = line.bytes;
    ++line.bytes;
    carriage_return = c == '\r';
    if (line.text.size() < limit) line.text.push_back(static_cast<char>(c));
  }
  if (carriage_return) {
    // "\r\n" ends the line; the '\r' is no part of it.
    --line.bytes;
    if (line.text.size() > line.bytes) line.text.pop_back();
  }
  return any;
}
