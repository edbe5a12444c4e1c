// OCR Run > Vector (F5, RUNOCRVECTOR) and UnDo OCR > Vector (Ctrl+F5) through the real commands:
// text drawn as glyph outlines is recognised with the shipped net, the outlines it covered leave
// the drawing in undo steps, and the raster on show comes back as it was.
#include "automation_fixture.h"

#include "core/raster/view_rect.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/vector_record.h"
#include "platform/text/text.h"
#include "platform/ui/menu.h"
#include "platform/ui/window_dc.h"
#include "recognition/ocr/state.h"
#include "recognition/text_drawing/text_outlines.h"
#include "recognition/text_strings/text_strings.h"
#include "shell/app/command_families.h"
#include "shell/app/command_ids.h"
#include "tests/recognition/ocr/ocr_fixture.h"

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

class VectorOcr : public AutomationTest {
  protected:
    void SetUp() override {
        AutomationTest::SetUp();
        RegisterAllCommandFamilies();
        ApplicationDefaults.OcrTextFilePath = work_ / "OCRTEMP.TXT";
        ApplicationDefaults.VectResultsOff = 1;
        Shell.CommandFileRunning = 0;
    }

    // Characters are read by the nearest of the glyphs of the drawing's face: the commands' work is
    // under test here, not the shipped net's accuracy.
    static void ReadByTemplates() {
        Ocr.Classify = ocr_test::NearestTemplate(
            ocr_test::MakeTemplates("ABCDEFGHJKLMNOPRSTUVWXYZ0123456789", {"Liberation Sans"}, {2.5, 3.5}));
    }

    static bool HaveFonts() { return !platform::text::FindFontFile("Arial", 400, false).empty(); }

    // A drawing on a 600 x 200 canvas: "HALL  25" as solid glyph outlines 20 pixels high (the
    // string itself is not kept) and a long line under it.
    void DrawVectorText() {
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        auto& header = WorkingRaster.BitMapInfo.bmiHeader;
        header.biWidth = 600;
        header.biHeight = 200;
        PixelAccess.ViewRect = {0, 0, 599, 199};
        SetVectorDocumentName(work_ / "plan.dxf");
        Shell.VectorOpen = 1;
        ASSERT_EQ(AddTextString("HALL  25", 20, 50, 100, 0), 0);
        {
            const platform::ui::WindowDc dc(window_);
            ASSERT_EQ(ConvertTextToVectors(dc.get(), 0, 0, 0, kVectorPolygonSolid), 0);
        }
        TextStrings.TextStringLast = -1;
        SeekVectorWorkFileEnd();
        ASSERT_EQ(AppendVectorRecord(kVectorLine, 10, 180, 590, 180, 1), 0);
        FlushVectorWorkFile();
        ASSERT_GT(VectorStore.VectorRecordCount, 8);
        drawn_ = Records();
    }

    // The records of the drawing (a deleted one keeps its place with its type negated).
    static std::vector<VectorRecord> Records() {
        std::vector<VectorRecord> out;
        for (int i = 0; i < VectorStore.VectorRecordCount; ++i) {
            EXPECT_EQ(ReadVectorRecord(i), 0);
            if (VectorStore.VectorRecordBuffer.type > 0) out.push_back(VectorStore.VectorRecordBuffer);
        }
        return out;
    }
    static bool Same(const VectorRecord& a, const VectorRecord& b) {
        return a.type == b.type && a.part == b.part && a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
    }
    static std::string Text(int i) {
        std::string text;
        TextFontRecord font;
        EXPECT_TRUE(ReadTextString(i, &text, &font));
        return text;
    }

    // The colour of every pixel of the open 8-bit raster, row after row.
    static std::vector<platform::gdi::ColorRef> Colours() {
        std::vector<platform::gdi::ColorRef> out;
        const auto& header = WorkingRaster.BitMapInfo.bmiHeader;
        const auto& table = WorkingRaster.BitMapInfo.bmiColors;
        for (int y = 0; y < int(RasterHeight()); ++y)
            for (int x = 0; x < header.biWidth; ++x) {
                const size_t i = WorkingRaster.RasterBits[int64_t(y) * WorkingRaster.RasterStride + x];
                out.push_back(i < table.size() ? platform::gdi::Rgb(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue)
                                               : platform::gdi::ColorRef(0xFFFFFFFF));
            }
        return out;
    }

    std::vector<VectorRecord> drawn_;
};

TEST_F(VectorOcr, TextDrawnAsOutlinesBecomesAStringAndItsOutlinesGoUntilUndone) {
    if (!HaveFonts()) GTEST_SKIP() << "no Arial-compatible font";
    ReadByTemplates();
    DrawVectorText();
    // The characters are small: a largest size of 24 scales the drawing by 2 for the recognition.
    ApplicationDefaults.OcrMaxCharSize = ApplicationDefaults.OcrWorkingMaxCharSize1 =
        ApplicationDefaults.OcrWorkingMaxCharSize2 = 24;
    const int lineWidth = VectorizationSettings.LineWidth;
    EXPECT_EQ(Run("RUNOCRVECTOR\n"), CommandFileCompleted);
    EXPECT_EQ(Ocr.OcrSizeScale, 2.0);
    EXPECT_EQ(ApplicationDefaults.OcrMaxCharSize, 24);
    EXPECT_EQ(VectorizationSettings.LineWidth, lineWidth);

    // One string, read right, where the glyphs were and at their size.
    ASSERT_EQ(TextStrings.TextStringLast, 0);
    EXPECT_EQ(Text(0), "HALL 25");
    const TextInkBox& ink = TextStrings.TextInkBoxTable[0];
    EXPECT_NEAR(ink.left, 51, 3);
    EXPECT_NEAR(ink.bottom, 96, 2); // the base line of a 20-pixel cell whose foot is at 100
    EXPECT_NEAR(ink.bottom - ink.top, 14, 4); // the capitals of a 20-pixel font
    EXPECT_NEAR(TextStrings.TextStringTable[0].Height, 14, 4);

    // The outlines went; the line stays exactly where it was; no raster is left open.
    const std::vector<VectorRecord> left = Records();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(Same(left[0], drawn_.back()));
    EXPECT_EQ(Shell.RasterOpen, 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 600);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biHeight, 200);

    // Ctrl+F5: every outline is back as it was drawn, and the string is gone.
    int result = 1;
    ASSERT_TRUE(DispatchCommand(window_, UndoOcrVectorCommand, &result));
    EXPECT_EQ(result, 0);
    const std::vector<VectorRecord> back = Records();
    ASSERT_EQ(back.size(), drawn_.size());
    size_t matched = 0;
    for (const VectorRecord& r : drawn_)
        for (const VectorRecord& b : back)
            if (Same(r, b)) {
                ++matched;
                break;
            }
    EXPECT_EQ(matched, drawn_.size());
    EXPECT_EQ(TextStrings.TextStringLast, -1);
    // A second undo has nothing left to take back.
    ASSERT_TRUE(DispatchCommand(window_, UndoOcrVectorCommand, &result));
    EXPECT_EQ(Records().size(), drawn_.size());
}

TEST_F(VectorOcr, TheRasterOnShowComesBackWithItsNameItsPixelsAndItsUnsavedChanges) {
    if (!HaveFonts()) GTEST_SKIP() << "no Arial-compatible font";
    ReadByTemplates();
    const std::string scan = work_ / "scan.jpg";
    OpenPatternRaster(600, 200, 8, scan);
    RememberOpenRasterNames();
    const std::vector<platform::gdi::ColorRef> colours = Colours();
    Startup.RasterSaved = 0; // edited since it was opened
    DrawVectorText();
    Shell.RasterOpen = 1;
    ApplicationDefaults.OcrMaxCharSize = ApplicationDefaults.OcrWorkingMaxCharSize1 =
        ApplicationDefaults.OcrWorkingMaxCharSize2 = 24;
    platform::ui::ClearMessageBoxLog();
    int result = 1;
    ASSERT_TRUE(DispatchCommand(window_, OcrRunVectorCommand, &result));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty()) << "no question or warning: " << platform::ui::MessageBoxLog().front().text;
    ASSERT_EQ(TextStrings.TextStringLast, 0);
    EXPECT_EQ(Text(0), "HALL 25");

    ASSERT_EQ(Shell.RasterOpen, 1);
    EXPECT_EQ(RasterDocumentNames.RasterFileName, scan);
    EXPECT_EQ(RasterDocumentNames.RasterFileTitle, "scan.jpg");
    EXPECT_EQ(RasterDocumentNames.RasterTypeTag, "JPG");
    EXPECT_EQ(Startup.RasterSaved, 0);
    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 8);
    EXPECT_TRUE(Colours() == colours) << "every pixel came back in its colour";
    for (const auto& entry : fs::directory_iterator(Shell.UndoDirectory))
        EXPECT_EQ(entry.path().filename().string().find("ocrvector"), std::string::npos) << entry.path();
    EXPECT_FALSE(fs::exists(scan)) << "nothing was written over the user's file";
}

// Without a drawing nothing happens; a drawing that cannot be enlarged is left as it was, and the
// raster on show is back.
TEST_F(VectorOcr, WithoutADrawingOrRoomToEnlargeItNothingChanges) {
    int result = 1;
    ASSERT_TRUE(DispatchCommand(window_, OcrRunVectorCommand, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(TextStrings.TextStringLast, -1);
    EXPECT_EQ(Shell.RasterOpen, 0);

    if (!HaveFonts()) GTEST_SKIP() << "no Arial-compatible font";
    OpenPatternRaster(600, 200, 1, work_ / "scan.tif");
    RememberOpenRasterNames();
    DrawVectorText();
    ApplicationDefaults.OcrMaxCharSize = 24;
    ApplicationDefaults.DrawingExtentLimit = 1000; // the doubled canvas would be 1200 wide
    ASSERT_TRUE(DispatchCommand(window_, OcrRunVectorCommand, &result));
    EXPECT_LT(result, 0);
    EXPECT_EQ(TextStrings.TextStringLast, -1);
    const std::vector<VectorRecord> now = Records();
    ASSERT_EQ(now.size(), drawn_.size());
    for (size_t i = 0; i < now.size(); ++i) EXPECT_TRUE(Same(now[i], drawn_[i])) << i;
    EXPECT_EQ(Shell.RasterOpen, 1);
    EXPECT_EQ(RasterDocumentNames.RasterFileName, work_ / "scan.tif");
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 600);
}

} // namespace
