// A drawing of its own for each test of the drawing readers and writers: an empty vector work
// file in the test's folder, a 1000 x 800 raster at 300 dpi under it, and the program running as a
// command file runs it (no questions). The records are appended as the program appends them.
#pragma once

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvanta::test {

// The message boxes shown so far, one line each.
inline std::string MessageBoxText() {
    std::string text;
    for (const auto& m : platform::ui::MessageBoxLog())
        text += platform::ui::FormatMessageBoxLine(m.caption, m.text) + "\n";
    return text;
}

class DrawingFixture : public CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.CommandFileRunning = 1;
        Shell.WorkDirectory = dir.Path().string() + "/";
        Shell.UndoDirectory = Shell.WorkDirectory;
        // The text store too: its default name is relative and would land in the current folder.
        ApplicationDefaults.OcrTextFilePath = Shell.WorkDirectory + "OCRTEMP.TXT";
        platform::ui::ClearMessageBoxLog();
        WorkingRaster.BitMapInfo.bmiHeader.biWidth = 1000;
        WorkingRaster.BitMapInfo.bmiHeader.biHeight = 800;
        WorkingRaster.RasterDpi[0] = 300;
        ASSERT_EQ(ResetVectorWorkFile(), 0);
    }
    void TearDown() override {
        CloseVectorWorkFile(true);
        CleanStateTest::TearDown();
    }

    // A record through the drawing state, as the vectorizer and the readers append them.
    static void Append(int16_t type, double x1, double y1, double x2, double y2, int16_t part = 1) {
        SeekVectorWorkFileEnd();
        ASSERT_EQ(AppendVectorRecord(type, x1, y1, x2, y2, part), 0);
    }
    // A record as given, bypassing the drawing state.
    static void AppendRecord(const VectorRecord& r) {
        ASSERT_EQ(WriteVectorRecord(VectorStore.VectorRecordCount, r), 0);
        ++VectorStore.VectorRecordCount;
    }

    // The records of the work file in order.
    static std::vector<VectorRecord> Records() {
        std::vector<VectorRecord> out;
        for (int64_t i = 0; ReadVectorRecord(i) == 0; ++i)
            out.push_back(VectorStore.VectorRecordBuffer);
        return out;
    }

    TempDir dir;
};

} // namespace morvanta::test
