// The ten-step progress of the status bar as a terminal line on standard error, and the status
// changes that start a new event for the repeat check of problem lines.
#include "platform/system/standard_error.h"
#include "services/services.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using platform::system::StandardErrorCapture;

namespace {

class ProgressLine : public morvanta::test::CleanStateTest {};
class ProblemEvents : public morvanta::test::CleanStateTest {};

class ProgressLineTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        SetProgressOnStandardError(true); // as on a terminal
    }
    void TearDown() override {
        SetProgressOnStandardError(false);
        CleanStateTest::TearDown();
    }
    static void Steps(int count) {
        for (int i = 0; i < count; ++i)
            ShowProgressStep(1);
    }
    static std::string Line(const std::string& message, int steps) {
        return "\r" + FormatProgressLine(message, steps);
    }
    StandardErrorCapture err;
};

} // namespace

TEST_F(ProgressLine, FormatShowsTheMessageAndTheTenSteps) {
    struct Case {
        const char* message;
        int steps;
        const char* line;
    } cases[] = {
        {"Reading Raster File ..", 0, "morvanta: Reading Raster File .. [----------]"},
        {"Reading Raster File ..", 4, "morvanta: Reading Raster File .. [####------]"},
        {"Tracking Paths ..", 10, "morvanta: Tracking Paths .. [##########]"},
        {"Tracking Paths ..", 12, "morvanta: Tracking Paths .. [##########]"},
        {"Tracking Paths ..", -1, "morvanta: Tracking Paths .. [----------]"},
        {"", 3, "morvanta: [###-------]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatProgressLine(c.message, c.steps), c.line) << c.message << " " << c.steps;
}

TEST_F(ProgressLine, NothingIsWrittenWhenStandardErrorIsNoTerminal) {
    SetProgressOnStandardError(false);
    StandardErrorCapture err;
    ShowProgressStep(0);
    ShowStatusMessage("Reading Raster File ..");
    for (int i = 0; i < 10; ++i)
        ShowProgressStep(1);
    ShowProgressStep(2);
    ShowProgressStep(0);
    EXPECT_EQ(err.Text(), "");
    EXPECT_EQ(Status.ProgressSteps, 0); // the status bar itself is unchanged
}

TEST_F(ProgressLineTest, SuccessiveWorkRewritesTheOneLine) {
    // A read: the bar is emptied, named, stepped to the end and emptied again.
    ShowProgressStep(0);
    ShowStatusMessage("Reading Raster File ..");
    Steps(3);
    ShowProgressStep(0);
    // The next work names itself first and takes over the line, blanking the longer text.
    ShowStatusMessage("Tracking Paths ..");
    ShowProgressStep(0);
    Steps(2);
    ShowProgressStep(2);
    ShowProgressStep(0);
    platform::system::EndTransientLine(); // what the end of the process does
    EXPECT_EQ(err.Text(), Line("Reading Raster File ..", 1) + Line("Reading Raster File ..", 2) +
                              Line("Reading Raster File ..", 3) + Line("Tracking Paths ..", 1) +
                              std::string(5, ' ') + Line("Tracking Paths ..", 2) + Line("Tracking Paths ..", 10) +
                              "\n");
}

TEST_F(ProgressLineTest, APassRepeatedManyTimesStaysOnOneLine) {
    // How the node connection runs: the same stage named afresh for every pass, its bar emptied
    // and run to the end each time.
    for (int pass = 0; pass < 50; ++pass) {
        ShowStatusMessage(pass % 2 ? "Connect Thro Nodes - Horiz Plane" : "Connect Thro Nodes - Vert Plane");
        ShowProgressStep(0);
        ShowProgressStep(2);
        ShowProgressStep(0);
    }
    // Work that ends naming itself without steps leaves the last bar standing, not an empty one.
    ShowStatusMessage("Completed");
    platform::system::EndTransientLine();
    const std::string& text = err.Text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    const std::string last = Line("Connect Thro Nodes - Horiz Plane", 10) + "\n";
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST_F(ProgressLineTest, ABarEmptiedAndRefilledToRedrawItNeverRunsBackwards) {
    ShowStatusMessage("Tracking Paths ..");
    ShowProgressStep(0);
    Steps(2);
    // Redraws: empty, then as many steps as the work has reached.
    ShowProgressStep(0);
    Steps(2);
    ShowProgressStep(0);
    Steps(3);
    platform::system::EndTransientLine();
    EXPECT_EQ(err.Text(), Line("Tracking Paths ..", 1) + Line("Tracking Paths ..", 2) +
                              Line("Tracking Paths ..", 3) + "\n");
}

TEST_F(ProgressLineTest, StagesNamedWhileTheBarRunsShareTheLine) {
    ShowStatusMessage("Optimize Deviations - Vert Plane");
    Steps(1);
    ShowStatusMessage("Removing Loose Ends");
    ShowProgressStep(2);
    platform::system::EndTransientLine();
    EXPECT_EQ(err.Text(), Line("Optimize Deviations - Vert Plane", 1) + Line("Removing Loose Ends", 1) +
                              std::string(13, ' ') + Line("Removing Loose Ends", 10) + "\n");
}

TEST_F(ProgressLineTest, WorkThatStartsItsBarBeforeNamingItselfTakesTheLineWhenNamed) {
    ShowStatusMessage("Tracking Paths ..");
    ShowProgressStep(2);
    ShowProgressStep(0);
    Steps(1); // the next work's first step, still under the old name: no redraw backwards
    ShowStatusMessage("Optimize Vectors - 90 degree");
    Steps(1);
    platform::system::EndTransientLine();
    EXPECT_EQ(err.Text(), Line("Tracking Paths ..", 10) + Line("Optimize Vectors - 90 degree", 1) +
                              Line("Optimize Vectors - 90 degree", 2) + "\n");
}

TEST_F(ProgressLineTest, AProblemEndsTheLineAndTheWorkGoesOnOnANewOne) {
    ShowStatusMessage("Reading Raster File ..");
    Steps(1);
    platform::system::WriteProblemLine("TIFFLIB Warning: unknown tag");
    Steps(1);
    platform::system::EndTransientLine();
    EXPECT_EQ(err.Text(), Line("Reading Raster File ..", 1) + "\nmorvanta: TIFFLIB Warning: unknown tag\n" +
                              Line("Reading Raster File ..", 2) + "\n");
}

TEST_F(ProblemEvents, ANewStatusOrAnEmptiedBarStartsANewEvent) {
    StandardErrorCapture err;
    platform::system::WriteProblemLine("TIFFReadDirectory Error: Failed to read directory at offset 8");
    platform::system::WriteProblemLine("TIFFReadDirectory Error: Failed to read directory at offset 8");
    ShowProgressStep(0); // the next load begins
    platform::system::WriteProblemLine("TIFFReadDirectory Error: Failed to read directory at offset 8");
    ShowStatusMessage("Reading Raster File ..");
    platform::system::WriteProblemLine("TIFFReadDirectory Error: Failed to read directory at offset 8");
    ShowProgressStep(1); // a step is no new event
    platform::system::WriteProblemLine("TIFFReadDirectory Error: Failed to read directory at offset 8");
    const std::string line = "morvanta: TIFFReadDirectory Error: Failed to read directory at offset 8\n";
    EXPECT_EQ(err.Text(), line + line + line);
}
