// The LOADNEURALNET keyword: a sound net file becomes the user net of the next recognition, alone;
// a missing or damaged one fails the line with the net reader's message and the nets in use stay.
#include "automation_fixture.h"

#include "recognition/nets/net_files.h"
#include "recognition/nets/neural_net.h"
#include "recognition/nets/state.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Adds to the common automation fixture a writer of small sound net files. They are made by the
// program's own SaveNeuralNet, so the tests need no net file from outside, and the damaged files
// below are derived from them.
class LoadNeuralNetKeyword : public AutomationTest {
  protected:
    std::string WriteNet(const std::string& name) {
        auto net = std::make_unique<NeuralNet>();
        CreateNeuralNetSeeded(*net, 192, 8, 3, 5);
        // The characters are set from entry 1 on; entry 0 stays as the creation left it.
        net->OutputChars[1] = 'A';
        net->OutputChars[2] = 'B';
        net->OutputChars[3] = 'C';
        const std::string path = work_ / name;
        // SaveNeuralNet returns 1 on success. This is an EXPECT because an ASSERT cannot stand in
        // a function that returns a value.
        EXPECT_EQ(SaveNeuralNet(path, *net), 1);
        return path;
    }
};

TEST_F(LoadNeuralNetKeyword, ASoundNetBecomesTheUserNetAlone) {
    const std::string path = WriteNet("mine.net");
    // Both marks start at 1 so that the zeros checked below can only come from the keyword.
    Nets.UserNetLoaded = 1;
    ScriptSettings.OcrUserNetLoaded = 1;
    EXPECT_EQ(Run("LOADNEURALNET\n" + path + "\n"), 0);
    EXPECT_EQ(ApplicationDefaults.UserNetFile, path);
    EXPECT_EQ(ApplicationDefaults.OcrStandardSetOn, 0);
    EXPECT_EQ(ApplicationDefaults.OcrUserSetOn, 1);
    // Read again at the next recognition, from the new file.
    EXPECT_EQ(Nets.UserNetLoaded, 0);
    EXPECT_EQ(ScriptSettings.OcrUserNetLoaded, 0);
}

TEST_F(LoadNeuralNetKeyword, AMissingOrDamagedNetFailsTheLineAndTheNetsStay) {
    const std::string sound = WriteNet("sound.net");
    std::vector<unsigned char> bytes = morvanta::test::ReadFileBytes(sound);
    const std::string cut = work_ / "cut.net";
    // One byte missing at the end is enough to be refused, and so is one byte too many in the next
    // file: the length must fit exactly.
    morvanta::test::WriteFileText(cut, std::string(bytes.begin(), bytes.end() - 1));
    const std::string longer = work_ / "longer.net";
    morvanta::test::WriteFileText(longer, std::string(bytes.begin(), bytes.end()) + "x");
    struct Case {
        std::string path;
        std::string message;
    };
    // The message starts with the path as given and a line break; an absent file is told apart
    // from a damaged one.
    const Case cases[] = {
        {work_ / "absent.net", work_ / "absent.net" + "\nhas not been opened"},
        {cut, cut + "\nis damaged and has not been loaded"},
        {longer, longer + "\nis damaged and has not been loaded"},
    };
    for (const Case& c : cases) {
        // The checks below expect the starting values in each case, and front() must be the
        // message of this run, so the records and the message log are cleared before it.
        ResetCaseRecords();
        Nets.UserNetLoaded = 1;
        platform::ui::ClearMessageBoxLog();
        // The run goes on after the failed line.
        EXPECT_EQ(Run("LOADNEURALNET\n" + c.path + "\nEXIT\n"), CommandFileFailed) << c.path;
        // The flag can only be set by the EXIT line, which proves that the run got past the failed
        // keyword.
        EXPECT_EQ(ScriptFlags.ScriptExitRequested, 1) << c.path;
        EXPECT_EQ(ApplicationDefaults.UserNetFile, "User.net") << c.path;
        EXPECT_EQ(ApplicationDefaults.OcrStandardSetOn, 1) << c.path;
        EXPECT_EQ(ApplicationDefaults.OcrUserSetOn, 0) << c.path;
        // Still 1: a failed load must not cause the user net to be read again.
        EXPECT_EQ(Nets.UserNetLoaded, 1) << c.path;
        // An ASSERT, because front() of an empty log would be undefined.
        ASSERT_FALSE(platform::ui::MessageBoxLog().empty()) << c.path;
        EXPECT_EQ(platform::ui::MessageBoxLog().front().caption, "Net File Error") << c.path;
        EXPECT_EQ(platform::ui::MessageBoxLog().front().text, c.message) << c.path;
    }
}

} // namespace
