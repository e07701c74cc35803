#pragma once
// Our stand-in for the part of the OLE Automation run time that a self-registering library
// uses: load a type library from a file, register it and unregister it.
//
// A type library is a small text ("OleTypeLib 1" on the first line, then Key=Value lines:
// Guid, Name, HelpString, Version, Lcid, SysKind). It is either a file of its own (.tlb) or
// the section ".typelib" of a shared library, the way a Windows module carries it as its
// TYPELIB resource number 1.
//
// The registry is a folder that whoever drives the registration names through
// SetTypeLibRegistry; until then nothing can be registered. A registration is one record
// file, <registry>/TypeLib/{GUID}/<major>.<minor>/<lcid>/<syskind>, with the lines Name,
// HelpString, Path, HelpDir and Flags (version and locale in hex, as the keys of the
// Windows registry have them).
//
// This is a shared library of its own, so that every module of a process reaches the one
// registry setting and a module can look UnRegisterTypeLib up by name at run time.

#include <cstdint>

extern "C" {

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT TYPE_E_REGISTRYACCESS = static_cast<HRESULT>(0x8002801Cu);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = static_cast<HRESULT>(0x80029C4Au);

inline constexpr bool Succeeded(HRESULT Hr) { return Hr >= 0; }

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

enum SYSKIND : int32_t { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };

struct TLIBATTR {
  GUID guid;
  uint32_t lcid;
  int32_t syskind;
  uint16_t wMajorVerNum;
  uint16_t wMinorVerNum;
  uint16_t wLibFlags;
};

// A loaded type library; release it with ReleaseTypeLib.
struct TypeLib;

// The file name under which modules look the run time up (dlopen).
inline constexpr char OleAutLibraryName[] = "libOleAut.so";

// File: a .tlb file, or a shared library that carries the section ".typelib".
__attribute__((visibility("default"))) HRESULT LoadTypeLib(const char* File, TypeLib** Lib);
__attribute__((visibility("default"))) HRESULT GetTypeLibAttr(const TypeLib* Lib, TLIBATTR* Attr);
__attribute__((visibility("default"))) void ReleaseTypeLib(TypeLib* Lib);
// FullPath: the file the library was loaded from; HelpDir may be null.
__attribute__((visibility("default"))) HRESULT RegisterTypeLib(const TypeLib* Lib,
                                                               const char* FullPath,
                                                               const char* HelpDir);
__attribute__((visibility("default"))) HRESULT UnRegisterTypeLib(const GUID* LibId,
                                                                 uint16_t Major, uint16_t Minor,
                                                                 uint32_t Lcid, int32_t SysKind);
// The registry folder; null or empty: none (registration fails with TYPE_E_REGISTRYACCESS).
__attribute__((visibility("default"))) void SetTypeLibRegistry(const char* Folder);

}  // extern "C"
