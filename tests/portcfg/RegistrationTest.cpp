// Registering and unregistering Porvex's type library in a registry folder of the test's own.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "PorvexLibrary.h"
#include "portcfg/OleAut.h"

namespace {

namespace fs = std::filesystem;

// The type library's GUID in the braced form that names its registry folder.
constexpr char LibId[] = "{93177BE3-E54C-4BB1-AB40-4CE87FA8121B}";

// Reads a whole file as raw bytes. A file that cannot be opened gives an empty string.
std::string ReadBytes(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Creates the parent folders first and truncates, so the file holds exactly Bytes.
void WriteBytes(const fs::path& File, const std::string& Bytes) {
  fs::create_directories(File.parent_path());
  std::ofstream(File, std::ios::binary | std::ios::trunc) << Bytes;
}

// Splits each line at its first '=', so a value may itself contain '='. Lines without '=' are
// skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> ReadRecord(const fs::path& File) {
  std::map<std::string, std::string> values;
  std::istringstream in(ReadBytes(File));
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// Each test gets its own temporary folder with the registry inside it. TearDown points the
// registry back to nullptr, so no later test writes into a folder that is gone.
class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    root = dir.path().toStdString();
    SetTypeLibRegistry((root / "registry").c_str());
  }
  void TearDown() override { SetTypeLibRegistry(nullptr); }

  // A record sits under TypeLib/GUID/version/locale/system kind, here 1.0, 409 and win32, as in
  // PorvexTlb. LibraryKey is the GUID folder above all versions and locales.
  fs::path Record() const { return root / "registry" / "TypeLib" / LibId / "1.0" / "409" / "win32"; }
  fs::path LibraryKey() const { return root / "registry" / "TypeLib" / LibId; }

  // A copy of the built library under another name.
  fs::path CopyLibrary(const fs::path& Name) const {
    // Name is relative to root and may include folders, such as "other place/Renamed.so".
    const fs::path file = root / Name;
    fs::create_directories(file.parent_path());
    fs::copy_file(PORVEX_FILE, file);
    return file;
  }
  // A copy that no longer carries its type library: the section is renamed.
  fs::path CopyWithoutTypeLib(const fs::path& Name) const {
    const fs::path file = CopyLibrary(Name);
    std::string bytes = ReadBytes(file);
    // The pattern includes its trailing NUL (9 bytes), so longer names that merely start with
    // ".typelib" are left alone.
    const std::string name(".typelib\0", 9);
    size_t renamed = 0;
    for (size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1), ++renamed)
      bytes[at + 7] = 'X';
    EXPECT_GT(renamed, 0u);
    WriteBytes(file, bytes);
    return file;
  }

  QTemporaryDir dir;
  fs::path root;
};

// The text form of the type library: the same GUID, version 1.0, locale 0x409 and win32 that
// TypeLibLoader reads from the built file. It serves as the .tlb beside stripped copies and as the
// base for malformed variants.
const std::string PorvexTlb =
    "OleTypeLib 1\n"
    "Guid={93177BE3-E54C-4BB1-AB40-4CE87FA8121B}\n"
    "Name=PorvexLib\n"
    "HelpString=Porvex 1.0 Type Library\n"
    "Version=1.0\n"
    "Lcid=0x409\n"
    "SysKind=win32\n";

TEST_F(Registration, RegistersTheTypeLibraryInsideTheFileUnderAnyNameAndUnregistersIt) {
  const fs::path file = CopyLibrary("other place/Renamed.so");
  PorvexLibrary lib(file.string());
  ASSERT_TRUE(lib.Ready());

  ASSERT_EQ(lib.RegisterServer(), S_OK);
  ASSERT_TRUE(fs::is_regular_file(Record()));
  const auto record = ReadRecord(Record());
  EXPECT_EQ(record.at("Name"), "PorvexLib");
  EXPECT_EQ(record.at("HelpString"), "Porvex 1.0 Type Library");
  // Path is the renamed copy's own path, not PORVEX_FILE, and HelpDir is its folder with a
  // trailing slash.
  EXPECT_EQ(record.at("Path"), file.string());
  EXPECT_EQ(record.at("HelpDir"), (root / "other place").string() + "/");
  EXPECT_EQ(record.at("Flags"), "0");

  EXPECT_EQ(lib.UnregisterServer(), S_OK);
  // With no other version or locale left, unregistering removes the whole GUID folder.
  EXPECT_FALSE(fs::exists(LibraryKey()));
  // Nothing left to unregister: still S_OK.
  EXPECT_EQ(lib.UnregisterServer(), S_OK);
}

TEST_F(Registration, WithoutItsTypeLibraryTheFileUsesTheTlbBesideIt) {
  const struct {
    const char* library;
    const char* tlb;
  } cases[] = {
      {"a/Porvex.so", "a/Porvex.tlb"},
      {"b/Two.dots.so", "b/Two.dots.tlb"},
      // The extension is the file's, never a dot in a folder name.
      {"c.d/Porvex", "c.d/Porvex.tlb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    PorvexLibrary lib(CopyWithoutTypeLib(c.library).string());
    ASSERT_TRUE(lib.Ready());
    const fs::path tlb = root / c.tlb;
    WriteBytes(tlb, PorvexTlb);

    ASSERT_EQ(lib.RegisterServer(), S_OK);
    const auto record = ReadRecord(Record());
    // Path names the .tlb beside the library, not the library itself.
    EXPECT_EQ(record.at("Path"), tlb.string());
    EXPECT_EQ(record.at("HelpDir"), tlb.parent_path().string() + "/");
    EXPECT_EQ(lib.UnregisterServer(), S_OK);
    EXPECT_FALSE(fs::exists(Record()));
  }
}

TEST_F(Registration, FailuresOfRegistrationAreReportedAndOfUnregistrationIgnored) {
  {
    // The inner block unloads this stripped copy before the built library is loaded below.
    PorvexLibrary lib(CopyWithoutTypeLib("Lone.so").string());
    ASSERT_TRUE(lib.Ready());
    EXPECT_EQ(lib.RegisterServer(), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(lib.UnregisterServer(), S_OK);
    // A .tlb that is no type library is no better.
    WriteBytes(root / "Lone.tlb", "MSFT\x02\x00\x01\x00");
    EXPECT_EQ(lib.RegisterServer(), TYPE_E_CANTLOADLIBRARY);
  }
  PorvexLibrary lib;
  ASSERT_TRUE(lib.Ready());
  // With no registry folder set, registering has nowhere to write, while unregistering still
  // answers S_OK.
  SetTypeLibRegistry(nullptr);
  EXPECT_EQ(lib.RegisterServer(), TYPE_E_REGISTRYACCESS);
  EXPECT_EQ(lib.UnregisterServer(), S_OK);
  EXPECT_FALSE(fs::exists(root / "registry"));
}

TEST_F(Registration, UnregisteringOneLocaleKeepsTheOthers) {
  PorvexLibrary lib;
  ASSERT_TRUE(lib.Ready());
  ASSERT_EQ(lib.RegisterServer(), S_OK);
  std::string german = PorvexTlb;
  // Changes only the locale: 10 is the length of "Lcid=0x409".
  german.replace(german.find("Lcid=0x409"), 10, "Lcid=0x407");
  WriteBytes(root / "German.tlb", german);
  TypeLib* tl = nullptr;
  ASSERT_EQ(LoadTypeLib((root / "German.tlb").c_str(), &tl), S_OK);
  // Registers the 0x407 locale directly under the same GUID and version, beside the library's
  // 0x409 record.
  ASSERT_EQ(RegisterTypeLib(tl, (root / "German.tlb").c_str(), root.c_str()), S_OK);
  ReleaseTypeLib(tl);

  EXPECT_EQ(lib.UnregisterServer(), S_OK);
  EXPECT_FALSE(fs::exists(Record()));
  EXPECT_TRUE(fs::is_regular_file(LibraryKey() / "1.0" / "407" / "win32"));
}

TEST(TypeLibLoader, TakesWellFormedLibrariesOnly) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const fs::path root = dir.path().toStdString();

  TypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(PORVEX_FILE, &lib), S_OK);
  TLIBATTR attr{};
  ASSERT_EQ(GetTypeLibAttr(lib, &attr), S_OK);
  ReleaseTypeLib(lib);
  EXPECT_EQ(attr.guid.Data1, 0x93177BE3u);
  EXPECT_EQ(attr.guid.Data2, 0xE54C);
  EXPECT_EQ(attr.guid.Data3, 0x4BB1);
  EXPECT_EQ(attr.guid.Data4[0], 0xAB);
  EXPECT_EQ(attr.guid.Data4[7], 0x1B);
  EXPECT_EQ(attr.wMajorVerNum, 1);
  EXPECT_EQ(attr.wMinorVerNum, 0);
  EXPECT_EQ(attr.lcid, 0x409u);
  EXPECT_EQ(attr.syskind, SYS_WIN32);

  // Replaces the first occurrence only, so each bad text differs from PorvexTlb in a single place.
  const auto with = [](const std::string& from, const std::string& to) {
    std::string text = PorvexTlb;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const struct {
    const char* what;
    std::string text;
  } bad[] = {
      {"other first line", with("OleTypeLib 1", "OleTypeLib 2")},
      {"GUID without braces", with("{93177BE3-E54C-4BB1-AB40-4CE87FA8121B}", "93177BE3-E54C-4BB1-AB40-4CE87FA8121B")},
      {"GUID with a non-hex digit", with("AB40", "AG40")},
      {"no name", with("Name=PorvexLib\n", "")},
      {"version beyond 16 bits", with("Version=1.0", "Version=65536.0")},
      {"version without minor", with("Version=1.0", "Version=1")},
      {"locale not a number", with("Lcid=0x409", "Lcid=en-US")},
      {"unknown system kind", with("SysKind=win32", "SysKind=linux")},
      {"line without '='", with("Version=1.0", "Version 1.0")},
      {"control character in a value", with("Name=PorvexLib", "Name=Porvex\x1bLib")},
      {"empty file", ""},
      {"file too large", PorvexTlb + std::string(70000, '\n')},
  };
  for (const auto& c : bad) {
    const fs::path file = root / "bad.tlb";
    WriteBytes(file, c.text);
    // Sets a non-null pointer before each load, so the check below shows that a failed load clears
    // it.
    lib = reinterpret_cast<TypeLib*>(&attr);
    EXPECT_EQ(LoadTypeLib(file.c_str(), &lib), TYPE_E_CANTLOADLIBRARY) << c.what;
    EXPECT_EQ(lib, nullptr) << c.what;
  }
  EXPECT_EQ(LoadTypeLib(root.c_str(), &lib), TYPE_E_CANTLOADLIBRARY) << "a folder";
  EXPECT_EQ(LoadTypeLib((root / "missing.tlb").c_str(), &lib), TYPE_E_CANTLOADLIBRARY);
}

TEST(TypeLibRegistry, RefusesValuesThatWouldForgeRecordLines) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const fs::path root = dir.path().toStdString();
  SetTypeLibRegistry((root / "registry").c_str());
  TypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(PORVEX_FILE, &lib), S_OK);
  // A newline in the path would start a forged "Name=" line in the record; the \r below tries the
  // same with the help folder.
  EXPECT_EQ(RegisterTypeLib(lib, "/x/Porvex.so\nName=Forged", "/x/"), E_INVALIDARG);
  EXPECT_EQ(RegisterTypeLib(lib, "/x/Porvex.so", "/x/\rHelpDir=/etc/"), E_INVALIDARG);
  ReleaseTypeLib(lib);
  SetTypeLibRegistry(nullptr);
  // Both calls are refused before anything is written, so the registry folder is never created.
  EXPECT_FALSE(fs::exists(root / "registry"));
}

}  // namespace
