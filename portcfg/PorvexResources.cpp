// The library's resources. A shared library has no resource table, so each one sits in a
// section named after its kind: the type-library loader looks for ".typelib", and file tools
// (readelf -p) show the others.
#include "portcfg/PorvexResources.h"

// Must match the Guid line of the type library below.
const GUID LIBID_PorvexLib = {0x93177BE3, 0xE54C, 0x4BB1, {0xAB, 0x40, 0x4C, 0xE8, 0x7F, 0xA8, 0x12, 0x1B}};

namespace {

// Type library number 1: describes no types.
[[gnu::used, gnu::section(".typelib")]] const char TypeLibResource[] =
    "OleTypeLib 1\n"
    "Guid={93177BE3-E54C-4BB1-AB40-4CE87FA8121B}\n"
    "Name=PorvexLib\n"
    "HelpString=Porvex 1.0 Type Library\n"
    "Version=1.0\n"
    "Lcid=0x409\n"
    "SysKind=win32\n";

// String table.
[[gnu::used, gnu::section(".stringtable")]] const char StringTableResource[] = "100=Porvex\n";

// Version information, translation 0x0409 with code page 0x04B0.
[[gnu::used, gnu::section(".versioninfo")]] const char VersionResource[] =
    "FILEVERSION=1.0.0.1\n"
    "PRODUCTVERSION=1.0.0.1\n"
    "Translation=0x0409 0x04B0\n"
    "CompanyName=\n"
    "FileDescription=Porvex Module\n"
    "FileVersion=1, 0, 0, 1\n"
    "InternalName=Porvex\n"
    "OLESelfRegister=\n"
    "OriginalFilename=Porvex.DLL\n"
    "ProductName=Porvex Module\n"
    "ProductVersion=1, 0, 0, 1\n";

}  // namespace
