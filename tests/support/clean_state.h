// A clean start for every test: all global records of every floor back to their start values.
#pragma once

#include <gtest/gtest.h>

// Calls each floor's Reset...State(), the lowest floor last, so that a test never sees another's
// records, open files or queued answers.
void ResetAllState();

// Every floor's records without the platform's windows, menus and queued answers: for a test that
// runs several cases against the one window it made.
void ResetAllRecords();

namespace morvanta::test {

// The base of every fixture that touches global records: clean before the test and after it, so a
// failing test leaves nothing behind for the next one either.
class CleanStateTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetAllState(); }
    void TearDown() override { ResetAllState(); }
};

} // namespace morvanta::test
