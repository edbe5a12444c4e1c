// Training sets: the ".shp" file, sorting, duplicates, reinforcement, grid conversion.
#include "platform/ui/message_box.h"
#include "recognition/nets/net_files.h"
#include "recognition/nets/neural_net.h"
#include "recognition/training/state.h"
#include "recognition/training/training_set.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

using morvanta::test::ReadFileBytes;
using morvanta::test::TempDir;
using morvanta::test::WriteFileBytes;
using ::testing::HasSubstr;

class TrainingSetTest : public morvanta::test::CleanStateTest {};

TrainingShape Shape(uint8_t c, int seed) {
    TrainingShape s;
    s.Char = c;
    for (int n = 1; n <= GridCells; ++n) s.Cells[n] = ((n * 7 + seed * 13) % 5 == 0) ? 1 : 0;
    return s;
}

std::vector<uint8_t> Header(int w, int h) {
    std::vector<uint8_t> b;
    for (int v : {w, h})
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return b;
}

std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& box : platform::ui::MessageBoxLog()) out.push_back(box.caption + ": " + box.text);
    return out;
}

TEST_F(TrainingSetTest, SaveOrdersByCodeStablyAndDropsUnsavableShapes) {
    TempDir dir;
    auto& set = CurrentTrainingSet();
    AppendTrainingShape(set, Shape('b', 1));
    AppendTrainingShape(set, Shape('a', 2));
    AppendTrainingShape(set, Shape('?', 3));
    AppendTrainingShape(set, Shape('b', 4));
    AppendTrainingShape(set, Shape(0, 5));
    AppendTrainingShape(set, Shape('a', 6));
    ASSERT_EQ(SaveTrainingSet(set, dir / "s.shp", false, 1, set.Count), 0);
    const auto bytes = ReadFileBytes(dir / "s.shp");
    ASSERT_EQ(bytes.size(), 8u + 4 * 193);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), Header(12, 16));

    auto back = std::make_unique<TrainingSetRecords>();
    EXPECT_EQ(LoadTrainingSet(*back, dir / "s.shp", 0), 4);
    const int order[] = {2, 6, 1, 4}; // a a b b, table order within a code
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back->Shapes[i + 1].Char, set.Shapes[order[i]].Char);
        EXPECT_TRUE(back->Shapes[i + 1].SameCells(set.Shapes[order[i]])) << i;
    }
    // The same set written again gives the same bytes.
    ASSERT_EQ(SaveTrainingSet(*back, dir / "t.shp", false, 1, back->Count), 0);
    EXPECT_EQ(ReadFileBytes(dir / "t.shp"), bytes);
}

TEST_F(TrainingSetTest, MergeAppendsAndSortRemovesExactDuplicatesKeepingTheFirst) {
    TempDir dir;
    auto& set = CurrentTrainingSet();
    AppendTrainingShape(set, Shape('x', 1));
    AppendTrainingShape(set, Shape('y', 2));
    AppendTrainingShape(set, Shape('x', 3));
    ASSERT_EQ(SaveTrainingSet(set, dir / "m.shp", false, 1, 3), 0);
    set.Count = 0;
    EXPECT_EQ(LoadTrainingSet(set, dir / "m.shp", 0), 3);
    EXPECT_EQ(LoadTrainingSet(set, dir / "m.shp", set.Count), 6);
    set.Shapes[4].Tries = 40; // counters travel with their shapes
    SortTrainingShapes(set, true);
    ASSERT_EQ(set.Count, 3);
    EXPECT_EQ(set.Shapes[1].Char, 'x');
    EXPECT_EQ(set.Shapes[2].Char, 'x');
    EXPECT_EQ(set.Shapes[3].Char, 'y');
    EXPECT_EQ(set.Shapes[1].Tries, 0);
    EXPECT_TRUE(set.Shapes[2].SameCells(Shape('x', 3)));
}

TEST_F(TrainingSetTest, EmptyGridsAreNoShapes) {
    TempDir dir;
    auto bytes = Header(12, 16);
    for (int s = 0; s < 3; ++s) {
        bytes.push_back('A');
        bytes.insert(bytes.end(), 192, 0);
    }
    WriteFileBytes(dir / "e.shp", bytes);
    auto set = std::make_unique<TrainingSetRecords>();
    EXPECT_EQ(LoadTrainingSet(*set, dir / "e.shp", 0), 0);
}

TEST_F(TrainingSetTest, DamagedFilesAreRefusedWholeAndTheSetStays) {
    TempDir dir;
    auto good = Header(12, 16);
    good.push_back('Q');
    for (int n = 0; n < 192; ++n) good.push_back(n % 3 == 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto big = Header(16, 16);
    big.push_back('Q');
    big.insert(big.end(), 256, 1);
    auto cellTwo = good;
    cellTwo[9 + 5] = 2;
    const Case cases[] = {
        {"grid beyond a record", big},
        {"negative width", Header(-12, 16)},
        {"zero height", Header(12, 0)},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 6)},
        {"cell byte 2", cellTwo},
    };
    for (const Case& c : cases) {
        auto& set = CurrentTrainingSet();
        set.Count = 0;
        AppendTrainingShape(set, Shape('k', 1));
        AppendTrainingShape(set, Shape('l', 2));
        WriteFileBytes(dir / "bad.shp", c.bytes);
        platform::ui::ClearMessageBoxLog();
        EXPECT_EQ(LoadTrainingSet(set, dir / "bad.shp", 0), 2) << c.name;
        EXPECT_EQ(set.Count, 2) << c.name;
        EXPECT_TRUE(set.Shapes[1].SameCells(Shape('k', 1))) << c.name;
        EXPECT_THAT(Boxes(), ::testing::ElementsAre(HasSubstr("is damaged"))) << c.name;
    }
    platform::ui::ClearMessageBoxLog();
    EXPECT_EQ(LoadTrainingSet(CurrentTrainingSet(), dir / "missing.shp", 0), 2);
    EXPECT_THAT(Boxes(), ::testing::ElementsAre("Training Set File Error: " + (dir / "missing.shp") +
                                                "\nhas not been opened"));
}

TEST_F(TrainingSetTest, LoadingPastTheCapacityKeepsWhatFits) {
    TempDir dir;
    auto bytes = Header(12, 16);
    for (int s = 0; s < iNumEntries + 3; ++s) {
        bytes.push_back('Z');
        for (int n = 0; n < 192; ++n) bytes.push_back(n == s % 192);
    }
    WriteFileBytes(dir / "full.shp", bytes);
    auto set = std::make_unique<TrainingSetRecords>();
    EXPECT_EQ(LoadTrainingSet(*set, dir / "full.shp", 0), iNumEntries);
    EXPECT_THAT(Boxes(), ::testing::ElementsAre("Net File Error: Too many iNumEntries"));
    EXPECT_EQ(AppendTrainingShape(*set, Shape('a', 1)), 0);
    ReinforceWeakShapes(*set);
    EXPECT_EQ(set->Count, iNumEntries);
}

TEST_F(TrainingSetTest, ReinforcementCopiesWeakShapesFiveTimes) {
    auto set = std::make_unique<TrainingSetRecords>();
    AppendTrainingShape(*set, Shape('a', 1));
    AppendTrainingShape(*set, Shape('b', 2));
    AppendTrainingShape(*set, Shape('c', 3));
    set->Shapes[1].Tries = 100;
    set->Shapes[1].Correct = 50; // strong
    set->Shapes[2].Tries = 100;
    set->Shapes[2].Correct = 9; // weak
    // shape 3 never tried: weak
    ReinforceWeakShapes(*set);
    ASSERT_EQ(set->Count, 13);
    for (int i = 4; i <= 8; ++i) EXPECT_EQ(set->Shapes[i].Char, 'b');
    for (int i = 9; i <= 13; ++i) EXPECT_EQ(set->Shapes[i].Char, 'c');
    EXPECT_EQ(set->Shapes[4].Correct, 9);
}

TEST_F(TrainingSetTest, RecognisedGridsBecomeRowMajorCellsAndUntrainableCharactersAreRefused) {
    uint8_t grid[192] = {};
    grid[3 * 16 + 5] = 1; // column 3, row 5
    ASSERT_EQ(AddGridToTrainingSet(grid, 'R'), 1);
    const TrainingShape& s = CurrentTrainingSet().Shapes[1];
    EXPECT_EQ(s.Cells[1 + 5 * 12 + 3], 1);
    EXPECT_EQ(s.InkCells(), 1);
    // Every cell comes from the grid byte of its column and row: the one inked byte, no other.
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 12; ++c) EXPECT_EQ(s.Cells[1 + r * 12 + c] != 0, grid[c * 16 + r] != 0) << c << "," << r;
    for (uint8_t c : {'?', ' ', '"', '\'', ',', '.', ':', ';', '\0'}) EXPECT_EQ(AddGridToTrainingSet(grid, c), -1) << int(c);
    EXPECT_EQ(CurrentTrainingSet().Count, 1);
}

TEST_F(TrainingSetTest, AskedSaveOverAnExistingFileKeepsItOnNo) {
    TempDir dir;
    auto& set = CurrentTrainingSet();
    AppendTrainingShape(set, Shape('a', 1));
    WriteFileBytes(dir / "old.shp", {1, 2, 3});
    platform::ui::QueueMessageBoxAnswer(platform::ui::IDNO);
    EXPECT_EQ(SaveTrainingSet(set, dir / "old.shp", true, 1, 1), -1);
    EXPECT_EQ(ReadFileBytes(dir / "old.shp"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_THAT(Boxes(), ::testing::ElementsAre(HasSubstr("Shapes File Existing Data")));
}

// The shipped set is made by tools/make_ocr_data.sh: it may hold no character a set refuses. A
// full stop trained from fonts is stretched to the grid's height and looks like the stem of an
// "I" or "l", which the shipped net then read as "."; context correction places full stops.
TEST_F(TrainingSetTest, TheShippedSetHoldsNoCharacterASetRefuses) {
    auto set = std::make_unique<TrainingSetRecords>();
    ASSERT_GT(LoadTrainingSet(*set, (morvanta::test::SourceDir() / "data" / "Init.shp").string(), 0), 1000);
    for (int i = 1; i <= set->Count; ++i)
        ASSERT_FALSE(IsUntrainableCharacter(set->Shapes[size_t(i)].Char))
            << "shape " << i << " is '" << char(set->Shapes[size_t(i)].Char) << "'";
}

// The plain stem, one full column of cells, is what most sans faces' I, l, i and 1 thin to, and the
// most common grid of a drawing's text: a net that reads it under the recognition limit turns
// every I, l, i and 1 of a sheet into "?" (nets of some training seeds do).
TrainingShape PlainStem() {
    TrainingShape stem;
    for (int r = 0; r < GridHeight; ++r) stem.Cells[size_t(1 + r * GridWidth + 5)] = 1;
    return stem;
}

TEST_F(TrainingSetTest, TheShippedNetReadsThePlainStemSurely) {
    auto net = std::make_unique<NeuralNet>();
    ASSERT_EQ(LoadNeuralNet((morvanta::test::SourceDir() / "data" / "Standard.net").string(), *net), 1);
    const TrainingShape stem = PlainStem();
    for (int n = 1; n <= GridCells; ++n) net->Input[size_t(n)] = stem.Cells[size_t(n)];
    RunNeuralNet(*net);
    double activation = 0.0;
    const int winner = NetWinner(*net, &activation);
    ASSERT_GT(winner, 0);
    EXPECT_THAT(std::string("Il1"), HasSubstr(std::string(1, char(net->OutputChars[size_t(winner)]))));
    EXPECT_GT(activation, 0.5);
}

// Thinned, the stems of I, l and 1 can come out as the same cells: a net trained on one grid under
// several names answers none of them surely (a "?" in the text). The shipped set names each grid
// once.
TEST_F(TrainingSetTest, TheShippedSetNamesEachGridOnce) {
    auto set = std::make_unique<TrainingSetRecords>();
    ASSERT_GT(LoadTrainingSet(*set, (morvanta::test::SourceDir() / "data" / "Init.shp").string(), 0), 1000);
    std::map<std::string, uint8_t> names;
    for (int i = 1; i <= set->Count; ++i) {
        const TrainingShape& s = set->Shapes[size_t(i)];
        const auto [at, added] = names.emplace(std::string(s.Cells.begin(), s.Cells.end()), s.Char);
        ASSERT_TRUE(added || at->second == s.Char)
            << "shape " << i << " '" << char(s.Char) << "' has the cells of a '" << char(at->second) << "'";
    }
}

} // namespace
