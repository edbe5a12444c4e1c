// SANE's "test" backend for the scanning tests, enabled through a private configuration folder.
#pragma once

#include "tests/support/test_support.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace morvanta::test {

// SANE reads its configuration path once, at its first start in a process, and keeps it, so the
// folder is made once for the whole test program and outlives every test; each test still makes
// its own folder for anything it writes.
inline const std::filesystem::path& SaneTestConfigDir() {
    static TempDir dir;
    static const bool written = [] {
        std::ofstream(dir.Path() / "dll.conf") << "test\n";
        std::ofstream(dir.Path() / "test.conf") << "number_of_devices 2\n";
        setenv("SANE_CONFIG_DIR", dir.Path().c_str(), 1);
        return true;
    }();
    (void)written;
    return dir.Path();
}

// Once SANE has loaded the test backend, keeps it loaded for the program's life: the backend's
// reader thread, stopped by a cancel, leaves its buffer behind, and the leak checker can only
// name (and pass over) the backend while its library is still mapped.
inline void KeepSaneTestBackendLoaded() {
    static void* handle = nullptr;
    if (!handle) handle = dlopen("libsane-test.so.1", RTLD_LAZY | RTLD_NOLOAD);
}

} // namespace morvanta::test
