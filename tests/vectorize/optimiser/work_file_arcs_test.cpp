// Arcs and circles over the work file: short LINE records along circles and arcs, drawn in ink on a
// fresh raster, become one CIRCLE or one ARC each; lines that are not on a circle, or not on ink,
// stay as they were; a pass that would find too many writes nothing.
#include "vectorize/optimiser/work_file_arcs.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"
#include "tests/vectorize/vectorize_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct P {
    double x, y;
};

double Rad(double degrees) {
    return degrees * kPi / 180.0;
}

class WorkFileArcsTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.WorkDirectory = dir.Path().string() + "/";
        Shell.UndoDirectory = Shell.WorkDirectory + "tmp";
        platform::ui::SetMessageBoxEcho(false);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
    }

    static void Sheet(int width, int height) {
        vectorize_test::MakeRaster(width, height);
        PixelAccess.ActiveColorIndex = 0;
    }

    // Ink three pixels wide along the arc from a0 through sweep degrees (the raster's angles, y down).
    static void InkArc(double cx, double cy, double r, double a0, double sweep) {
        const int steps = int(std::ceil(std::fabs(Rad(sweep)) * r * 4)) + 1;
        for (int i = 0; i <= steps; ++i) {
            const double a = Rad(a0 + sweep * i / steps);
            for (double d = -1.0; d <= 1.0; d += 0.5) {
                const int x = int(std::floor(cx + (r + d) * std::cos(a)));
                const int y = int(std::floor(cy + (r + d) * std::sin(a)));
                if (x >= 0 && y >= 0 && x < vectorize_test::Width() && y < vectorize_test::Height())
                    PutRasterPixel(x, y, 0, WorkingRaster.RasterBits);
            }
        }
    }

    // Chain vertices along the arc at pixel centres, as the optimiser writes its segments.
    static std::vector<P> ArcVertices(double cx, double cy, double r, double a0, double sweep) {
        const double chord = std::sqrt(4.0 * r);
        const int n = std::max(4, int(std::ceil(std::fabs(Rad(sweep)) * r / chord)));
        std::vector<P> v;
        for (int i = 0; i <= n; ++i) {
            const double a = Rad(a0 + sweep * i / n);
            v.push_back({std::floor(cx + r * std::cos(a)) + 0.5, std::floor(cy + r * std::sin(a)) + 0.5});
        }
        if (std::fabs(std::fabs(sweep) - 360.0) < 1e-9) v.back() = v.front();
        return v;
    }

    static void Add(int16_t type, P a, P b) {
        SeekVectorWorkFileEnd();
        ASSERT_EQ(AppendVectorRecord(type, a.x, a.y, b.x, b.y, 1), 0);
    }
    // The chain's lines in file order: forward, backward, or forward with every other line's ends
    // exchanged (the optimiser writes each segment upper end first).
    enum class Order { Forward, Backward, Mixed };
    static void AddChain(const std::vector<P>& v, Order order = Order::Forward) {
        const size_t n = v.size() - 1;
        for (size_t k = 0; k < n; ++k) {
            const size_t i = order == Order::Backward ? n - 1 - k : k;
            P a = v[i], b = v[i + 1];
            if (order == Order::Backward || (order == Order::Mixed && k % 2 == 1)) std::swap(a, b);
            Add(kVectorLine, a, b);
        }
    }

    static std::vector<VectorRecord> All() {
        std::vector<VectorRecord> out;
        for (int64_t i = 0; i < VectorStore.VectorRecordCount; ++i) {
            EXPECT_EQ(ReadVectorRecord(i), 0);
            out.push_back(VectorStore.VectorRecordBuffer);
        }
        return out;
    }
    static std::vector<VectorRecord> Live(int16_t type) {
        std::vector<VectorRecord> out;
        for (const VectorRecord& r : All())
            if (r.type == type) out.push_back(r);
        return out;
    }
    static int Pass() { return IdentifyArcsAndCircles({}, 0, VectorStore.VectorRecordCount); }

    morvanta::test::TempDir dir;
};

TEST_F(WorkFileArcsTest, TracingCountsTheInkOfTheArcInTheSenseOfAnArcRecord) {
    Sheet(120, 120);
    // The lower half as shown (raster angles 0 to 180 run clockwise through the bottom).
    InkArc(60, 60, 40, 0, 180);
    const auto share = [](P from, P to) {
        const uint32_t t = TraceArcPixels(60, 60, 40, from.x, from.y, to.x, to.y, 1, 1.0);
        return double(t >> 16) / double(t & 0xFFFF);
    };
    const P right{100, 60}, left{20, 60};
    // Counter-clockwise as shown from the left point to the right one is the lower half.
    EXPECT_GT(share(left, right), 0.95);
    EXPECT_LT(share(right, left), 0.1);
    EXPECT_NEAR(share(right, right), 0.5, 0.05);
    EXPECT_EQ(TraceArcPixels(60, 60, 40, 20, 60, 100, 60, 2, 1.0), 0u);
    EXPECT_EQ(TraceArcPixels(60, 60, 0, 20, 60, 100, 60, 1, 1.0), 0u);
}

TEST_F(WorkFileArcsTest, LinesAroundACircleBecomeOneCircle) {
    for (const double r : {8.0, 20.0, 60.0, 200.0, 500.0}) {
        for (const Order order : {Order::Forward, Order::Backward, Order::Mixed}) {
            SCOPED_TRACE(testing::Message() << "r " << r << " order " << int(order));
            ASSERT_EQ(ResetVectorWorkFile(), 0);
            const double c = r + 20.3;
            Sheet(int(2 * c), int(2 * c));
            InkArc(c, c, r, 17, 360);
            Add(kVectorLine, {2, 2}, {9, 2}); // a record before the run's range
            AddChain(ArcVertices(c, c, r, 17, 360), order);
            EXPECT_EQ(IdentifyArcsAndCircles({}, 1, VectorStore.VectorRecordCount), 1);
            const auto circles = Live(kVectorCircle);
            ASSERT_EQ(circles.size(), 1u);
            const VectorRecord& k = circles[0];
            EXPECT_NEAR((k.x1 + k.x2) / 2, c, 1.0);
            EXPECT_NEAR((k.y1 + k.y2) / 2, c, 1.0);
            EXPECT_NEAR((k.x2 - k.x1) / 2, r, 1.0);
            EXPECT_NEAR((k.y2 - k.y1) / 2, r, 1.0);
            EXPECT_EQ(k.part, 1);
            const auto lines = Live(kVectorLine);
            ASSERT_EQ(lines.size(), 1u) << "only the line before the range is left";
            EXPECT_EQ(lines[0].x1, 2.0);
        }
    }
}

TEST_F(WorkFileArcsTest, LinesAlongAnArcBecomeOneArcRunningTheWayTheInkDoes) {
    struct Case {
        double r, a0, sweep;
    };
    const Case cases[] = {{40, 10, 30},   {100, 200, 90}, {250, 95, 180}, {60, 300, 300},
                          {500, 250, 45}, {80, 0, -120},  {30, 45, 240}};
    for (const Case& t : cases) {
        for (const Order order : {Order::Forward, Order::Backward, Order::Mixed}) {
            SCOPED_TRACE(testing::Message() << "r " << t.r << " from " << t.a0 << " through " << t.sweep
                                            << " order " << int(order));
            ASSERT_EQ(ResetVectorWorkFile(), 0);
            const double c = t.r + 20.3;
            Sheet(int(2 * c), int(2 * c));
            InkArc(c, c, t.r, t.a0, t.sweep);
            AddChain(ArcVertices(c, c, t.r, t.a0, t.sweep), order);
            EXPECT_EQ(Pass(), 1);
            EXPECT_TRUE(Live(kVectorLine).empty());
            EXPECT_TRUE(Live(kVectorCircle).empty());
            const auto arcs = Live(kVectorArc);
            ASSERT_EQ(arcs.size(), 2u);
            const VectorRecord &first = arcs[0], &second = arcs[1];
            EXPECT_EQ(first.part, 1);
            EXPECT_EQ(first.y2, 0.0);
            EXPECT_EQ(second.part, 2);
            const double cx = first.x1, cy = first.y1, rho = first.x2;
            // The ends are the chain's ends, on the drawn arc.
            const P a{c + t.r * std::cos(Rad(t.a0)), c + t.r * std::sin(Rad(t.a0))};
            const P b{c + t.r * std::cos(Rad(t.a0 + t.sweep)), c + t.r * std::sin(Rad(t.a0 + t.sweep))};
            const auto near = [](P p, double x, double y) { return std::hypot(p.x - x, p.y - y) < 1.0; };
            EXPECT_TRUE((near(a, second.x1, second.y1) && near(b, second.x2, second.y2)) ||
                        (near(b, second.x1, second.y1) && near(a, second.x2, second.y2)));
            // Every point of the written arc, walked as the writers walk it (from the start against
            // the raster's angles), lies within a pixel of the drawn arc, its middle included.
            const double s = std::atan2(second.y1 - cy, second.x1 - cx);
            double e = std::atan2(second.y2 - cy, second.x2 - cx);
            while (e > s)
                e -= 2 * kPi;
            while (e <= s - 2 * kPi)
                e += 2 * kPi;
            for (int i = 0; i <= 20; ++i) {
                const double q = s + (e - s) * i / 20;
                const double x = cx + rho * std::cos(q), y = cy + rho * std::sin(q);
                EXPECT_NEAR(std::hypot(x - c, y - c), t.r, 1.0) << i;
                const double middle = t.a0 + t.sweep / 2;
                double d = std::fmod(std::atan2(y - c, x - c) * 180 / kPi - middle + 720.0, 360.0);
                if (d > 180) d -= 360;
                EXPECT_LE(std::fabs(d), std::fabs(t.sweep) / 2 + 2.0)
                    << "point " << i << " lies off the drawn arc";
            }
        }
    }
}

TEST_F(WorkFileArcsTest, LinesThatAreNotOnACircleOrNotOnInkStayAsTheyWere) {
    struct Case {
        const char* name;
        std::vector<P> chain;
        bool ink;
    };
    std::vector<Case> cases = {
        {"straight", {{10, 50}, {40, 50}, {70, 50}, {100, 50}, {130, 50}}, true},
        {"corner", {{10, 10}, {35, 10}, {60, 10}, {60, 35}, {60, 60}}, true},
        {"zigzag", {{10, 50}, {30, 40}, {50, 50}, {70, 40}, {90, 50}, {110, 40}}, true},
        {"rectangle", {{20, 20}, {120, 20}, {120, 80}, {20, 80}, {20, 20}}, true},
        {"two lines on a circle", {{100, 40}, {128.28, 51.72}, {140, 80}}, true},
        {"hexagon", {}, true},
        {"circle without ink", {}, false},
    };
    for (int i = 0; i <= 6; ++i)
        cases[5].chain.push_back({90 + 60 * std::cos(Rad(60.0 * i)), 90 + 60 * std::sin(Rad(60.0 * i))});
    cases[5].chain.back() = cases[5].chain.front();
    cases[6].chain = ArcVertices(90, 90, 50, 0, 360);

    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Sheet(200, 200);
        for (size_t i = 0; t.ink && i + 1 < t.chain.size(); ++i)
            vectorize_test::DrawLine(int(t.chain[i].x), int(t.chain[i].y), int(t.chain[i + 1].x),
                                     int(t.chain[i + 1].y), 3);
        AddChain(t.chain);
        const auto before = All();
        EXPECT_EQ(Pass(), 0);
        EXPECT_EQ(All(), before);
    }
}

TEST_F(WorkFileArcsTest, TheLinesLeadingIntoAndOutOfAnArcStayLines) {
    // A slot's end: a straight line, the half circle, a straight line, one after the other.
    const double c = 120.3, r = 80;
    Sheet(300, 260);
    InkArc(c, c, r, 90, 180);
    const std::vector<P> arc = ArcVertices(c, c, r, 90, 180);
    vectorize_test::DrawLine(int(arc.front().x) + 100, int(arc.front().y), int(arc.front().x),
                             int(arc.front().y), 3);
    vectorize_test::DrawLine(int(arc.back().x), int(arc.back().y), int(arc.back().x) + 100, int(arc.back().y),
                             3);
    for (const Order order : {Order::Forward, Order::Mixed}) {
        SCOPED_TRACE(int(order));
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Add(kVectorLine, {arc.front().x + 100, arc.front().y}, arc.front());
        AddChain(arc, order);
        Add(kVectorLine, arc.back(), {arc.back().x + 100, arc.back().y});
        EXPECT_EQ(Pass(), 1);
        ASSERT_EQ(Live(kVectorArc).size(), 2u);
        // The half circle runs clockwise as shown from the bottom: its ARC from the top, exactly
        // where the lines end.
        const VectorRecord second = Live(kVectorArc)[1];
        EXPECT_EQ(second.x1, arc.back().x);
        EXPECT_EQ(second.y1, arc.back().y);
        EXPECT_EQ(second.x2, arc.front().x);
        EXPECT_EQ(second.y2, arc.front().y);
        const auto lines = Live(kVectorLine);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].x1, arc.front().x + 100);
        EXPECT_EQ(lines[1].x2, arc.back().x + 100);
    }
}

TEST_F(WorkFileArcsTest, TheSettingsChooseWhatIsMade) {
    struct Case {
        int arc, circle, scanLine;
        size_t circles, arcRecords;
    };
    for (const Case t : {Case{1, 1, 0, 1, 2}, Case{0, 1, 0, 1, 0}, Case{1, 0, 0, 0, 2}, Case{0, 0, 0, 0, 0},
                         Case{1, 1, 1, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << t.arc << t.circle << t.scanLine);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        VectorizationSettings.IdentifyArc = t.arc;
        VectorizationSettings.IdentifyCircle = t.circle;
        VectorizationType.ScanLine = t.scanLine;
        Sheet(300, 150);
        InkArc(70, 70, 50, 0, 360);
        InkArc(220, 70, 50, 180, 120);
        AddChain(ArcVertices(70, 70, 50, 0, 360));
        Add(kVectorDashLine, {1, 140}, {20, 140});
        AddChain(ArcVertices(220, 70, 50, 180, 120));
        Pass();
        EXPECT_EQ(Live(kVectorCircle).size(), t.circles);
        EXPECT_EQ(Live(kVectorArc).size(), t.arcRecords);
        EXPECT_EQ(Live(kVectorDashLine).size(), 1u);
    }
}

TEST_F(WorkFileArcsTest, ACircleTakesTheRecordsOnItButNotItsChords) {
    Sheet(200, 200);
    InkArc(100, 100, 60, 0, 360);
    AddChain(ArcVertices(100, 100, 60, 0, 360));
    Add(kVectorDashLine, {2, 195}, {20, 195});
    // The circle traced again in part: a short line and a free arc along it.
    Add(kVectorLine, {160.5, 100.5}, {159.5, 111.5});
    SeekVectorWorkFileEnd();
    ASSERT_EQ(AppendVectorRecord(kVectorArc, 100, 100, 60, 0, 1), 0);
    ASSERT_EQ(AppendVectorRecord(kVectorArc, 100, 40, 40, 100, 2), 0);
    // A diameter and a chord between points of the circle.
    Add(kVectorLine, {40, 100}, {160, 100});
    Add(kVectorLine, {160, 100}, {100, 160});
    EXPECT_EQ(Pass(), 1);
    EXPECT_EQ(Live(kVectorCircle).size(), 1u);
    EXPECT_TRUE(Live(kVectorArc).empty());
    const auto lines = Live(kVectorLine);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].x1, 40.0);
    EXPECT_EQ(lines[1].x2, 100.0);
}

// The records left over that lie on a found circle go with it: for a range with arcs alone (a line
// and a free arc lying on an arc's circle stay) and one with a circle as well (those on the circle
// go with it).
TEST_F(WorkFileArcsTest, TheRecordsLeftOverGoWithACircleOnly) {
    for (const bool circle : {false, true}) {
        SCOPED_TRACE(circle);
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Sheet(400, 200);
        InkArc(300, 100, 60, 0, 360);
        AddChain(ArcVertices(300, 100, 60, 180, 120));
        if (circle) {
            InkArc(100, 100, 60, 0, 360);
            AddChain(ArcVertices(100, 100, 60, 0, 360));
        }
        // On the arc's circle, and on the circle's when there is one: a short line and a free arc
        // each.
        for (const double cx : {100.0, 300.0}) {
            Add(kVectorLine, {cx + 60.5, 100.5}, {cx + 59.5, 111.5});
            SeekVectorWorkFileEnd();
            ASSERT_EQ(AppendVectorRecord(kVectorArc, cx, 100, 60, 0, 1), 0);
            ASSERT_EQ(AppendVectorRecord(kVectorArc, cx, 40, cx - 60, 100, 2), 0);
        }
        EXPECT_EQ(Pass(), circle ? 2 : 1);
        // The circle took the line and the free arc on it; those on the arc's circle stay.
        EXPECT_EQ(Live(kVectorLine).size(), circle ? 1u : 2u);
    }
}

// The records an entity replaces are deleted a stretch of neighbours at a time, each stretch read
// at once: arcs and a circle with other records between them and records the circle takes further
// on (a line and both records of a free arc).
TEST_F(WorkFileArcsTest, RecordsReplacedAreDeletedByStretches) {
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    Sheet(420, 320);
    InkArc(100, 100, 60, 0, 360);
    InkArc(300, 150, 60, 0, 360);
    InkArc(100, 240, 50, 0, 360);
    AddChain(ArcVertices(100, 100, 60, 180, 120));
    Add(kVectorDashLine, {2, 310}, {20, 310});
    AddChain(ArcVertices(300, 150, 60, 0, 360));
    Add(kVectorLine, {2, 2}, {40, 2});
    AddChain(ArcVertices(100, 240, 50, 200, -90), Order::Mixed);
    Add(kVectorLine, {360.5, 150.5}, {359.5, 161.5});
    Add(kVectorDashLine, {30, 310}, {60, 310});
    SeekVectorWorkFileEnd();
    ASSERT_EQ(AppendVectorRecord(kVectorArc, 300, 150, 60, 0, 1), 0);
    ASSERT_EQ(AppendVectorRecord(kVectorArc, 300, 90, 240, 150, 2), 0);
    EXPECT_EQ(Pass(), 3);
    // Left: the two dash lines and the stray line.
    EXPECT_EQ(Live(kVectorLine).size(), 1u);
    EXPECT_EQ(Live(kVectorDashLine).size(), 2u);
    EXPECT_EQ(Live(kVectorCircle).size(), 1u);
    EXPECT_EQ(Live(kVectorArc).size(), 4u);
}

TEST_F(WorkFileArcsTest, MoreFindingsThanThePassHoldsLeaveEveryRecordAsItWas) {
    const int perRow = 64, spacing = 26, r = 10;
    const int count = kWorkFileArcCapacity + 1;
    const int rows = (count + perRow - 1) / perRow;
    Sheet(perRow * spacing + 20, rows * spacing + 20);
    BeginVectorAppendRun();
    for (int i = 0; i < count; ++i) {
        const double cx = 20 + (i % perRow) * spacing, cy = 20 + (i / perRow) * spacing;
        InkArc(cx, cy, r, 0, 360);
        AddChain(ArcVertices(cx, cy, r, 0, 360));
    }
    ASSERT_TRUE(FinishVectorAppendRun());
    const auto before = All();
    platform::ui::ClearMessageBoxLog();
    EXPECT_EQ(Pass(), kWorkFileArcsFull);
    EXPECT_EQ(All(), before);
    const auto& boxes = platform::ui::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Arc and Circle Identification");
    EXPECT_NE(boxes[0].text.find("4000"), std::string::npos) << boxes[0].text;

    // One fewer circle fits: every one is found.
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    for (int i = 0; i < count - 1; ++i) {
        const double cx = 20 + (i % perRow) * spacing, cy = 20 + (i / perRow) * spacing;
        AddChain(ArcVertices(cx, cy, r, 0, 360));
    }
    EXPECT_EQ(Pass(), kWorkFileArcCapacity);
    EXPECT_TRUE(Live(kVectorLine).empty());
}

// The pass reads its records a window at a time: a free arc whose two records lie either side of a
// window's edge goes with the circle traced after it.
TEST_F(WorkFileArcsTest, AFreeArcAcrossAReadWindowsEdgeGoesWithItsCircle) {
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    Sheet(400, 400);
    InkArc(200, 200, 60, 0, 360);
    BeginVectorAppendRun();
    // Scattered short lines on no circle up to the window's last record.
    for (int i = 0; i < 1023; ++i)
        Add(kVectorDashLine, {double(i % 37), double(i / 37)}, {double(i % 37) + 0.5, double(i / 37)});
    SeekVectorWorkFileEnd();
    EXPECT_EQ(AppendVectorRecord(kVectorArc, 200, 200, 60, 0, 1), 0);
    EXPECT_EQ(AppendVectorRecord(kVectorArc, 200, 140, 260, 200, 2), 0);
    AddChain(ArcVertices(200, 200, 60, 0, 360));
    for (int i = 0; i < 1500; ++i)
        Add(kVectorDashLine, {double(i % 37), 300.0 + i / 37}, {double(i % 37) + 0.5, 300.0 + i / 37});
    EXPECT_TRUE(FinishVectorAppendRun());
    EXPECT_EQ(Pass(), 1);
    EXPECT_EQ(Live(kVectorCircle).size(), 1u);
    EXPECT_TRUE(Live(kVectorArc).empty()) << "the arc across the window's edge goes with the circle";
    EXPECT_EQ(Live(kVectorDashLine).size(), 2523u) << "the lines on no circle stay";
}

} // namespace
