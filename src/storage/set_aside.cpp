#include "storage/set_aside.h"

#include <cerrno>
#include <string>
#include <vector>

#include "log/log.h"
#include "storage/storage_name.h"

namespace {

// The code the provider recorded, or `fallback` when it recorded none (the Custom
// provider never does).
int FailureCode(CPreset_Provider& provider, int fallback) {
  const int code = provider.LastErrorCode();
  return code != 0 ? code : fallback;
}

// Copies the file's bytes to `to`, replacing what is there, piece by piece: a damaged
// file may be of any size. Returns 0 or a code; the caller removes a partial copy.
int CopyFile(CPreset_Provider& provider, const std::filesystem::path& from,
             const std::filesystem::path& to) {
  provider.SetErrorCode(0);
  std::unique_ptr<std::istream> in = provider.OpenRead(from);
  if (!in) return FailureCode(provider, ENOENT);
  std::unique_ptr<CPreset_OutputStream> out = provider.OpenWrite(to);
  if (!out) return FailureCode(provider, ENOENT);
  std::vector<char> piece(std::size_t{64} << 10);
  while (in->read(piece.data(), static_cast<std::streamsize>(piece.size())) || in->gcount() > 0)
    out->write(piece.data(), in->gcount());
  const bool failed = in->bad() || out->fail();
  int code = out->Finish();
  out.reset();
  if (code == 0 && failed) code = EIO;
  // The host's write function has no result: only the copy's presence tells.
  if (code == 0 && !provider.Exists(to)) code = EIO;
  return code;
}

}  // namespace

std::filesystem::path SetAsideName(const std::filesystem::path& name, int index) {
  return WithSuffix(name, index == 0 ? std::string(".unreadable")
                                     : ".unreadable." + std::to_string(index));
}

int SetAsideUnreadable(CPreset_Provider& provider, const std::filesystem::path& name) {
  int index = 0;
  while (index < kSetAsideNames && provider.Exists(SetAsideName(name, index))) ++index;
  if (index == kSetAsideNames) {
    index = kSetAsideNames - 1;
    std::string names;
    for (int i = 0; i < kSetAsideNames; ++i)
      names += (i == 0 ? "" : ", ") + PathToUtf8(SetAsideName(name, i));
    LOGM(LL_ERROR, "Keeping ", PathToUtf8(name), " aside: ", names,
         " all exist; replacing ", PathToUtf8(SetAsideName(name, index)));
    provider.Remove(SetAsideName(name, index));
  }
  const std::filesystem::path aside = SetAsideName(name, index);
  if (!provider.Link(name, aside)) {
    LOGM(LL_VERB3, "Keeping ", PathToUtf8(name), " aside: no link (", provider.ErrorText(),
         "), copying it");
    if (const int code = CopyFile(provider, name, aside); code != 0) {
      provider.Remove(aside);  // a partial copy is no copy
      provider.SetErrorCode(code);
      LOGM(LL_ERROR, "Keeping ", PathToUtf8(name), " aside: copying it to ", PathToUtf8(aside),
           " failed (", provider.ErrorText(), ")");
      return code;
    }
  }
  LOGM(LL_WARN, "Keeping ", PathToUtf8(name), " as ", PathToUtf8(aside), " before it is replaced");
  return 0;
}
