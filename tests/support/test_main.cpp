// The one main() of every test executable.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("MORVANTA_SOURCE_DIR", MORVANTA_TEST_SOURCE_DIR, 0);
    setenv("MORVANTA_BINARY_DIR", MORVANTA_TEST_BINARY_DIR, 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
