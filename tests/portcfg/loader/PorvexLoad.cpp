// Loads the Porvex library file named on the command line, as a caller of it does, and
// calls one export. Exit 0 and "7" on standard output when that worked; 1 and the loader's
// message on standard error when the file could not be loaded.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "%s\n", ::dlerror());
    return 1;
  }
  using Tstt = int32_t (*)(int32_t, int32_t);
  const auto tstt = reinterpret_cast<Tstt>(::dlsym(library, "tstt"));
  if (!tstt) return 1;
  std::printf("%d\n", tstt(3, 5));
  ::dlclose(library);
  return 0;
}
