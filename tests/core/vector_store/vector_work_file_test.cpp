// The work file's record layout, appends from the drawing state, and failed writes.
#include "reference/read_one_by_one.h"
#include "vector_store_test_support.h"

#include "core/colour/aci_colour_table.h"

#include <cmath>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Hand-written little-endian bytes of a value, independent of the encoder.
void Put(Bytes& b, size_t offset, std::initializer_list<uint8_t> bytes) {
    size_t i = offset;
    for (uint8_t v : bytes)
        b[i++] = v;
}

TEST(VectorRecordLayout, GoldenRecordHasEachFieldAtItsOffset) {
    VectorRecord r;
    r.mark = -1;
    r.reserved = 1;
    r.type = -3;
    r.x1 = 1.5;
    r.y1 = -2.0;
    r.x2 = 256.0;
    r.y2 = 0.25;
    r.z1 = 1.0;
    r.z2 = 2.0;
    r.part = 2;
    r.red = -1;
    r.green = 0x1234;
    r.blue = 255;
    r.colorIndex = 7;
    r.width = 3.0;
    r.dashCount = 2;
    r.dashValues = {10, 0x01020304, 0, 0, 0, 0, 0, 0};
    r.lineTypeIndex = 5;
    r.endCap = 0x200;
    r.join = 0x1000;
    r.groupId = 0x7FFFFFFF;
    r.groupStart = 1;
    r.windingFill = 1;
    r.polyPieces = 3;
    r.arrowSize = 0.5;

    Bytes expected(152, 0);
    Put(expected, 0, {0xFF, 0xFF});
    Put(expected, 2, {0x01, 0x00});
    Put(expected, 4, {0xFD, 0xFF});
    Put(expected, 8, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F});  // 1.5
    Put(expected, 16, {0, 0, 0, 0, 0, 0, 0x00, 0xC0}); // -2.0
    Put(expected, 24, {0, 0, 0, 0, 0, 0, 0x70, 0x40}); // 256.0
    Put(expected, 32, {0, 0, 0, 0, 0, 0, 0xD0, 0x3F}); // 0.25
    Put(expected, 40, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}); // 1.0
    Put(expected, 48, {0, 0, 0, 0, 0, 0, 0x00, 0x40}); // 2.0
    Put(expected, 56, {0x02, 0x00});
    Put(expected, 58, {0xFF, 0xFF});
    Put(expected, 60, {0x34, 0x12});
    Put(expected, 62, {0xFF, 0x00});
    Put(expected, 64, {0x07, 0x00});
    Put(expected, 72, {0, 0, 0, 0, 0, 0, 0x08, 0x40}); // 3.0
    Put(expected, 80, {0x02, 0, 0, 0});
    Put(expected, 84, {0x0A, 0, 0, 0});
    Put(expected, 88, {0x04, 0x03, 0x02, 0x01});
    Put(expected, 116, {0x05, 0, 0, 0});
    Put(expected, 120, {0x00, 0x02, 0, 0});
    Put(expected, 124, {0x00, 0x10, 0, 0});
    Put(expected, 128, {0xFF, 0xFF, 0xFF, 0x7F});
    Put(expected, 132, {0x01, 0x00});
    Put(expected, 134, {0x01, 0x00});
    Put(expected, 136, {0x03, 0x00});
    Put(expected, 144, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}); // 0.5

    const VectorRecordBytes encoded = EncodeVectorRecord(r);
    EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), expected);
    EXPECT_EQ(DecodeVectorRecord(expected.data()), r);
}

using VectorWorkFileTest = VectorStoreFixture;

TEST_F(VectorWorkFileTest, RecordNLiesAtByte152TimesNAfterReset) {
    Append(kVectorLine, 1, 2, 3, 4);
    Append(kVectorPoint, 5, 6, 5, 6);
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    EXPECT_EQ(VectorStore.VectorRecordCount, 0);
    EXPECT_EQ(std::filesystem::file_size(VectorWorkFilePath()), 0u);
    Append(kVectorLine, 1, 2, 3, 4);
    Append(kVectorCircle, 10, 10, 20, 20);
    EXPECT_EQ(VectorStore.VectorRecordCount, 2);
    const auto bytes = morvanta::test::ReadFileBytes(VectorWorkFilePath());
    ASSERT_EQ(bytes.size(), 304u);
    EXPECT_EQ(bytes[152 + 4], kVectorCircle);
    EXPECT_EQ(Record(0).x2, 3.0);
    EXPECT_EQ(Record(1).type, kVectorCircle);
    EXPECT_EQ(ReadVectorRecord(2), -1);
}

// Records read one after another come from the stream's buffer; every change of the file between
// two reads must still be seen by the next one.
TEST_F(VectorWorkFileTest, ReadsInARowSeeEveryChangeMadeBetweenThem) {
    for (int i = 0; i < 40; ++i)
        Append(kVectorLine, i, 0, i, 1);
    auto readInARow = [](int64_t first, int64_t count) {
        std::vector<double> xs;
        SeekVectorWorkFile(first * 152);
        for (int64_t i = 0; i < count && ReadNextVectorRecord() == 0; ++i)
            xs.push_back(VectorStore.VectorRecordBuffer.x1);
        return xs;
    };
    ASSERT_EQ(readInARow(0, 40).size(), 40u);
    EXPECT_EQ(readInARow(10, 3), (std::vector<double>{10, 11, 12}));

    // An overwrite of the record the next read takes.
    (void)readInARow(0, 5);
    VectorRecord changed = Record(5);
    changed.x1 = 500;
    ASSERT_EQ(WriteVectorRecord(5, changed), 0);
    SeekVectorWorkFile(5 * 152);
    ASSERT_EQ(ReadNextVectorRecord(), 0);
    EXPECT_EQ(VectorStore.VectorRecordBuffer.x1, 500);

    // An append run written through the stream's buffer, read before the run ends.
    (void)readInARow(30, 10);
    BeginVectorAppendRun();
    Append(kVectorLine, 40, 0, 40, 1);
    EXPECT_EQ(readInARow(39, 2), (std::vector<double>{39, 40}));
    ASSERT_TRUE(FinishVectorAppendRun());

    // The file cut back from outside, as the undo of a run does, then a new record in the freed place.
    (void)readInARow(0, 20);
    std::FILE* f = VectorStore.WorkFile.get();
    std::fflush(f);
    ASSERT_EQ(ftruncate(fileno(f), 20 * 152), 0);
    VectorStore.VectorRecordCount = 20;
    FlushVectorWorkFile();
    SeekVectorWorkFileEnd();
    Append(kVectorLine, 900, 0, 900, 1);
    EXPECT_EQ(readInARow(19, 3), (std::vector<double>{19, 900}));
}

TEST_F(VectorWorkFileTest, GridSnapMovesPointsByTypeAndKeepsBezierControls) {
    VectorizationSettings.AlignToCurrentGrid = 1;
    ApplicationDefaults.GridSnapSpacing = 0.5;
    VectorDrawingState.GridSnapOn = 1;
    Append(kVectorLine, 1.2, 1.3, 2.76, 3.24);
    const VectorRecord line = Record(0);
    EXPECT_EQ(line.x1, 1.0);
    EXPECT_EQ(line.y1, 1.5);
    EXPECT_EQ(line.x2, 3.0);
    EXPECT_EQ(line.y2, 3.0);

    Append(kVectorBezier, 0.1, 0.1, 1.3, 1.3, 1);
    Append(kVectorBezier, 2.2, 2.2, 3.1, 3.1, 2);
    EXPECT_EQ(Record(1).x1, 0.0);
    EXPECT_EQ(Record(1).x2, 1.3);
    EXPECT_EQ(Record(2).x1, 2.2);
    EXPECT_EQ(Record(2).x2, 3.0);

    Append(kVectorCircle, 1.2, 1.2, 3.3, 3.3);
    EXPECT_EQ(Record(3).x1, 1.2);

    VectorizationSettings.AlignToCurrentGrid = 0;
    Append(kVectorLine, 1.2, 1.3, 2.76, 3.24);
    EXPECT_EQ(Record(4).x1, 1.2);
    EXPECT_EQ(Record(4).y2, 3.24);
}

TEST_F(VectorWorkFileTest, SnappedFileArcGetsItsCircleRebuiltThroughTheSnappedEnds) {
    VectorizationSettings.AlignToCurrentGrid = 1;
    ApplicationDefaults.GridSnapSpacing = 1.0;
    VectorDrawingState.GridSnapOn = 1;
    VectorDrawingState.VectorFileLoading = 1;
    // A quarter arc of radius 10 about (100, 100) whose ends lie a little off the grid.
    Append(kVectorArc, 100.2, 100.2, 10, 0, 1);
    Append(kVectorArc, 100.1, 110.3, 110.4, 99.8, 2);
    const VectorRecord first = Record(0);
    const VectorRecord second = Record(1);
    EXPECT_EQ(second.x1 + second.y1 + second.x2 + second.y2, 100 + 110 + 110 + 100);
    // The rebuilt circle passes through both snapped ends.
    EXPECT_NEAR(std::hypot(100 - first.x1, 110 - first.y1), first.x2, 1e-9);
    EXPECT_NEAR(std::hypot(110 - first.x1, 100 - first.y1), first.x2, 1e-9);
    EXPECT_NEAR(first.x2, 10.0, 1.0);
    EXPECT_EQ(VectorStore.VectorRecordCount, 2);
    EXPECT_EQ(TellVectorWorkFile(), 304);
}

TEST_F(VectorWorkFileTest, GroupsWidthsAndDashesComeFromTheDrawingState) {
    VectorDrawingState.VectorArrowSize = 6.0;
    VectorDrawingState.VectorPenWidth = 4.0;
    VectorDrawingState.VectorDashPattern = {2, {7, 3, 99, 99, 99, 99, 99, 99}};
    for (int i = 0; i < 3; ++i)
        Append(kVectorArrowLine1, 0, 0, 10, i);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Record(i).groupId, i + 1);
        EXPECT_EQ(Record(i).groupStart, 1);
        EXPECT_EQ(Record(i).arrowSize, 6.0);
    }
    VectorStore.VectorGroupId = 42;
    Append(kVectorHatchLine, 0, 0, 1, 1);
    Append(kVectorHatchLine, 0, 1, 1, 2);
    EXPECT_EQ(Record(3).groupId, 42);
    EXPECT_EQ(Record(4).groupId, 42);
    EXPECT_EQ(Record(4).groupStart, 0);

    Append(kVectorCircleSolid, 0, 0, 4, 4);
    EXPECT_EQ(Record(5).width, 0.0);
    Append(kVectorLine, 0, 0, 1, 1);
    const VectorRecord line = Record(6);
    EXPECT_EQ(line.width, 4.0);
    EXPECT_EQ(line.groupId, 0);
    EXPECT_EQ(line.dashCount, 2);
    EXPECT_EQ(line.dashValues, (std::array<int32_t, 8>{7, 3, 0, 0, 0, 0, 0, 0}));
}

TEST_F(VectorWorkFileTest, ColourRulesByActiveColorIndex) {
    struct Case {
        int32_t index;
        int cadColor0To7;
        int16_t red, green, blue, colorIndex;
        int32_t indexAfter;
    };
    const Case cases[] = {
        {-1, 0, 0, 0, 0, 0, -1},
        {-3, 0, 255, 255, 255, 0, -3},
        {999, 0, 0x11, 0x22, 0x33, 0, 999},
        {7, 1, AciColourTable[0][0], AciColourTable[0][1], AciColourTable[0][2], 0, 0},
        {3, 0, AciColourTable[3][0], AciColourTable[3][1], AciColourTable[3][2], 3, 3},
        // CAD's colour 7 is drawn black on the white paper and keeps its index (the table's white
        // vanished on paper).
        {7, 0, 0, 0, 0, 7, 7},
    };
    PixelAccess.ActiveColor24 = platform::gdi::Rgb(0x11, 0x22, 0x33);
    VectorDrawingState.VectorFileLoading = 1;
    int64_t n = 0;
    for (const Case& c : cases) {
        PixelAccess.ActiveColorIndex = c.index;
        VectorDrawingState.CadColor0To7 = c.cadColor0To7;
        Append(kVectorLine, 0, 0, 1, 1);
        const VectorRecord r = Record(n++);
        EXPECT_EQ(r.red, c.red) << c.index;
        EXPECT_EQ(r.green, c.green) << c.index;
        EXPECT_EQ(r.blue, c.blue) << c.index;
        EXPECT_EQ(r.colorIndex, c.colorIndex) << c.index;
        EXPECT_EQ(PixelAccess.ActiveColorIndex, c.indexAfter);
    }
    // On dark paper it is white.
    PixelAccess.PaperColor = platform::gdi::Rgb(0, 0, 30);
    PixelAccess.ActiveColorIndex = 7;
    VectorDrawingState.CadColor0To7 = 0;
    Append(kVectorLine, 0, 0, 1, 1);
    PixelAccess.PaperColor = platform::gdi::Rgb(255, 255, 255);
    const VectorRecord onDark = Record(n++);
    EXPECT_EQ(onDark.red, 255);
    EXPECT_EQ(onDark.blue, 255);
    EXPECT_EQ(onDark.colorIndex, 7);
    // An indexed raster is open and nothing is loading: no colour of its own.
    VectorDrawingState.VectorFileLoading = 0;
    Shell.RasterOpen = 1;
    WorkingRaster.BitMapInfo.bmiHeader.biBitCount = 8;
    PixelAccess.ActiveColorIndex = 5;
    Append(kVectorLine, 0, 0, 1, 1);
    EXPECT_EQ(Record(n).red, -1);
}

TEST_F(VectorWorkFileTest, LoadingWithPasteMarksStoresDeletedRecords) {
    VectorDrawingState.VectorFileLoading = 1;
    VectorDrawingState.NewVectorMark = -6;
    Append(kVectorLine, 0, 0, 1, 1);
    EXPECT_EQ(Record(0).type, -kVectorLine);
    EXPECT_EQ(Record(0).mark, -6);
}

TEST_F(VectorWorkFileTest, AWorkFileThatCannotBeWrittenLeavesTheDrawingAsItWas) {
    Append(kVectorLine, 0, 0, 1, 1);
    Append(kVectorLine, 1, 1, 2, 2);
    const auto before = morvanta::test::ReadFileBytes(VectorWorkFilePath());
    const double groupCounter = VectorStore.VectorGroupCounter;

    // Writes past 2.5 records fail, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    limited.rlim_cur = 152 * 2 + 76;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    SeekVectorWorkFileEnd();
    const int result = AppendVectorRecord(kVectorArrowLine1, 5, 5, 6, 6, 1);
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_EQ(result, -1);
    EXPECT_EQ(VectorStore.VectorRecordCount, 2);
    EXPECT_EQ(VectorStore.VectorGroupCounter, groupCounter);
    EXPECT_EQ(morvanta::test::ReadFileBytes(VectorWorkFilePath()), before);
    ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(platform::ui::MessageBoxLog()[0].caption, "Vectors Work File Error");
    // The store works on once there is room again.
    Append(kVectorLine, 3, 3, 4, 4);
    EXPECT_EQ(VectorStore.VectorRecordCount, 3);
}

// An entity written whole inside a vectorization run: its own finish leaves the records to the
// outer run, and a failure after it cuts back everything the outer run wrote, with one message.
TEST_F(VectorWorkFileTest, ARunInsideARunEndsWithTheOuterOne) {
    Append(kVectorLine, 0, 0, 1, 1);
    const auto before = morvanta::test::ReadFileBytes(VectorWorkFilePath());
    BeginVectorAppendRun();
    Append(kVectorLine, 1, 1, 2, 2);
    BeginVectorAppendRun();
    Append(kVectorArc, 2, 2, 3, 3);
    EXPECT_TRUE(FinishVectorAppendRun());
    EXPECT_EQ(VectorStore.VectorRecordCount, 3);

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    limited.rlim_cur = 152 * 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    int refused = 0;
    for (int i = 0; i < 60; ++i)
        refused += AppendVectorRecord(kVectorLine, i, 5, i, 6, 1) != 0;
    const bool finished = FinishVectorAppendRun();
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(finished);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(VectorStore.VectorRecordCount, 1);
    EXPECT_EQ(morvanta::test::ReadFileBytes(VectorWorkFilePath()), before);
    EXPECT_EQ(platform::ui::MessageBoxLog().size(), 1u);
    SeekVectorWorkFileEnd();
    Append(kVectorLine, 3, 3, 4, 4);
    EXPECT_EQ(VectorStore.VectorRecordCount, 2);
}

TEST_F(VectorWorkFileTest, AWorkFileThatCannotBeCreatedGivesTheMessage) {
    CloseVectorWorkFile(true);
    Shell.WorkDirectory = dir.Path().string() + "/missing/";
    EXPECT_EQ(ResetVectorWorkFile(), -1);
    EXPECT_FALSE(VectorWorkFileOpen());
    ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(platform::ui::MessageBoxLog()[0].caption, "Vectors Work File Error");
    EXPECT_NE(platform::ui::MessageBoxLog()[0].text.find("Vectors Work File has not been opened"),
              std::string::npos);
    EXPECT_EQ(AppendVectorRecord(kVectorLine, 0, 0, 1, 1, 1), -1);
}

} // namespace

// A range of records put back at once: exactly those records change; a range that leaves the
// file is refused and writes nothing.
TEST_F(VectorWorkFileTest, ARangeOfRecordsIsWrittenBackInOnePiece) {
    for (int i = 0; i < 12; ++i)
        Append(kVectorLine, i, 0, i, 1);
    std::vector<VectorRecord> moved;
    for (int64_t i = 4; i < 8; ++i) {
        VectorRecord r = Record(i);
        r.x1 += 100;
        r.y2 = -double(i);
        moved.push_back(r);
    }
    const auto before = morvanta::test::ReadFileBytes(VectorWorkFilePath());
    EXPECT_EQ(WriteVectorRecords(10, moved.data(), 3), -1) << "records 10 .. 12: one past the end";
    EXPECT_EQ(WriteVectorRecords(-1, moved.data(), 2), -1);
    EXPECT_EQ(morvanta::test::ReadFileBytes(VectorWorkFilePath()), before);
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());

    ASSERT_EQ(WriteVectorRecords(4, moved.data(), int64_t(moved.size())), 0);
    EXPECT_EQ(VectorStore.VectorRecordCount, 12);
    EXPECT_EQ(morvanta::test::ReadFileBytes(VectorWorkFilePath()).size(), before.size());
    for (int64_t i = 0; i < 12; ++i) {
        const VectorRecord r = Record(i);
        const bool inRange = i >= 4 && i < 8;
        EXPECT_EQ(r.x1, inRange ? double(i) + 100 : double(i)) << i;
        EXPECT_EQ(r.y2, inRange ? -double(i) : 1.0) << i;
    }
    // Appends go on after it as before.
    SeekVectorWorkFileEnd();
    Append(kVectorLine, 50, 0, 50, 1);
    EXPECT_EQ(Record(12).x1, 50);
}

// Consecutive records read at once give what the reads one by one give (the records, how many,
// and the buffer and position they leave), at the stream buffer's edges, after reads, writes and
// seeks either way, at the file's end, on a last record cut short and inside an append run.
TEST_F(VectorWorkFileTest, RecordsReadAtOnceAreTheRecordsReadOneByOne) {
    struct Seen {
        int64_t read = 0;
        std::vector<VectorRecord> records;
        VectorRecord buffer;
        int64_t position = 0;
        bool operator==(const Seen&) const = default;
    };
    // A hundred records, x1 the record's number; 4096 bytes (the stream's buffer) end in record 26.
    const auto fill = [&] {
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        for (int i = 0; i < 100; ++i)
            Append(kVectorLine, i, 0, i, 1);
    };
    bool oneByOne = false;
    const auto readAtOnce = [&oneByOne](int64_t first, int64_t count) {
        Seen s;
        s.records.assign(size_t(std::max<int64_t>(count, 0)), VectorRecord{});
        s.read = oneByOne ? ReferenceReadVectorRecords(first, s.records.data(), count)
                          : ReadVectorRecords(first, s.records.data(), count);
        s.records.resize(size_t(std::max<int64_t>(s.read, 0)));
        s.buffer = VectorStore.VectorRecordBuffer;
        s.position = TellVectorWorkFile();
        return s;
    };
    const auto x1s = [](const Seen& s) {
        std::vector<double> xs;
        for (const VectorRecord& r : s.records)
            xs.push_back(r.x1);
        return xs;
    };
    const auto run = [&](bool byReference) {
        oneByOne = byReference;
        std::vector<Seen> seen;
        fill();
        seen.push_back(readAtOnce(0, 100));
        seen.push_back(readAtOnce(20, 14)); // across the first buffer's end
        seen.push_back(readAtOnce(26, 1));
        seen.push_back(readAtOnce(27, 27)); // the next read continues where this one ended
        seen.push_back(readAtOnce(54, 3));
        (void)ReadVectorRecord(60);
        seen.push_back(readAtOnce(61, 5)); // after a read one by one
        seen.push_back(readAtOnce(5, 4));  // back
        seen.push_back(readAtOnce(80, 6)); // and forward
        EXPECT_EQ(ReadNextVectorRecord(), 0);
        seen.push_back({0, {VectorStore.VectorRecordBuffer}, {}, TellVectorWorkFile()});
        // A write between two reads of the same records.
        (void)readAtOnce(40, 10);
        VectorRecord changed = Record(44);
        changed.x1 = 444;
        EXPECT_EQ(WriteVectorRecord(44, changed), 0);
        seen.push_back(readAtOnce(40, 10));
        // The file's end: past it, up to it, and none at all (buffer and position as they were).
        seen.push_back(readAtOnce(95, 10));
        seen.push_back(readAtOnce(100, 3));
        seen.push_back(readAtOnce(-1, 3));
        seen.push_back(readAtOnce(3, 0));
        // Records appended in a run are read before the run has reached the file.
        BeginVectorAppendRun();
        SeekVectorWorkFileEnd();
        Append(kVectorLine, 100, 0, 100, 1);
        seen.push_back(readAtOnce(98, 5));
        EXPECT_TRUE(FinishVectorAppendRun());
        // A last record cut short from outside: the whole records before it only.
        std::FILE* f = VectorStore.WorkFile.get();
        std::fflush(f);
        EXPECT_EQ(ftruncate(fileno(f), 99 * 152 + 70), 0);
        FlushVectorWorkFile();
        seen.push_back(readAtOnce(90, 20));
        seen.push_back(readAtOnce(99, 1));
        return seen;
    };
    const std::vector<Seen> atOnce = run(false), plain = run(true);
    ASSERT_EQ(atOnce.size(), plain.size());
    for (size_t i = 0; i < atOnce.size(); ++i)
        EXPECT_TRUE(atOnce[i] == plain[i]) << "step " << i;

    // What the reads give, against the records written.
    EXPECT_EQ(atOnce[0].read, 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(atOnce[0].records[size_t(i)].x1, i);
    EXPECT_EQ(x1s(atOnce[1]), (std::vector<double>{20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33}));
    EXPECT_EQ(atOnce[3].records.back().x1, 53);
    EXPECT_EQ(x1s(atOnce[4]), (std::vector<double>{54, 55, 56}));
    EXPECT_EQ(atOnce[4].position, 57 * 152);
    EXPECT_EQ(x1s(atOnce[6]), (std::vector<double>{5, 6, 7, 8}));
    EXPECT_EQ(atOnce[8].records[0].x1, 86) << "the next record after a read at once";
    EXPECT_EQ(atOnce[9].records[4].x1, 444);
    EXPECT_EQ(x1s(atOnce[10]), (std::vector<double>{95, 96, 97, 98, 99}));
    EXPECT_EQ(atOnce[11].read, 0);
    EXPECT_EQ(atOnce[11].buffer.x1, 99) << "nothing read: the buffer as it was";
    EXPECT_EQ(atOnce[11].position, 100 * 152);
    EXPECT_EQ(atOnce[12].read, 0);
    EXPECT_EQ(atOnce[13].read, 0);
    EXPECT_EQ(x1s(atOnce[14]), (std::vector<double>{98, 99, 100}));
    EXPECT_EQ(x1s(atOnce[15]), (std::vector<double>{90, 91, 92, 93, 94, 95, 96, 97, 98}));
    EXPECT_EQ(atOnce[16].read, 0);
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty());
}
