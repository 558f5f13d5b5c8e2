/*
 * Reads two files of a storage in step, one 64 KiB piece of each at a time, and stops at the first
 * difference.
 */
#include "storage/same_content.h"

#include <algorithm>
#include <istream>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kPiece = std::size_t{64} << 10;

}  // namespace

ContentMatch CompareContent(CPreset_Provider& provider, const std::filesystem::path& name,
                            const std::filesystem::path& other) {
  const std::unique_ptr<std::istream> first = provider.OpenRead(name);
  const std::unique_ptr<std::istream> second = first ? provider.OpenReadNoFollow(other) : nullptr;
  if (!second) return ContentMatch::kUnreadable;
  std::vector<char> x(kPiece), y(kPiece);
  for (;;) {
    first->read(x.data(), static_cast<std::streamsize>(kPiece));
    second->read(y.data(), static_cast<std::streamsize>(kPiece));
    // A short read at the end sets only eof and fail, so bad means a real read error.
    if (first->bad() || second->bad()) return ContentMatch::kUnreadable;
    const std::streamsize n = first->gcount();
    if (n != second->gcount() || !std::equal(x.begin(), x.begin() + n, y.begin()))
      return ContentMatch::kDifferent;
    // Two equal files of exactly 65536 bytes take a second round, where both read 0 bytes and it
    // ends here.
    if (n < static_cast<std::streamsize>(kPiece)) return ContentMatch::kSame;  // both ended here
  }
}
