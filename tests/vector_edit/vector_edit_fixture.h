// A drawing of its own for each vector editing test: an empty work file and undo folder in the
// test's folder, vector edit mode as the store sees it, and the end-point snap installed.
#pragma once

#include "core/settings/state.h"
#include "core/undo/pending_vector_edits.h"
#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/state.h"
#include "core/vector_store/store_hooks.h"
#include "platform/ui/window.h"
#include "tests/support/drawing_fixture.h"
#include "vector_edit/endpoint_snap.h"
#include "vector_edit/state.h"

#include <vector>

class VectorEditTest : public morvanta::test::DrawingFixture {
  protected:
    void SetUp() override {
        DrawingFixture::SetUp();
        InstallEndpointSnapper();
        VectorToolContext.VectorEditMode = 1;
        (void)platform::ui::TakeBeepCount();
    }
    void TearDown() override {
        SetEndpointSnapper({});
        DrawingFixture::TearDown();
    }

    // A record with the given type and points, plain mark and part 1, black.
    static VectorRecord Make(int16_t type, double x1, double y1, double x2, double y2, int16_t part = 1) {
        VectorRecord r;
        r.mark = kMarkPlain;
        r.type = type;
        r.part = part;
        r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2;
        r.red = 0, r.green = 0, r.blue = 0;
        r.width = 1.0;
        return r;
    }
    std::vector<unsigned char> FileBytes() const {
        FlushVectorWorkFile();
        return morvanta::test::ReadFileBytes(VectorWorkFilePath());
    }
    // What Vector UnDo does with the edits not yet filed.
    static void UndoPending() {
        PendingUndoStore.PendingEditsValid = 1;
        (void)UndoPendingVectorEdits();
        (void)UndoPendingTextEdits();
    }
    // The records that are not deleted.
    static std::vector<VectorRecord> Live() {
        std::vector<VectorRecord> out;
        for (const VectorRecord& r : Records())
            if (r.type > 0) out.push_back(r);
        return out;
    }
    static void Pick(double x, double y) { VectorEdit.PickFrom = {x, y}; }
};
