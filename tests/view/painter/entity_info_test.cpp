// The texts of the tracking tooltip for each entity type, groups, arc pieces, the snap line, the
// node text and the text string text.
#include "painter_fixture.h"

#include "view/painter/entity_info.h"

#include <gtest/gtest.h>

namespace {

using namespace painter_test;

// Records are appended to the vector work file through the fixture, and the strings built from
// them are compared in full or by their opening words. The text functions read that file by byte
// position, so an index from Append goes through Pos first. The tooltip test swaps in its own tip
// hook to catch what would be shown and checks where the file position ends up. Text strings come
// from a table in memory instead and are addressed by table index.
class EntityInfoTest : public PainterTest {
  protected:
    // The cast keeps the product in 64 bits. Index 0 gives position 0, which is why some calls
    // below pass a plain 0.
    static int64_t Pos(int64_t index) { return index * int64_t(kVectorRecordSize); }
};

TEST_F(EntityInfoTest, TextOfEachType) {
    struct Case {
        const char* what;
        std::function<int64_t()> make;
        std::string expected;
    };
    // The circle is stored by its box, 0,0 to 10,6: the radius is half the width, 10 / 2 = 5, and
    // the centre is the middle of the box, (5, 3).
    const std::vector<Case> cases = {
        {"line",
         [] {
             const int64_t i = Append(kVectorLine, 1, 2, 3, 4);
             Change(i, [](VectorRecord& r) { r.width = 0.5; });
             return i;
         },
         "Entity: LINE\nLineWidth: 0.5\nX1: 1\nY1: 2\nZ1: 0\nX2: 3\nY2: 4\nZ2: 0"},
        {"dash-dot line", [] { return Append(kVectorDashDotLine, 1, 2, 3, 4); },
         "Entity: DASH-DOT LINE\nLineWidth: 1\nX1: 1\nY1: 2\nZ1: 0\nX2: 3\nY2: 4\nZ2: 0"},
        {"arrow line of type 8", [] { return Append(kVectorArrowLine2, 1, 2, 3, 4); },
         "Entity: ARROW LINE Type: 8\nLineWidth: 1\nX1: 1\nY1: 2\nZ1: 0\nX2: 3\nY2: 4\nZ2: 0"},
        {"circle", [] { return Append(kVectorCircle, 0, 0, 10, 6); },
         "Entity: CIRCLE\nLineWidth: 1\nRadius: 5\nCenterX: 5\nCenterY: 3\nZ1: 0"},
        {"arc",
         [] {
             // An arc's first record holds the centre and then the radius; the second holds the
             // two end points. Both ends here, (7.5, 5) and (5, 2.5), lie 2.5 from (5, 5).
             const int64_t i = Append(kVectorArc, 5, 5, 2.5, 0);
             Append(kVectorArc, 7.5, 5, 5, 2.5, 2);
             return i;
         },
         "Entity: ARC\nLineWidth: 1\nRadius: 2.5\nX1: 7.5\nY1: 5\nZ1: 0\nX2: 5\nY2: 2.5\nZ2: 0"},
        {"bezier",
         [] {
             const int64_t i = Append(kVectorBezier, 0, 0, 1, 1, 1);
             Append(kVectorBezier, 2, 1, 3, 0, 2);
             return i;
         },
         "Entity: BEZIER\nLineWidth: 1\nX1: 0\nY1: 0\nZ1: 0\nX2: 3\nY2: 0\nZ2: 0"},
        {"polyline ends at its last piece",
         [] {
             const int64_t i = Append(kVectorPolyline, 0, 0, 1, 0);
             Append(kVectorPolyline, 1, 0, 2, 1, 2);
             Append(kVectorPolyline, 2, 1, 4, 1, 2);
             // An unrelated record straight after the chain: the end shown must stay (4, 1) and
             // not run on to (8, 8).
             Append(kVectorLine, 9, 9, 8, 8);
             return i;
         },
         "Entity: POLYLINE\nLineWidth: 1\nX1: 0\nY1: 0\nZ1: 0\nX2: 4\nY2: 1\nZ2: 0"},
        {"polygon template has no width",
         [] {
             const int64_t i = Append(kVectorPolygonTemplate, 1, 1, 5, 1);
             Append(kVectorPolygonTemplate, 5, 1, 1, 1, 2);
             return i;
         },
         "Entity: POLYGON-TEMPLATE\nX1: 1\nY1: 1\nZ1: 0\nX2: 1\nY2: 1\nZ2: 0"},
        {"hatch line in a group",
         [] {
             const int64_t i = Append(kVectorHatchLine, 1, 2, 3, 4);
             // Inside a group the text carries the group id as BlockID in place of the line width.
             Change(i, [](VectorRecord& r) {
                 r.groupId = 12;
                 r.groupStart = 0;
             });
             return i;
         },
         "Entity: HATCH LINE\nBlockID: 12\nX1: 1\nY1: 2\nZ1: 0\nX2: 3\nY2: 4\nZ2: 0"},
        {"poly-polygon solid",
         [] {
             const int64_t i = Append(kVectorPolygonSolid, 1, 1, 5, 1);
             // With both flags set the width reads 0 and the second point repeats the start (1,
             // 1), not the record's own (5, 1).
             Change(i, [](VectorRecord& r) {
                 r.polyPieces = 1;
                 r.groupStart = 1;
             });
             return i;
         },
         "Entity: POLYPOLYGON-SOLID\nLineWidth: 0\nX1: 1\nY1: 1\nZ1: 0\nX2: 1\nY2: 1\nZ2: 0"},
        {"a record that is not a first record", [] { return Append(kVectorPolyline, 0, 0, 1, 1, 2); }, ""},
        {"a type without a description", [] { return Append(41, 0, 0, 1, 1); }, ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        const int64_t index = c.make();
        EXPECT_EQ(EntityInfoText(Pos(index)), c.expected) << c.what;
    }
}

TEST_F(EntityInfoTest, ArcPieceOfAPolylineIsNamedAsSuch) {
    Append(kVectorPolyline, 0, 0, 10, 0);
    // The entity text names the arc piece itself, while the snap text names the chain it belongs
    // to.
    const int64_t piece = Append(kVectorArc, 10, 5, 5, 1);
    Append(kVectorArc, 10, 0, 10, 10, 2);
    EXPECT_EQ(EntityInfoText(Pos(piece)).substr(0, 20), "Entity: POLYLINE-ARC");
    EXPECT_EQ(SnapInfoText(Pos(piece)), "Snap to: POLYLINE");
    EXPECT_EQ(SnapInfoText(0), "Snap to: POLYLINE");
}

TEST_F(EntityInfoTest, TooltipShowsTheTextOnlyWhileInformationIsOn) {
    Append(kVectorLine, 1, 2, 3, 4);
    std::string shown;
    // Only calls with a nonzero show value are kept, so hiding the tip cannot overwrite the last
    // text.
    PainterHooks.ShowTrackingTip = [&](const std::string& text, int, int, int show) {
        if (show) shown = text;
    };
    SnapHighlightState.EntityInfoActive = 0;
    EXPECT_EQ(FormatEntityInfo({}, {}, 0, 10, 10), -1);
    EXPECT_EQ(shown, "");
    SnapHighlightState.EntityInfoActive = 1;
    EXPECT_EQ(FormatEntityInfo({}, {}, 0, 10, 10), 0);
    EXPECT_EQ(shown.substr(0, 12), "Entity: LINE");
    // Reading the record moves the file position, so it has to be put back for the caller.
    EXPECT_EQ(TellVectorWorkFile(), 0); // back at the entity
    EXPECT_EQ(FormatSnapInfo({}, {}, 0, 10, 10, 0), -1);
    EXPECT_EQ(FormatSnapInfo({}, {}, 0, 10, 10, 1), 0);
    EXPECT_EQ(shown, "Snap to: LINE");
}

TEST_F(EntityInfoTest, NodeAndTextStringTexts) {
    EXPECT_EQ(NodeInfoText(), "Entity: NODE");
    struct Case {
        double angle;
        int shownAngle;
    };
    // Angles are stored in tenths of a degree and shown with the sign turned, brought into 0 to
    // 359: -3900 becomes 390 and then 30, and 900 becomes -90 and then 270.
    for (const Case c : {Case{-300, 30}, Case{-3900, 30}, Case{900, 270}, Case{0, 0}}) {
        TextStringRecord& t = TextStrings.TextStringTable[0];
        t = {};
        t.Angle = c.angle;
        t.Height = 50;
        t.BoxLeft = 1.5;
        t.BoxBottom = 7.25;
        t.OriginZ = 2;
        EXPECT_EQ(TextStringInfoText(0), "Entity: TEXT STRING\n\nAngle: " + std::to_string(c.shownAngle) +
                                             "\nHeight: 30\nX1: 1.500\nY1: 7.250\nZ1: 2.000")
            << c.angle;
    }
}

} // namespace
