#include "platform/module_file.h"

#include <algorithm>
#include <vector>

namespace platform {

std::wstring ReadUncutName(const std::function<std::uint32_t(wchar_t*, std::uint32_t)>& read,
                           std::uint32_t initial, std::uint32_t limit) {
  std::vector<wchar_t> buffer;
  for (std::uint32_t capacity = std::min(initial, limit);;
       capacity = std::min(capacity * 2, limit)) {
    if (capacity == 0) return {};
    buffer.assign(capacity, L'\0');
    const std::uint32_t length = read(buffer.data(), capacity);
    if (length == 0) return {};
    // A name that fills the whole buffer may have been cut: only a shorter one is whole.
    if (length < capacity) return std::wstring(buffer.data(), length);
    if (capacity >= limit) return {};
  }
}

}  // namespace platform
