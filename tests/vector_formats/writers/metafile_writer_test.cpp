// The WMF and EMF writer: the placeable header and the enhanced header's bounds, the records of
// each entity form, the 16-bit range of a WMF, and both files read by the independent readers
// wmf2svg (libwmf) and emf2svg-conv (libemf2svg) with the expected record counts.
#include "picture_test_support.h"

#include "recognition/text_strings/text_strings.h"
#include "vector_formats/metafile_writer.h"

#include <map>
#include <regex>

namespace {

using morvanta::test::HaveTool;
using morvanta::test::RunTool;

// Saves small drawings to WMF and EMF and checks the bytes that come out. The fixture appends
// vector records to a shared work file, Save picks the writer from the name's extension, and the
// saved bytes are cut into WmfRecord or EmfRecord lists that the tests count and index. Both
// splitters give an empty list unless the record sizes chain exactly to the end of the file, so a
// damaged file shows up as having no records. The work file keeps gathering records until it is
// reset, and the raster's resolution sets the scale of the coordinates. The tests that call
// outside readers skip themselves when the tool is not installed.
struct WmfRecord {
    uint16_t function = 0;
    std::vector<int16_t> params; // the parameter words
};
// One enhanced metafile record; the values are kept as signed 32-bit numbers whatever the record
// stores, so an index counts from the ninth byte of the record.
struct EmfRecord {
    uint32_t type = 0;
    std::vector<int32_t> params; // the 32-bit values after type and size
};

// The records behind the 22-byte placeable header and the 18-byte header; empty when the sizes
// do not add up.
std::vector<WmfRecord> WmfRecords(const std::vector<unsigned char>& b) {
    std::vector<WmfRecord> out;
    if (b.size() < 40) return out;
    size_t at = 22 + 18;
    while (at + 6 <= b.size()) {
        // A WMF record gives its size in 16-bit words and counts its own three header words, so
        // less than 3 is malformed and would also keep the loop from moving on. A size of 8 words
        // covers 16 bytes and leaves 5 parameters.
        const uint32_t words = Le32(b, at);
        if (words < 3 || at + 2 * size_t(words) > b.size()) return {};
        WmfRecord r;
        r.function = Le16(b, at + 4);
        for (size_t i = 6; i < 2 * size_t(words); i += 2)
            r.params.push_back(int16_t(Le16(b, at + i)));
        out.push_back(r);
        at += 2 * size_t(words);
        // Function 0 ends a WMF. Stopping here makes the final size test reject a file with bytes
        // behind its end record.
        if (r.function == 0) break;
    }
    return at == b.size() ? out : std::vector<WmfRecord>{};
}

// Unlike a WMF, an EMF has no separate header to step over: its header is the first record, so the
// walk starts at byte 0 and the header is counted with the rest.
std::vector<EmfRecord> EmfRecords(const std::vector<unsigned char>& b) {
    std::vector<EmfRecord> out;
    size_t at = 0;
    while (at + 8 <= b.size()) {
        const uint32_t size = Le32(b, at + 4);
        // EMF sizes are in bytes and include the 8 bytes of type and size; the multiple of 4 lets
        // the loop below read whole 32-bit values without passing the record's end.
        if (size < 8 || size % 4 != 0 || at + size > b.size()) return {};
        EmfRecord r;
        r.type = Le32(b, at);
        for (size_t i = 8; i < size; i += 4)
            r.params.push_back(int32_t(Le32(b, at + i)));
        out.push_back(r);
        at += size;
    }
    return at == b.size() ? out : std::vector<EmfRecord>{};
}

// Works for both record lists by choosing the field at compile time. An empty list gives 0, so a
// test that expects a count of 0 has to check separately that the file was split at all.
template <typename R, typename K>
size_t Count(const std::vector<R>& records, K kind) {
    size_t n = 0;
    for (const R& r : records) {
        if constexpr (std::is_same_v<R, WmfRecord>)
            n += r.function == kind;
        else
            n += r.type == uint32_t(kind);
    }
    return n;
}

// WMF function numbers as they stand in the third word of a record.
constexpr uint16_t kWmfPolyline = 0x0325, kWmfPolygon = 0x0324, kWmfPolyPolygon = 0x0538, kWmfEllipse = 0x0418;
constexpr uint16_t kWmfCreatePen = 0x02FA, kWmfWindowExt = 0x020C, kWmfWindowOrg = 0x020B, kWmfTextOut = 0x0521;
// EMF record types, compared with the first 32-bit value of a record.
constexpr uint32_t kEmrPolyBezier = 2, kEmrPolyline = 4, kEmrPolyPolygon = 8, kEmrEllipse = 42, kEmrCreatePen = 38;
constexpr uint32_t kEmrExtTextOutW = 84, kEmrPolygon = 3;

class MetafileWriterTest : public PictureWriterFixture {
  protected:
    // EXPECT is used because ASSERT needs a function that returns void; after a failed save the
    // test still goes on to read the file.
    std::vector<unsigned char> SaveBytes(const std::string& name) {
        EXPECT_EQ(Save(name), 0);
        return Bytes(name);
    }
    void BuildEveryForm();
    // MORVANTA_KEEP_RENDERINGS names a folder that gets a copy of a reader's picture to look at.
    void KeepForLooking(const std::string& name, const std::string& as) {
        // Without the variable nothing is copied. The named folder has to exist already, since
        // copy_file does not create it and throws.
        if (const char* keep = std::getenv("MORVANTA_KEEP_RENDERINGS"))
            std::filesystem::copy_file(dir / name, std::string(keep) + "/" + as,
                                       std::filesystem::copy_options::overwrite_existing);
    }
};

// 3000 pixels at 300 dpi are 10 inches, or 14400 units of 1/1440 inch. The placeable box ends at
// the last pixel instead: 2999 / 300 * 1440 = 14395.2, stored as 14395, and likewise 9595 for the
// height.
TEST_F(MetafileWriterTest, PlaceableHeaderAndWindowFollowTheRasterResolution) {
    SetRaster(3000, 2000, 300);
    Add(kVectorLine, 10, 10, 100, 100);
    const std::vector<unsigned char> b = SaveBytes("d.wmf");
    ASSERT_GE(b.size(), 40u);
    EXPECT_EQ(Le32(b, 0), 0x9AC6CDD7u);
    const int16_t left = int16_t(Le16(b, 6)), top = int16_t(Le16(b, 8));
    const int16_t right = int16_t(Le16(b, 10)), bottom = int16_t(Le16(b, 12));
    EXPECT_EQ(std::vector<int>({left, top, right, bottom}), std::vector<int>({0, 0, 14395, 9595}));
    EXPECT_EQ(Le16(b, 14), 1440);
    // The checksum is the XOR of the ten words before it, bytes 0 to 19, and is stored in the word
    // at byte 20.
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2)
        sum ^= Le16(b, i);
    EXPECT_EQ(Le16(b, 20), sum);
    // 0x52B1 is the fixed part of the sum: the key's halves 0xCDD7 and 0x9AC6 give 0x5711, and
    // 1440 (0x05A0) turns that into 0x52B1. The equality also needs the remaining words, at bytes
    // 4, 16 and 18, to cancel out, as zeros do.
    EXPECT_EQ(sum, uint16_t(left ^ top ^ right ^ bottom ^ 0x52B1));
    // The metafile's own size counts the metafile alone.
    EXPECT_EQ(Le16(b, 22 + 2), 9);
    // The size field counts 16-bit words, hence the doubling, and leaves out the 22 bytes of the
    // placeable header.
    EXPECT_EQ(Le32(b, 22 + 6) * 2, b.size() - 22);
    const std::vector<WmfRecord> records = WmfRecords(b);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().function, 0);
    for (const WmfRecord& r : records) {
        if (r.function == kWmfWindowExt) {
            // WMF stores these parameters in reverse, so the height 9600 comes before the width
            // 14400.
            EXPECT_EQ(r.params, std::vector<int16_t>({9600, 14400}));
        }
        if (r.function == kWmfWindowOrg) {
            EXPECT_EQ(r.params, std::vector<int16_t>({0, 0}));
        }
    }
    // The line and the two corner marks.
    EXPECT_EQ(Count(records, kWmfPolyline), 3u);
}

// The bounds here are the full 14400 by 9600 units, not the last pixel's position that the
// placeable WMF header carries.
TEST_F(MetafileWriterTest, EnhancedHeaderBoundsAreTheExportSize) {
    SetRaster(3000, 2000, 300);
    Add(kVectorLine, 10, 10, 100, 100);
    const std::vector<unsigned char> b = SaveBytes("d.emf");
    const std::vector<EmfRecord> records = EmfRecords(b);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().type, 1u);
    EXPECT_EQ(std::vector<uint32_t>({Le32(b, 8), Le32(b, 12), Le32(b, 16), Le32(b, 20)}),
              std::vector<uint32_t>({0, 0, 14400, 9600}));
    // The signature is the four bytes of " EMF" read as a little-endian number. The fields checked
    // after it are the file's length in bytes and its number of records, the header included.
    EXPECT_EQ(Le32(b, 40), 0x464D4520u);
    EXPECT_EQ(Le32(b, 48), b.size());
    EXPECT_EQ(Le32(b, 52), records.size());
    EXPECT_EQ(records.back().type, 14u);
    std::string description;
    // The header gives the description's length in characters at byte 60 and its offset at byte
    // 64. The text is UTF-16, so each step is two bytes and the low byte is enough for ASCII.
    for (size_t i = Le32(b, 64), n = 0; n < Le32(b, 60); i += 2, ++n)
        description += char(b[i]);
    EXPECT_EQ(description.substr(0, 27), "Morvanta Enhanced Meta File");
}

TEST_F(MetafileWriterTest, EntityFormsAndTheirRecords) {
    // At 1440 dpi a metafile unit is a pixel, so the points can be read as they were given.
    SetRaster(1000, 800, 1440);
    // One drawing with the counts expected in each format. Just the record kinds listed in a map
    // are checked, so a kind that must be absent has to be listed with 0.
    struct Case {
        const char* what;
        std::function<void()> build;
        std::map<uint16_t, size_t> wmf; // function: count (corner marks included)
        std::map<uint32_t, size_t> emf;
    };
    // The builders capture nothing, which works because the fixture's Add and AddRing are static.
    const Case cases[] = {
        {"bezier: one curve in an EMF, 16 chords in a WMF",
         [] {
             Add(kVectorBezier, 0, 0, 10, 40, 1);
             Add(kVectorBezier, 50, 40, 60, 0, 2);
         },
         {{kWmfPolyline, 16 + 2}},
         {{kEmrPolyBezier, 1}, {kEmrPolyline, 2}}},
        {"arc in 16 chords",
         [] {
             // An arc takes two records: the first holds the centre (100, 100) and the radius 10,
             // the second the two end points, each 10 away from the centre.
             Add(kVectorArc, 100, 100, 10, 0, 1);
             Add(kVectorArc, 110, 100, 100, 90, 2);
         },
         {{kWmfPolyline, 16 + 2}},
         {{kEmrPolyline, 16 + 2}}},
        {"circle", [] { Add(kVectorCircle, 100, 100, 200, 200); }, {{kWmfEllipse, 1}}, {{kEmrEllipse, 1}}},
        {"circle below three units", [] { Add(kVectorCircle, 100, 100, 102, 102); }, {{kWmfEllipse, 0}},
         {{kEmrEllipse, 0}}},
        {"polyline, polygon and template",
         [] {
             // Two joined segments become a single polyline record; the other two in the count are
             // the corner marks. The polygon and the template each give one polygon record.
             Add(kVectorPolyline, 0, 0, 10, 0, 1);
             Add(kVectorPolyline, 10, 0, 10, 10, 2);
             AddRing(kVectorPolygon, {{20, 20}, {40, 20}, {40, 40}}, true);
             AddRing(kVectorPolygonTemplate, {{50, 50}, {70, 50}, {70, 70}}, true);
         },
         {{kWmfPolyline, 1 + 2}, {kWmfPolygon, 2}},
         {{kEmrPolyline, 1 + 2}, {kEmrPolygon, 2}}},
        {"point as a cross and an arrow with its head",
         [] {
             // The eight polylines are two strokes for the cross, one for the shaft, three for the
             // head and two corner marks.
             Add(kVectorPoint, 50, 50, 50, 50);
             Add(kVectorArrowLine2, 100, 100, 300, 100);
         },
         {{kWmfPolyline, 2 + 1 + 3 + 2}},
         {{kEmrPolyline, 2 + 1 + 3 + 2}}},
        {"text string", [] { ASSERT_EQ(AddTextString("Hello", 20, 10, 50, 0), 0); }, {{kWmfTextOut, 1}},
         {{kEmrExtTextOutW, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The work file outlives a case, so without the reset each case would also count the
        // records of the ones before it.
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        c.build();
        const std::vector<WmfRecord> wmf = WmfRecords(SaveBytes("d.wmf"));
        const std::vector<EmfRecord> emf = EmfRecords(SaveBytes("d.emf"));
        // An empty list means the file did not split cleanly; stopping here keeps the expected
        // zero counts from passing on it.
        ASSERT_FALSE(wmf.empty());
        ASSERT_FALSE(emf.empty());
        for (const auto& [function, n] : c.wmf)
            EXPECT_EQ(Count(wmf, function), n) << std::hex << function;
        for (const auto& [type, n] : c.emf)
            EXPECT_EQ(Count(emf, type), n) << type;
    }
}

TEST_F(MetafileWriterTest, ArcChordsRunFromTheEndToTheStart) {
    SetRaster(1000, 800, 1440);
    Add(kVectorArc, 100, 100, 10, 0, 1);
    Add(kVectorArc, 110, 100, 100, 90, 2);
    const std::vector<WmfRecord> records = WmfRecords(SaveBytes("d.wmf"));
    // A two-point polyline has five parameters: the point count, then x and y of both ends. The
    // corner marks have this form too and follow the 16 chords, which makes 18.
    std::vector<std::vector<int16_t>> chords;
    for (const WmfRecord& r : records)
        if (r.function == kWmfPolyline && r.params.size() == 5) chords.push_back(r.params);
    ASSERT_EQ(chords.size(), 18u);
    EXPECT_EQ(std::vector<int16_t>(chords[0].begin() + 1, chords[0].begin() + 3), std::vector<int16_t>({100, 90}));
    EXPECT_EQ(std::vector<int16_t>(chords[15].begin() + 3, chords[15].end()), std::vector<int16_t>({110, 100}));
    // The bound keeps i + 1 at 15 or below, so the corner marks are not taken for part of the
    // chain.
    for (size_t i = 0; i + 1 < 16; ++i) // a chain: each chord starts where the last one ended
        EXPECT_EQ(std::vector<int16_t>(chords[i].begin() + 3, chords[i].end()),
                  std::vector<int16_t>(chords[i + 1].begin() + 1, chords[i + 1].begin() + 3));
}

TEST_F(MetafileWriterTest, PenWidthIsKeptInMetafileUnits) {
    // The fixture's raster has 300 dpi, where 3 pixels would scale to 14.4 units. Finding exactly
    // one pen of width 3 shows that widths, unlike coordinates, are written unscaled.
    AddColoured(kVectorLine, 10, 10, 100, 100, 0, 0, 255, 3.0);
    size_t found = 0;
    for (const WmfRecord& r : WmfRecords(SaveBytes("d.wmf")))
        if (r.function == kWmfCreatePen && r.params[1] == 3) ++found; // style, width x, width y, colour
    EXPECT_EQ(found, 1u);
    found = 0;
    for (const EmfRecord& r : EmfRecords(SaveBytes("d.emf")))
        if (r.type == kEmrCreatePen && r.params[2] == 3) ++found; // handle, style, width x ...
    EXPECT_EQ(found, 1u);
}

TEST_F(MetafileWriterTest, FortyRingsBecomeAPolyPolygonOfThirtyTwo) {
    SetRaster(1000, 800, 1440);
    // The squares are 10 wide and 20 apart, ten to a row, so none touch. Only the first ring
    // starts a new figure; the others continue it as further pieces.
    for (int k = 0; k < 40; ++k) {
        const double x = 10 + 20.0 * (k % 10), y = 10 + 20.0 * (k / 10);
        AddRing(kVectorPolygonSolid, {{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}}, k == 0, 1);
    }
    const std::vector<WmfRecord> wmf = WmfRecords(SaveBytes("d.wmf"));
    ASSERT_EQ(Count(wmf, kWmfPolyPolygon), 1u);
    for (const WmfRecord& r : wmf)
        if (r.function == kWmfPolyPolygon) {
            EXPECT_EQ(r.params[0], 32);
            // One word for the ring count, 32 for the points in each ring and 32 * 4 * 2 for the
            // coordinates, 289 in all; the first corner is not repeated at the end of a ring.
            EXPECT_EQ(r.params.size(), 1u + 32 + 32 * 4 * 2);
        }
    const std::vector<EmfRecord> emf = EmfRecords(SaveBytes("d.emf"));
    ASSERT_EQ(Count(emf, kEmrPolyPolygon), 1u);
    for (const EmfRecord& r : emf)
        if (r.type == kEmrPolyPolygon) {
            // An EMF record of this kind begins with four bounds values, so the ring count is at
            // index 4.
            EXPECT_EQ(r.params[4], 32); // after the bounds
        }
}

// 40000 pixels at 300 dpi is 133 inches: 192000 units of 1/1440 inch would wrap in 16 bits.
TEST_F(MetafileWriterTest, WmfBeyondSixteenBitsIsScaledNotWrapped) {
    SetRaster(40000, 3000, 300);
    Add(kVectorLine, 0, 0, 39999, 2999);
    Add(kVectorCircle, 30000, 100, 32000, 2100);
    const std::vector<unsigned char> b = SaveBytes("big.wmf");
    // The units per inch in the placeable header are what gets reduced. The page is 133.33 inches
    // wide, so 245 units per inch still fit (32666), while 246 would pass 32767.
    const int units = Le16(b, 14);
    EXPECT_LT(units, 1440);
    EXPECT_GE(units, 1);
    // Every coordinate on the page's scale: the line's far end is the page's far corner.
    EXPECT_EQ(int16_t(Le16(b, 10)), int16_t(std::lround(39999.0 / 300 * units)));
    bool lineFound = false;
    for (const WmfRecord& r : WmfRecords(b))
        if (r.function == kWmfPolyline && r.params.size() == 5 && r.params[1] == 0 && r.params[2] == 0 && r.params[3] != 0) {
            // The expected value is not cut to 16 bits here, so a coordinate that wrapped would
            // differ from it.
            EXPECT_EQ(r.params[3], std::lround(39999.0 / 300 * units));
            EXPECT_EQ(r.params[4], std::lround(2999.0 / 300 * units));
            lineFound = true;
        }
    // Without this the test would pass when no record matched the filter above.
    EXPECT_TRUE(lineFound);
}

TEST_F(MetafileWriterTest, PolygonTooLongForAWmfIsRefusedWithAMessage) {
    morvanta::test::WriteFileText(dir.Path() / "keep.wmf", "old");
    std::vector<std::pair<double, double>> ring;
    // The angle runs over 8 pi, four times around the ellipse. What matters is the number of
    // points: 40000 is more than the 32767 that a WMF polygon's signed 16-bit count can hold.
    for (int i = 0; i < 40000; ++i)
        ring.push_back({500 + 400 * std::cos(i * 2e-4 * M_PI), 400 + 300 * std::sin(i * 2e-4 * M_PI)});
    AddRing(kVectorPolygon, ring, true);
    EXPECT_EQ(Save("keep.wmf"), -1);
    // The refusal must come before the target is touched, so the earlier file is still there with
    // its old text.
    EXPECT_EQ(Text("keep.wmf"), "old");
    ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u);
    // The EMF has room for it.
    EXPECT_EQ(Save("ok.emf"), 0);
}

TEST_F(MetafileWriterTest, ExportLeavesTheDrawingAsItWas) {
    AddColoured(kVectorLine, 10, 10, 100, 100, 0, 0, 255, 3.0);
    Add(kVectorCircle, 100, 100, 200, 200);
    const std::vector<unsigned char> before = morvanta::test::ReadFileBytes(VectorWorkFilePath());
    const int count = VectorStore.VectorRecordCount;
    ASSERT_EQ(Save("d.wmf"), 0);
    ASSERT_EQ(Save("d.emf"), 0);
    EXPECT_EQ(VectorStore.VectorRecordCount, count);
    // Pending changes have to reach the disk first, or the comparison of the bytes could miss
    // them.
    FlushVectorWorkFile();
    EXPECT_EQ(morvanta::test::ReadFileBytes(VectorWorkFilePath()), before);
}

// A drawing of every form the writer records.
void MetafileWriterTest::BuildEveryForm() {
    // Both reader tests below depend on the exact number of records made here, so a form added or
    // removed changes their expected counts as well.
    AddColoured(kVectorLine, 10, 10, 300, 40, 0, 0, 200, 3.0);
    AddColoured(kVectorDashLine, 10, 60, 300, 60, 0, 0, 0);
    Add(kVectorCircle, 320, 20, 420, 120);
    AddColoured(kVectorCircleSolid, 440, 20, 520, 100, 0, 160, 0);
    Add(kVectorArc, 600, 100, 50, 0, 1);
    Add(kVectorArc, 650, 100, 600, 50, 2);
    Add(kVectorBezier, 10, 200, 60, 120, 1);
    Add(kVectorBezier, 120, 280, 200, 200, 2);
    Add(kVectorPolyline, 220, 200, 260, 260, 1);
    Add(kVectorPolyline, 260, 260, 300, 200, 2);
    AddRing(kVectorPolygonSolid, {{350, 200}, {450, 200}, {450, 300}, {350, 300}}, true);
    // A failed ASSERT leaves just this function; the calling test would carry on with the drawing
    // as far as it got.
    ASSERT_EQ(AddTextString("Morvanta", 24, 500, 300, 0), 0);
}

TEST_F(MetafileWriterTest, WmfReadsInLibwmf) {
    if (!HaveTool("wmf2svg")) GTEST_SKIP() << "wmf2svg (libwmf-bin) is not installed";
    BuildEveryForm();
    ASSERT_EQ(Save("all.wmf"), 0);
    std::string log;
    ASSERT_EQ(RunTool({"wmf2svg", "-o", dir / "all.svg", dir / "all.wmf"}, &log), 0) << log;
    KeepForLooking("all.svg", "libwmf.svg");
    const std::string svg = Text("all.svg");
    // libwmf draws each polyline record as a <polyline>, each ellipse as an <ellipse>, the polygon
    // as a <polygon> and the text as <text>: line 1, dash 1, arc 16, bezier 16, polyline 1, corner
    // marks 2.
    auto count = [&](const char* tag) {
        // The character after the tag name must end it, so a longer name with the same beginning
        // is not counted, and neither are closing tags.
        const std::regex re(std::string("<") + tag + "[ >\n]");
        return std::distance(std::sregex_iterator(svg.begin(), svg.end(), re), std::sregex_iterator());
    };
    EXPECT_EQ(count("polyline"), 1 + 1 + 16 + 16 + 1 + 2) << svg.substr(0, 2000);
    EXPECT_EQ(count("ellipse"), 2);
    EXPECT_EQ(count("polygon"), 1);
    EXPECT_EQ(count("text"), 1);
    EXPECT_NE(svg.find("Morvanta"), std::string::npos);
}

TEST_F(MetafileWriterTest, EmfReadsInLibemf2svg) {
    if (!HaveTool("emf2svg-conv")) GTEST_SKIP() << "emf2svg-conv (emf2svg) is not installed";
    BuildEveryForm();
    ASSERT_EQ(Save("all.emf"), 0);
    std::string log;
    ASSERT_EQ(RunTool({"emf2svg-conv", "-v", "-i", dir / "all.emf", "-o", dir / "all.svg"}, &log), 0) << log;
    // The reader's own account of the records it met, by name.
    auto count = [&](const std::string& name) {
        // Requiring spaces and "record:" right after the name keeps longer record names that start
        // the same way out of the count.
        const std::regex re("\\b" + name + " +record:");
        return std::distance(std::sregex_iterator(log.begin(), log.end(), re), std::sregex_iterator());
    };
    // This is 21 where the WMF has 37, because an EMF keeps the bezier as one curve record instead
    // of 16 chords.
    EXPECT_EQ(count("U_EMR_POLYLINE"), 1 + 1 + 16 + 1 + 2) << log.substr(0, 3000);
    EXPECT_EQ(count("U_EMR_POLYBEZIER"), 1);
    EXPECT_EQ(count("U_EMR_ELLIPSE"), 2);
    EXPECT_EQ(count("U_EMR_POLYGON"), 1);
    EXPECT_EQ(count("U_EMR_EXTTEXTOUTW"), 1);
    EXPECT_EQ(count("U_EMR_EOF"), 1);
    KeepForLooking("all.svg", "libemf2svg.svg");
    const std::string svg = Text("all.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("Morvanta"), std::string::npos);
}

} // namespace

namespace {

// A name without an extension takes the save type's, and each of these types has its writer.
TEST_F(MetafileWriterTest, SaveTypesOfTheNewWritersGiveTheirFiles) {
    Add(kVectorLine, 10, 10, 100, 100);
    const std::pair<int, const char*> cases[] = {
        {kVectorSaveWmf, "p.wmf"}, {kVectorSaveEmf, "p.emf"}, {kVectorSaveSvg, "p.svg"},
        {kVectorSaveSvgz, "p.svgz"}, {kVectorSaveCnc, "p.nc"}};
    for (const auto& [type, file] : cases) {
        SCOPED_TRACE(file);
        // The name "p." ends in its dot, so Save sets an empty type tag and the save type alone
        // has to decide the writer and the extension.
        VectorFile.VectorSaveType = type;
        ASSERT_EQ(Save("p."), 0);
        EXPECT_TRUE(std::filesystem::exists(dir.Path() / file));
        EXPECT_GT(std::filesystem::file_size(dir.Path() / file), 40u);
    }
}

} // namespace

namespace {

// The final write of a metafile is the save's own: a target that cannot be written is a failed
// save that is told, and no temporary recording is left anywhere.
TEST_F(MetafileWriterTest, FailedWriteIsReportedAndLeavesNoTemporaryFile) {
    Add(kVectorLine, 10, 10, 100, 100);
    for (const char* name : {"missing/d.wmf", "missing/d.emf"}) {
        SCOPED_TRACE(name);
        // The log is cleared for each name so that the single message expected belongs to this
        // save.
        platform::ui::ClearMessageBoxLog();
        EXPECT_EQ(Save(name), -1);
        EXPECT_EQ(platform::ui::MessageBoxLog().size(), 1u);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
    // The temporary name is looked for both in the current directory and in the test's work
    // folder.
    EXPECT_FALSE(std::filesystem::exists("Meta.tmp"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Meta.tmp"));
}

} // namespace
