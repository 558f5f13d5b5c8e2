#include "storage/set_aside.h"

#include <array>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "log/log.h"
#include "storage/same_content.h"
#include "storage/storage_name.h"

namespace {

// Damaged files may be of any size: they are copied piece by piece.
constexpr std::size_t kPiece = std::size_t{64} << 10;

// The code the provider recorded, or `fallback` when it recorded none (the Custom
// provider never does).
int FailureCode(CPreset_Provider& provider, int fallback) {
  const int code = provider.LastErrorCode();
  return code != 0 ? code : fallback;
}

// What Keep gives when nothing at the name can be kept and nothing needs to be: it
// holds no text (a FIFO, a device, a link that leads nowhere) and no link like it can
// be made. Never leaves this file.
constexpr int kNothingToKeep = -1;

// Codes of a read that found no text at the name: nothing there any more, a FIFO,
// socket or device, a directory, a loop of links (each also through a link).
bool HoldsNoText(int code) {
  return code == ENOENT || code == ENXIO || code == EISDIR || code == ELOOP;
}

// Whether `aside` keeps the damaged file `name` once a rename replaces `name`: a second
// name of that very file does (it needs no read, so a file nobody may read is found
// too), and so does a file of its own with the same bytes. A name that reaches the
// damaged file through a link keeps nothing: the link follows the name to the new file.
// When a link sits at `name`, a link at `aside` with the same target keeps it as well:
// it leads where the name led.
bool KeepsIt(CPreset_Provider& provider, FileRelation relation, const std::filesystem::path& name,
             const std::filesystem::path& aside) {
  switch (relation) {
    case FileRelation::kSameFile:
      return true;
    case FileRelation::kThroughLink:
      return false;
    default:
      return CompareContent(provider, name, aside) == ContentMatch::kSame ||
             provider.SameLink(name, aside);
  }
}

// Copies the bytes of `in` to the new file `to`. Returns 0 or a code: EEXIST, before
// anything is written, when something is at `to`; a partial copy is removed.
int CopyToNewFile(CPreset_Provider& provider, std::istream& in, const std::filesystem::path& to) {
  std::unique_ptr<CPreset_OutputStream> out = provider.OpenWriteNew(to);
  if (!out) return FailureCode(provider, ENOENT);
  std::vector<char> piece(kPiece);
  while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
    out->write(piece.data(), in.gcount());
  const bool failed = in.bad() || out->fail();
  // Finishing puts the copy's data on the disk (the directory provider syncs it).
  int code = out->Finish();
  out.reset();
  if (code == 0 && failed) code = EIO;
  // The host's write function has no result: only the copy's presence tells.
  if (code == 0 && !provider.Exists(to)) code = EIO;
  if (code != 0) provider.Remove(to);  // a partial copy is no copy; it was ours
  return code;
}

// The last way to keep what a storage will not hand out and cannot say why (the host's
// preset manager): its own rename moves it aside whole, whatever it is. The save's
// rename follows at once; only a process killed between the two leaves no state file,
// with what was there kept. EEXIST when the name is taken: the storage's rename would
// replace what is there.
int MoveAside(CPreset_Provider& provider, const std::filesystem::path& name,
              const std::filesystem::path& aside) {
  if (provider.Exists(aside)) return EEXIST;
  LOGM(LL_VERB3, "Keeping ", PathToUtf8(name), " aside: the storage does not hand it out, ",
       "moving it");
  provider.SetErrorCode(0);
  return provider.Rename(name, aside) ? 0 : FailureCode(provider, EIO);
}

// What sits at the name holds no text: a link there is kept as a link that leads to the
// same place. kNothingToKeep when nothing like it can be made (no link at the name, the
// name gone meanwhile, or no links on the storage).
int KeepAsLink(CPreset_Provider& provider, const std::filesystem::path& name,
               const std::filesystem::path& aside) {
  provider.SetErrorCode(0);
  if (provider.CopyLink(name, aside)) return 0;
  const int code = provider.LastErrorCode();
  if (code == EEXIST) return EEXIST;
  if (code == EINVAL || code == ENOENT || code == EPERM || code == ENOTSUP || code == EOPNOTSUPP ||
      code == ENOSYS)
    return kNothingToKeep;
  return FailureCode(provider, EIO);
}

// Gives the damaged file the name `aside`: a link where the storage has them (of a link
// at the name, the link itself), else a copy of the text read through a link at the
// name. What holds no text is kept as a link when it is one; else there is nothing to
// keep (kNothingToKeep). EEXIST when the name is taken; nothing that is there is
// replaced.
int Keep(CPreset_Provider& provider, const std::filesystem::path& name,
         const std::filesystem::path& aside) {
  provider.SetErrorCode(0);
  if (provider.Link(name, aside)) return 0;
  if (provider.LastErrorCode() == EEXIST) return EEXIST;
  LOGM(LL_VERB3, "Keeping ", PathToUtf8(name), " aside: no link (", provider.ErrorText(),
       "), copying it");
  provider.SetErrorCode(0);
  if (const std::unique_ptr<std::istream> in = provider.OpenRead(name))
    return CopyToNewFile(provider, *in, aside);
  const int refused = provider.LastErrorCode();
  if (refused == 0) return MoveAside(provider, name, aside);
  // A file that holds text nobody may read (EACCES) or that failed to read (EIO) stays:
  // the caller must not replace it.
  if (!HoldsNoText(refused)) return refused;
  return KeepAsLink(provider, name, aside);
}

// Nothing at the name could be kept, and nothing there holds text: the save goes on.
int NothingToKeep(CPreset_Provider& provider, const std::filesystem::path& name) {
  LOGM(LL_WARN, "Keeping ", PathToUtf8(name), " aside: it holds no text and no link like it ",
       "can be made; it is replaced without a copy");
  provider.SetErrorCode(0);
  return 0;
}

int Failed(CPreset_Provider& provider, const std::filesystem::path& name,
           const std::filesystem::path& aside, int code) {
  provider.SetErrorCode(code);
  LOGM(LL_ERROR, "Keeping ", PathToUtf8(name), " aside: copying it to ", PathToUtf8(aside),
       " failed (", provider.ErrorText(), ")");
  return code;
}

// The set-aside's name reaches the disk before anything is renamed over the damaged
// file; a storage that does not order its metadata could otherwise keep the rename and
// lose the name. A storage that can never sync its names says so itself and answers 0.
int MakeDurable(CPreset_Provider& provider, const std::filesystem::path& name) {
  const int code = provider.SyncNames();
  if (code != 0) {
    provider.SetErrorCode(code);
    LOGM(LL_ERROR, "Keeping ", PathToUtf8(name),
         " aside: the directory could not be synced: ", code, ": ",
         std::error_code(code, std::generic_category()).message());
    return code;
  }
  provider.SetErrorCode(0);
  return 0;
}

int Kept(CPreset_Provider& provider, const std::filesystem::path& name,
         const std::filesystem::path& aside) {
  LOGM(LL_WARN, "Keeping ", PathToUtf8(name), " as ", PathToUtf8(aside), " before it is replaced");
  return MakeDurable(provider, name);
}

int AlreadyKept(CPreset_Provider& provider, const std::filesystem::path& name,
                const std::filesystem::path& aside) {
  LOGM(LL_VERB3, "Keeping ", PathToUtf8(name), " aside: already kept as ", PathToUtf8(aside));
  return MakeDurable(provider, name);
}

}  // namespace

std::filesystem::path SetAsideName(const std::filesystem::path& name, int index) {
  return WithSuffix(name, index == 0 ? std::string(".unreadable")
                                     : ".unreadable." + std::to_string(index));
}

int SetAsideUnreadable(CPreset_Provider& provider, const std::filesystem::path& name) {
  // Every name is looked at: a user may have removed an earlier one. Second names of the
  // file come first: they need no read, and no copy is made while the file is kept.
  std::array<bool, kSetAsideNames> taken{};
  std::array<FileRelation, kSetAsideNames> relation{};
  for (int index = 0; index < kSetAsideNames; ++index) {
    const std::filesystem::path aside = SetAsideName(name, index);
    taken[index] = provider.Exists(aside);
    if (!taken[index]) continue;
    relation[index] = provider.Relate(name, aside);
    if (relation[index] == FileRelation::kSameFile) return AlreadyKept(provider, name, aside);
  }
  for (int index = 0; index < kSetAsideNames; ++index) {
    const std::filesystem::path aside = SetAsideName(name, index);
    if (taken[index] && KeepsIt(provider, relation[index], name, aside))
      return AlreadyKept(provider, name, aside);
  }
  for (int index = 0; index < kSetAsideNames; ++index) {
    if (taken[index]) continue;
    const std::filesystem::path aside = SetAsideName(name, index);
    const int code = Keep(provider, name, aside);
    if (code == 0) return Kept(provider, name, aside);
    if (code == kNothingToKeep) return NothingToKeep(provider, name);
    if (code != EEXIST) return Failed(provider, name, aside, code);
    // Someone else took the name since the look (another instance on the same folder,
    // another writer): it is theirs. It may even be this very file kept by them.
    LOGM(LL_VERB3, "Keeping ", PathToUtf8(name), " aside: ", PathToUtf8(aside),
         " appeared meanwhile, trying the next name");
    if (KeepsIt(provider, provider.Relate(name, aside), name, aside))
      return AlreadyKept(provider, name, aside);
  }
  const std::filesystem::path last = SetAsideName(name, kSetAsideNames - 1);
  std::string names;
  for (int i = 0; i < kSetAsideNames; ++i)
    names += (i == 0 ? "" : ", ") + PathToUtf8(SetAsideName(name, i));
  LOGM(LL_ERROR, "Keeping ", PathToUtf8(name), " aside: ", names, " all exist; replacing ",
       PathToUtf8(last));
  provider.Remove(last);
  const int code = Keep(provider, name, last);
  if (code == kNothingToKeep) return NothingToKeep(provider, name);
  if (code != 0) return Failed(provider, name, last, code);
  return Kept(provider, name, last);
}
