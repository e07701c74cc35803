/*
 * Provides the type-library calls on top of plain files. LoadTypeLib reads a type library's text,
 * either from the .typelib section of an ELF module of this machine's class and byte order or from
 * a whole text file, and parses it into a TypeLib. GetTypeLibAttr copies the attributes out, and
 * ReleaseTypeLib frees the object. RegisterTypeLib writes a key=value record at
 * TypeLib/{guid}/major.minor/lcid/syskind under the folder that SetTypeLibRegistry set, and
 * UnRegisterTypeLib removes it along with keys left empty. That folder is shared state behind a
 * mutex; until it is set, both calls fail.
 */
#include "portcfg/OleAut.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The object LoadTypeLib hands out and ReleaseTypeLib deletes: the parsed attributes, plus the
// Name and HelpString that RegisterTypeLib writes into the record.
struct TypeLib {
  TLIBATTR Attr{};
  std::string Name;
  std::string HelpString;
};

namespace {

namespace fs = std::filesystem;

// The first line of every type-library text must equal this exactly, once a trailing CR is
// dropped.
constexpr std::string_view Magic = "OleTypeLib 1";
constexpr std::string_view SectionName = ".typelib";
// A type library is a few lines; anything larger is not one.
constexpr size_t MaxTextSize = 64 * 1024;
// Bounds on what a module file may make us read while looking for the section.
constexpr size_t MaxSectionHeaders = 4096;
constexpr size_t MaxNameTable = 1024 * 1024;
// The index is the SysKind value (win32 is 1, win64 is 3); the name is also the last folder of a
// record path.
constexpr std::array<const char*, 4> SysKindNames{"win16", "win32", "mac", "win64"};

// Guards the registry folder, which SetTypeLibRegistry may change while RecordPath reads it.
std::mutex& RegistryLock() {
  static std::mutex m;
  return m;
}
std::string& RegistryFolder() {
  static std::string folder;
  return folder;
}

class File {
 public:
  // A failed open leaves fd_ negative, which IsOpen reports; the destructor closes only a real
  // descriptor.
  explicit File(const char* Path) : fd_(::open(Path, O_RDONLY | O_CLOEXEC)) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // Size of a regular file; false for anything else (a device, a pipe, a folder).
  bool RegularSize(uint64_t& Size) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    Size = static_cast<uint64_t>(st.st_size);
    return true;
  }
  // pread moves no file position. A short read is continued and EINTR is retried, while end of
  // file (0) or an error gives false.
  bool ReadAt(uint64_t Offset, void* Data, size_t Len) const {
    auto* p = static_cast<char*>(Data);
    while (Len > 0) {
      const ssize_t n = ::pread(fd_, p, Len, static_cast<off_t>(Offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      Offset += static_cast<uint64_t>(n);
      Len -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

// The length is compared with the room left, so Offset + Len is never formed and cannot overflow.
// For example, Offset 90 and Len 20 in a 100-byte file fail, because 20 > 10.
bool InFile(uint64_t Offset, uint64_t Len, uint64_t FileSize) {
  return Offset <= FileSize && Len <= FileSize - Offset;
}

// The bytes of the type-library section of a module file of this machine's kind.
bool ReadSection(const File& F, uint64_t FileSize, std::string& Out) {
  ElfW(Ehdr) eh{};
  if (!InFile(0, sizeof eh, FileSize) || !F.ReadAt(0, &eh, sizeof eh)) return false;
  // Only a module of this process's own class and byte order is read, so its headers go straight
  // into ElfW structures. A section table that is empty, has more than 4096 entries, or has its
  // name index out of range is refused.
  if (eh.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
      eh.e_ident[EI_DATA] != (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB) ||
      eh.e_shentsize != sizeof(ElfW(Shdr)) || eh.e_shnum == 0 || eh.e_shnum > MaxSectionHeaders ||
      eh.e_shstrndx >= eh.e_shnum)
    return false;
  std::vector<ElfW(Shdr)> sh(eh.e_shnum);
  // With at most 4096 entries, the product stays small and cannot overflow.
  const uint64_t table = uint64_t{eh.e_shnum} * sizeof(ElfW(Shdr));
  if (!InFile(eh.e_shoff, table, FileSize) || !F.ReadAt(eh.e_shoff, sh.data(), table)) return false;

  const ElfW(Shdr)& names = sh[eh.e_shstrndx];
  if (names.sh_type != SHT_STRTAB || names.sh_size > MaxNameTable ||
      !InFile(names.sh_offset, names.sh_size, FileSize))
    return false;
  // The name table, at most 1 MiB, is read whole so that each section name is looked up in memory.
  std::string table_text(names.sh_size, '\0');
  if (!F.ReadAt(names.sh_offset, table_text.data(), table_text.size())) return false;

  for (const ElfW(Shdr)& s : sh) {
    // A name offset past the table is skipped. std::string keeps a terminator after its last byte,
    // so c_str() + sh_name always ends inside the table.
    if (s.sh_name >= table_text.size()) continue;
    const std::string_view name(table_text.c_str() + s.sh_name);
    if (name != SectionName) continue;
    // The first section called .typelib decides the result: a NOBITS, oversized or out-of-file one
    // fails rather than letting the search go on.
    if (s.sh_type == SHT_NOBITS || s.sh_size > MaxTextSize || !InFile(s.sh_offset, s.sh_size, FileSize))
      return false;
    Out.assign(s.sh_size, '\0');
    if (!F.ReadAt(s.sh_offset, Out.data(), Out.size())) return false;
    // The section holds the text and its terminator, and maybe padding after it.
    Out.resize(std::strlen(Out.c_str()));
    return true;
  }
  return false;
}

// The type-library text of File: the section of a module, or the whole of a .tlb file.
bool ReadTypeLibText(const char* Path, std::string& Out) {
  const File f(Path);
  uint64_t size = 0;
  if (!f.IsOpen() || !f.RegularSize(size)) return false;
  std::array<unsigned char, SELFMAG> head{};
  // A file that starts with the ELF mark is treated as a module and must have the section.
  // Anything else, up to 64 KiB, is taken as the text itself.
  if (size >= SELFMAG && f.ReadAt(0, head.data(), SELFMAG) && std::memcmp(head.data(), ELFMAG, SELFMAG) == 0)
    return ReadSection(f, size, Out);
  if (size > MaxTextSize) return false;
  Out.assign(size, '\0');
  return f.ReadAt(0, Out.data(), Out.size());
}

// Bytes below 0x20 and DEL count as control bytes; bytes of 0x80 and up, such as those in UTF-8,
// do not.
bool HasControl(std::string_view Text) {
  for (const unsigned char c : Text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Sixteen digits fit in 64 bits, so v cannot overflow before the Max test. For example, "FFFF"
// with Max 0xFFFF gives 65535, while "10000" fails.
bool ParseHex(std::string_view Text, uint64_t Max, uint64_t& Out) {
  if (Text.empty() || Text.size() > 16) return false;
  uint64_t v = 0;
  for (const char c : Text) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    v = v * 16 + static_cast<uint64_t>(d);
  }
  if (v > Max) return false;
  Out = v;
  return true;
}

bool ParseDecimal(std::string_view Text, uint64_t Max, uint64_t& Out) {
  // Ten decimal digits stay below 2^64, so v cannot overflow. For example, "65536" with Max 0xFFFF
  // fails.
  if (Text.empty() || Text.size() > 10) return false;
  uint64_t v = 0;
  for (const char c : Text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > Max) return false;
  Out = v;
  return true;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
bool ParseGuid(std::string_view Text, GUID& Out) {
  // Fixed layout: braces at both ends and dashes at 9, 14, 19 and 24, which leaves groups of 8, 4,
  // 4, 4 and 12 hex digits.
  if (Text.size() != 38 || Text.front() != '{' || Text.back() != '}' || Text[9] != '-' ||
      Text[14] != '-' || Text[19] != '-' || Text[24] != '-')
    return false;
  uint64_t a = 0, b = 0, c = 0, d = 0, e = 0;
  if (!ParseHex(Text.substr(1, 8), 0xFFFFFFFF, a) || !ParseHex(Text.substr(10, 4), 0xFFFF, b) ||
      !ParseHex(Text.substr(15, 4), 0xFFFF, c) || !ParseHex(Text.substr(20, 4), 0xFFFF, d) ||
      !ParseHex(Text.substr(25, 12), 0xFFFFFFFFFFFF, e))
    return false;
  Out.Data1 = static_cast<uint32_t>(a);
  Out.Data2 = static_cast<uint16_t>(b);
  Out.Data3 = static_cast<uint16_t>(c);
  // The fourth group fills Data4[0..1] high byte first, and the twelve-digit group fills
  // Data4[2..7] from its top byte down (shifts 40, 32, ..., 0).
  Out.Data4[0] = static_cast<uint8_t>(d >> 8);
  Out.Data4[1] = static_cast<uint8_t>(d);
  for (int i = 0; i < 6; ++i) Out.Data4[2 + i] = static_cast<uint8_t>(e >> (40 - 8 * i));
  return true;
}

std::string GuidText(const GUID& G) {
  char text[40];
  // Upper-case hex, which ParseGuid reads back. As a folder name in the record path, it maps one
  // GUID to one folder however the text spelled it.
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", G.Data1,
                G.Data2, G.Data3, G.Data4[0], G.Data4[1], G.Data4[2], G.Data4[3], G.Data4[4],
                G.Data4[5], G.Data4[6], G.Data4[7]);
  return text;
}

// Lines are split at LF and a trailing CR is dropped. The first line must be the magic line, later
// empty lines are skipped, and every other line must be key=value without control bytes. Guid,
// Version, Lcid and SysKind must all appear and parse, and Name must be non-empty. A repeated key
// keeps its last value, and unknown keys are skipped.
bool ParseTypeLib(std::string_view Text, TypeLib& Lib) {
  bool has_guid = false, has_version = false, has_lcid = false, has_kind = false;
  bool first = true;
  while (!Text.empty()) {
    const size_t cut = Text.find('\n');
    std::string_view line = Text.substr(0, cut);
    // When no LF remains, the rest is the last line and the loop ends after it.
    Text.remove_prefix(cut == std::string_view::npos ? Text.size() : cut + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      if (line != Magic) return false;
      first = false;
      continue;
    }
    if (line.empty()) continue;
    if (HasControl(line)) return false;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    // Only the first = splits the line, so a value may itself contain = signs.
    const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    uint64_t n = 0, m = 0;
    if (key == "Guid") {
      if (!ParseGuid(value, Lib.Attr.guid)) return false;
      has_guid = true;
    } else if (key == "Name") {
      Lib.Name = value;
    } else if (key == "HelpString") {
      Lib.HelpString = value;
    } else if (key == "Version") {
      const size_t dot = value.find('.');
      // Both parts are decimal up to 65535: "1.10" gives major 1 and minor 10, while "1" or "1.x"
      // fails.
      if (dot == std::string_view::npos || !ParseDecimal(value.substr(0, dot), 0xFFFF, n) ||
          !ParseDecimal(value.substr(dot + 1), 0xFFFF, m))
        return false;
      Lib.Attr.wMajorVerNum = static_cast<uint16_t>(n);
      Lib.Attr.wMinorVerNum = static_cast<uint16_t>(m);
      has_version = true;
    } else if (key == "Lcid") {
      // Hex after 0x or 0X, decimal otherwise: "0x409" and "1033" both give 1033.
      const bool hex = value.starts_with("0x") || value.starts_with("0X");
      if (!(hex ? ParseHex(value.substr(2), 0xFFFFFFFF, n) : ParseDecimal(value, 0xFFFFFFFF, n)))
        return false;
      Lib.Attr.lcid = static_cast<uint32_t>(n);
      has_lcid = true;
    } else if (key == "SysKind") {
      // has_kind is judged from this value alone; a value matching no name returns false at once.
      has_kind = false;
      for (size_t i = 0; i < SysKindNames.size(); ++i)
        if (value == SysKindNames[i]) {
          Lib.Attr.syskind = static_cast<int32_t>(i);
          has_kind = true;
        }
      if (!has_kind) return false;
    }
    // Other keys belong to later versions of the format.
  }
  // !first rejects an empty text, which never reached the magic line.
  return !first && has_guid && has_version && has_lcid && has_kind && !Lib.Name.empty();
}

// The record file of one registration; empty when the registry is not set or SysKind unknown.
fs::path RecordPath(const GUID& LibId, uint16_t Major, uint16_t Minor, uint32_t Lcid, int32_t SysKind) {
  // The folder is copied under the lock, so the path is built without holding it.
  std::string folder;
  {
    std::lock_guard lock(RegistryLock());
    folder = RegistryFolder();
  }
  if (folder.empty() || SysKind < 0 || static_cast<size_t>(SysKind) >= SysKindNames.size()) return {};
  char version[16], lcid[16];
  // Version and locale are written in lower-case hex without padding: version 1.10 and lcid 1033
  // give the folders 1.a and 409.
  std::snprintf(version, sizeof version, "%x.%x", Major, Minor);
  std::snprintf(lcid, sizeof lcid, "%x", Lcid);
  return fs::path(folder) / "TypeLib" / GuidText(LibId) / version / lcid / SysKindNames[SysKind];
}

// Loops because write may take only part of the data; EINTR is retried, and a zero or failed write
// gives false.
bool WriteAll(int Fd, std::string_view Data) {
  while (!Data.empty()) {
    const ssize_t n = ::write(Fd, Data.data(), Data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Whole or not at all: a temporary file beside the record, renamed over it.
bool WriteRecord(const fs::path& Path, std::string_view Text) {
  std::error_code ec;
  fs::create_directories(Path.parent_path(), ec);
  if (ec) return false;
  // The process id in the temporary name keeps two processes writing the same record apart, and
  // O_NOFOLLOW refuses a link standing at that name.
  const fs::path temp = Path.string() + ".new-" + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, Text);
  const bool closed = ::close(fd) == 0;
  // The close result counts, since a write error can surface there. On any failure the temporary
  // file is removed and the old record stays in place.
  if (!written || !closed || ::rename(temp.c_str(), Path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

HRESULT LoadTypeLib(const char* File, TypeLib** Lib) {
  // *Lib is cleared first, so every later failure leaves it null.
  if (!Lib) return E_POINTER;
  *Lib = nullptr;
  if (!File) return E_INVALIDARG;
  try {
    std::string text;
    auto lib = std::make_unique<TypeLib>();
    // The unique_ptr frees a half-filled object when parsing fails. Only on success is the object
    // released to the caller, who frees it with ReleaseTypeLib.
    if (!ReadTypeLibText(File, text) || !ParseTypeLib(text, *lib)) return TYPE_E_CANTLOADLIBRARY;
    *Lib = lib.release();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT GetTypeLibAttr(const TypeLib* Lib, TLIBATTR* Attr) {
  if (!Lib || !Attr) return E_POINTER;
  *Attr = Lib->Attr;
  return S_OK;
}

// Deleting null does nothing, so a null pointer from a failed load may be passed here.
void ReleaseTypeLib(TypeLib* Lib) { delete Lib; }

HRESULT RegisterTypeLib(const TypeLib* Lib, const char* FullPath, const char* HelpDir) {
  if (!Lib || !FullPath) return E_INVALIDARG;
  // A null HelpDir is written as an empty value.
  const std::string_view path(FullPath), help(HelpDir ? HelpDir : "");
  // One value a line: a line break in a path would forge the lines after it.
  if (path.empty() || HasControl(path) || HasControl(help)) return E_INVALIDARG;
  try {
    const TLIBATTR& a = Lib->Attr;
    // An unset registry or a SysKind outside 0..3 gives an empty path, reported as a registry
    // failure.
    const fs::path record = RecordPath(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind);
    if (record.empty()) return TYPE_E_REGISTRYACCESS;
    std::string text;
    // Name and HelpString come from parsed lines, which were already checked for control bytes, so
    // each stays on its own line.
    text.append("Name=").append(Lib->Name).append("\n");
    text.append("HelpString=").append(Lib->HelpString).append("\n");
    text.append("Path=").append(path).append("\n");
    text.append("HelpDir=").append(help).append("\n");
    text.append("Flags=").append(std::to_string(a.wLibFlags)).append("\n");
    return WriteRecord(record, text) ? S_OK : TYPE_E_REGISTRYACCESS;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT UnRegisterTypeLib(const GUID* LibId, uint16_t Major, uint16_t Minor, uint32_t Lcid,
                          int32_t SysKind) {
  if (!LibId) return E_INVALIDARG;
  try {
    const fs::path record = RecordPath(*LibId, Major, Minor, Lcid, SysKind);
    if (record.empty()) return TYPE_E_REGISTRYACCESS;
    std::error_code ec;
    // Only a regular file, not followed through a link, is removed; a missing record fails.
    if (!fs::is_regular_file(fs::symlink_status(record, ec)) || !fs::remove(record, ec))
      return TYPE_E_REGISTRYACCESS;
    // Drop the locale, version and library keys that no other registration still uses.
    fs::path dir = record.parent_path();
    // remove deletes only an empty folder, so the walk up the lcid, version and GUID folders stops
    // at the first one that another registration still uses. The TypeLib folder itself is never
    // reached.
    for (int up = 0; up < 3; ++up, dir = dir.parent_path())
      if (!fs::remove(dir, ec)) break;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Null or empty clears the folder, after which registration fails. The lock keeps RecordPath from
// reading the string while it is being assigned.
void SetTypeLibRegistry(const char* Folder) {
  std::lock_guard lock(RegistryLock());
  RegistryFolder() = Folder ? Folder : "";
}

}  // extern "C"
