#pragma once
// The built Porvex library, loaded the way its callers load it: by file name, with the
// exports bound by name.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "portcfg/Porvex.h"

class PorvexLibrary {
 public:
  // File: a copy of the library, or the built one.
  explicit PorvexLibrary(const std::string& File = PORVEX_FILE)
      : handle_(::dlopen(File.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) {
      ADD_FAILURE() << "dlopen " << File << ": " << ::dlerror();
      return;
    }
    Bind(CanUnloadNow, "DllCanUnloadNow");
    Bind(GetClassObject, "DllGetClassObject");
    Bind(RegisterServer, "DllRegisterServer");
    Bind(UnregisterServer, "DllUnregisterServer");
    Bind(ConfigurePort, "ConfigurePortXX");
    Bind(Tstt, "tstt");
  }
  ~PorvexLibrary() {
    if (handle_) ::dlclose(handle_);
  }
  PorvexLibrary(const PorvexLibrary&) = delete;
  PorvexLibrary& operator=(const PorvexLibrary&) = delete;

  bool Ready() const {
    return CanUnloadNow && GetClassObject && RegisterServer && UnregisterServer && ConfigurePort && Tstt;
  }

  decltype(&DllCanUnloadNow) CanUnloadNow = nullptr;
  decltype(&DllGetClassObject) GetClassObject = nullptr;
  decltype(&DllRegisterServer) RegisterServer = nullptr;
  decltype(&DllUnregisterServer) UnregisterServer = nullptr;
  decltype(&ConfigurePortXX) ConfigurePort = nullptr;
  decltype(&tstt) Tstt = nullptr;

 private:
  template <class Fn>
  void Bind(Fn& Out, const char* Name) {
    Out = reinterpret_cast<Fn>(::dlsym(handle_, Name));
    if (!Out) ADD_FAILURE() << "no export " << Name;
  }

  void* handle_;
};
