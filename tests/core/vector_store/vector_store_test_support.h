// A fresh work folder and clean store state for each vector store test.
#pragma once

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

// Gives each test an empty work file in a temporary folder and closes it again before the shared
// state is cleaned up. Append and Record are the usual way in: one writes at the end of the file,
// the other reads a record back by index.
class VectorStoreFixture : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        // The closing slash is needed because file names are joined straight onto this path.
        Shell.WorkDirectory = dir.Path().string() + "/";
        Shell.UndoDirectory = Shell.WorkDirectory + "tmp";
        ASSERT_EQ(ResetVectorWorkFile(), 0);
    }
    void TearDown() override {
        CloseVectorWorkFile(true);
        CleanStateTest::TearDown();
    }

    static VectorRecord Record(int64_t index) {
        // ASSERT cannot be used in a function that returns a value, so a failed read is only
        // reported and the old buffer is returned.
        EXPECT_EQ(ReadVectorRecord(index), 0);
        return VectorStore.VectorRecordBuffer;
    }
    static void Append(int16_t type, double x1, double y1, double x2, double y2, int16_t part = 1) {
        SeekVectorWorkFileEnd();
        ASSERT_EQ(AppendVectorRecord(type, x1, y1, x2, y2, part), 0);
    }

    morvanta::test::TempDir dir;
};
