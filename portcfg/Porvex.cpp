#include "portcfg/Porvex.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "portcfg/ComDcb.h"
#include "portcfg/PorvexResources.h"

namespace {

constexpr uint32_t DLL_PROCESS_DETACH = 0;
constexpr uint32_t DLL_PROCESS_ATTACH = 1;

struct ClassEntry {
  const GUID* ClassId;  // null ends the table
  HRESULT (*GetClassObject)(const GUID* InterfaceId, void** Object);
};

// The library serves no classes.
constexpr ClassEntry NoClasses[] = {{nullptr, nullptr}};

// Trivially destructible on purpose: the detach runs among the library's finalisers, after
// which nothing may still need to be destroyed.
struct ModuleRecord {
  const void* Instance = nullptr;  // load address; its file holds the type library
  char FileName[PATH_MAX] = {};    // absolute; empty when it could not be found out
  const ClassEntry* Classes = nullptr;
  const GUID* TypeLibId = nullptr;
  std::atomic<int32_t> LockCount{0};

  void Init(const ClassEntry* Table, const void* Module, const GUID* LibId) {
    Classes = Table;
    Instance = Module;
    TypeLibId = LibId;
    LockCount = 0;
    FileName[0] = '\0';
    Dl_info info{};
    if (!::dladdr(Module, &info) || !info.dli_fname || !*info.dli_fname) return;
    // The name the library was loaded under; a relative one is made whole now, before
    // anyone changes the working folder.
    char folder[PATH_MAX] = {};
    const bool relative = info.dli_fname[0] != '/';
    if (relative && !::getcwd(folder, sizeof folder)) return;
    const size_t need = (relative ? std::strlen(folder) + 1 : 0) + std::strlen(info.dli_fname);
    if (need >= sizeof FileName) return;
    FileName[0] = '\0';
    if (relative) {
      std::strcat(FileName, folder);
      std::strcat(FileName, "/");
    }
    std::strcat(FileName, info.dli_fname);
  }

  void Term() {
    Classes = nullptr;
    Instance = nullptr;
    TypeLibId = nullptr;
    FileName[0] = '\0';
  }
};

ModuleRecord Module;

struct TypeLibRelease {
  void operator()(TypeLib* Lib) const { ReleaseTypeLib(Lib); }
};
using TypeLibPtr = std::unique_ptr<TypeLib, TypeLibRelease>;

// The same path with ".tlb" in place of the file's extension (or after it, without one).
std::string TlbBeside(const std::string& Path) {
  const size_t slash = Path.rfind('/');
  const size_t dot = Path.rfind('.');
  const bool in_name = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return Path.substr(0, in_name ? dot : Path.size()) + ".tlb";
}

// The folder part of Path, with its closing '/'.
std::string FolderOf(const std::string& Path) {
  const size_t slash = Path.rfind('/');
  return slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
}

// The type library inside the library file, else the .tlb file beside it.
HRESULT LoadOwnTypeLib(TypeLibPtr& Lib, std::string& LoadedFrom) {
  std::string path = Module.FileName;
  TypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLib(path.c_str(), &lib);
  if (!Succeeded(hr)) {
    path = TlbBeside(path);
    hr = LoadTypeLib(path.c_str(), &lib);
  }
  if (Succeeded(hr)) {
    Lib.reset(lib);
    LoadedFrom = path;
  }
  return hr;
}

}  // namespace

int32_t DllMain(const void* Instance, uint32_t Reason, void* /*Reserved*/) {
  switch (Reason) {
    case DLL_PROCESS_ATTACH:
      // No thread attach/detach notifications exist here to be turned off.
      Module.Init(NoClasses, Instance, &LIBID_PorvexLib);
      break;
    case DLL_PROCESS_DETACH:
      Module.Term();
      break;
    default:
      break;
  }
  return 1;
}

namespace {

const void* ThisModule() {
  Dl_info info{};
  return ::dladdr(reinterpret_cast<const void*>(&DllMain), &info) ? info.dli_fbase : nullptr;
}

[[gnu::constructor]] void ProcessAttach() { DllMain(ThisModule(), DLL_PROCESS_ATTACH, nullptr); }
[[gnu::destructor]] void ProcessDetach() { DllMain(Module.Instance, DLL_PROCESS_DETACH, nullptr); }

}  // namespace

extern "C" {

HRESULT DllCanUnloadNow() { return Module.LockCount.load() == 0 ? S_OK : S_FALSE; }

HRESULT DllGetClassObject(const GUID* ClassId, const GUID* InterfaceId, void** Object) {
  if (!Object) return E_POINTER;
  *Object = nullptr;
  if (ClassId && Module.Classes)
    for (const ClassEntry* c = Module.Classes; c->ClassId; ++c)
      if (std::memcmp(c->ClassId, ClassId, sizeof(GUID)) == 0) return c->GetClassObject(InterfaceId, Object);
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT DllRegisterServer() {
  try {
    TypeLibPtr lib;
    std::string path;
    const HRESULT hr = LoadOwnTypeLib(lib, path);
    if (!Succeeded(hr)) return hr;
    return RegisterTypeLib(lib.get(), path.c_str(), FolderOf(path).c_str());
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT DllUnregisterServer() {
  try {
    TypeLibPtr lib;
    std::string path;
    TLIBATTR attr{};
    if (!Succeeded(LoadOwnTypeLib(lib, path)) || !Succeeded(GetTypeLibAttr(lib.get(), &attr))) return S_OK;
    // Looked up by name, as in the run time's own library file.
    void* runtime = ::dlopen(OleAutLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!runtime) return S_OK;
    if (auto* unregister = reinterpret_cast<decltype(&UnRegisterTypeLib)>(::dlsym(runtime, "UnRegisterTypeLib")))
      unregister(&attr.guid, attr.wMajorVerNum, attr.wMinorVerNum, attr.lcid, attr.syskind);
    ::dlclose(runtime);
  } catch (...) {
  }
  return S_OK;
}

uint8_t ConfigurePortXX(intptr_t Port) {
  ComDcb dcb;
  if (!GetCommState(Port, dcb)) return PortReadFailed;
  dcb.BaudRate = 9600;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = 1;
  dcb.fParity = 0;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = 0;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  dcb.fNull = 0;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fAbortOnError = 1;
  return SetCommState(Port, dcb) ? PortConfigured : PortWriteFailed;
}

int32_t tstt(int32_t A, int32_t B) {
  const auto product = static_cast<int32_t>(static_cast<uint32_t>(A) * static_cast<uint32_t>(B));
  return product / 2;
}

}  // extern "C"
