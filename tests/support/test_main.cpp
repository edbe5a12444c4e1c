// The one main() of every test executable.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("MORVANTA_SOURCE_DIR", MORVANTA_TEST_SOURCE_DIR, 0);
    setenv("MORVANTA_BINARY_DIR", MORVANTA_TEST_BINARY_DIR, 0);
    // The data files the build stages beside its program, as an installed program has them.
    setenv("MORVANTA_DATA_DIR", MORVANTA_TEST_DATA_DIR, 0);
    // A program a test starts runs unattended unless the test gives it a display of its own: the
    // tester's desktop must not get windows, and a window would wait for a user who is not there.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
