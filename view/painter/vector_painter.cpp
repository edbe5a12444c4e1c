// The vector painter: pens from the records, type colours and selection pens, culling, chains,
// solids and poly-Beziers, and the grab marks, all drawn in device pixels.
#include "view/painter/vector_painter.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/undo/pending_vector_edits.h"
#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/gdi.h"
#include "services/services.h"
#include "view/painter/arc_drawing.h"
#include "view/painter/device_mapping.h"
#include "view/painter/state.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

namespace gdi = platform::gdi;
using gdi::ColorRef;
using gdi::DcHandle;
using gdi::Point;
using gdi::Rgb;

namespace {

// The pen of the record in VectorRecordBuffer for an image mapping (the context may meanwhile hold
// the 1:1 device mapping the painter draws in).
gdi::PenHandle CreateVectorPenFor(DcHandle dc, const view::DeviceMapping& m, int style);

// Points reserved before painting starts, so that a lack of memory shows up before anything is
// drawn. AddPoint enlarges the buffer by the growth step below: 32000, then at least 40000.
constexpr size_t kPointBufferStart = 32000;
constexpr size_t kPointBufferGrowth = 8000;
// A solid polygon with more rings than this puts the further points into its last ring.
constexpr int kMaxRings = 512;
// Converts between file positions and record numbers: record n starts at n * kRecordBytes, which
// holds because the work file is a plain row of records of one size.
constexpr int64_t kRecordBytes = int64_t(kVectorRecordSize);
// Past this many records (about 350 MB decoded) a repaint reads the work file as it goes instead
// of keeping a decoded copy.
constexpr int64_t kMaxKeptRecords = int64_t(1) << 21;

// The decoded records for this repaint: those kept from the last one while the work file is as it
// was then, else read afresh and kept. nullptr when they are too many to keep or memory runs
// short; the painter then reads the file record by record. Leaves the file position at 0.
const std::vector<VectorRecord>* RecordsForRepaint() {
    RepaintRecordsState& kept = RepaintRecords;
    // Counts what is on disk, so buffered writes must be flushed before this is called, as Run
    // does.
    const int64_t onDisk = VectorWorkFileRecordsOnDisk();
    const void* stream = VectorStore.WorkFile.get();
    const uint64_t stamp = VectorWorkFileChangeStamp();
    // The stamp tells of changed contents, the stream of another work file and the count of
    // another length; the kept copy serves only if they all agree.
    if (kept.Stamp == stamp && kept.Stream == stream && kept.RecordsOnDisk == onDisk) return &kept.Records;
    // Drops the old copy before the new one is read, so the two do not take up memory together.
    kept = {};
    if (onDisk > kMaxKeptRecords) return nullptr;
    // Reading a record fills the shared VectorRecordBuffer, so its contents are saved here and put
    // back on the ways out below.
    const VectorRecord buffer = VectorStore.VectorRecordBuffer;
    try {
        kept.Records.reserve(size_t(onDisk));
        RewindVectorWorkFile();
        while (ReadNextVectorRecord() == 0)
            kept.Records.push_back(VectorStore.VectorRecordBuffer);
    } catch (const std::bad_alloc&) {
        kept = {};
        VectorStore.VectorRecordBuffer = buffer;
        RewindVectorWorkFile();
        return nullptr;
    }
    VectorStore.VectorRecordBuffer = buffer;
    RewindVectorWorkFile();
    // Finds the first selected record that is not deleted while the copy is fresh, so that
    // FindMarkedEntityInView can answer its commonest question without a search. It stays negative
    // when there is none.
    for (size_t i = 0; i < kept.Records.size() && kept.FirstLiveSelected < 0; ++i)
        if (kept.Records[i].mark == kMarkSelected && kept.Records[i].type > 0) kept.FirstLiveSelected = int64_t(i);
    // A read that stopped short of the file's end serves this repaint but is not kept.
    if (int64_t(kept.Records.size()) == onDisk) {
        kept.Stamp = stamp;
        kept.Stream = stream;
        kept.RecordsOnDisk = onDisk;
    }
    return &kept.Records;
}

// The kept records when they still stand for the work file, else nullptr.
const std::vector<VectorRecord>* KeptRecords() {
    const RepaintRecordsState& kept = RepaintRecords;
    // A stamp of 0 means that no complete copy is kept, which is how RecordsForRepaint leaves a
    // read that stopped short.
    if (kept.Stamp == 0 || kept.Stamp != VectorWorkFileChangeStamp() || kept.Stream != VectorStore.WorkFile.get())
        return nullptr;
    // Buffered records have to reach the disk before they can be counted.
    FlushVectorWorkFile();
    return kept.RecordsOnDisk == VectorWorkFileRecordsOnDisk() ? &kept.Records : nullptr;
}

// The types whose records join into one line and that DrawChain draws; solid polygons have a
// method of their own. Run also calls this with the negated type to recognise a deleted chain.
bool IsChainType(int t) {
    return t == kVectorPolyline || t == kVectorFrameLine || t == kVectorPolygon ||
           t == kVectorPolygonTemplate;
}
// An arc's first record holds its centre in x1, y1 and its radius in x2. A y2 other than 0 there
// marks the arc as a piece of a polyline.
bool IsArcPiece(const VectorRecord& r) {
    return r.type == kVectorArc && r.part == 1 && r.y2 != 0.0;
}
// Decides whether MakeOwnPen also makes the pattern brush for a selected entity.
bool IsSolid(int t) {
    return t == kVectorCircleSolid || t == kVectorPolygonSolid || t == kVectorPolyBezierSolid;
}
ColorRef RecordColour(const VectorRecord& r) {
    return Rgb(uint8_t(r.red & 0xFF), uint8_t(r.green & 0xFF), uint8_t(r.blue & 0xFF));
}

// The pens and brushes one call of the painter uses besides the records' own.
struct PenSet {
    gdi::PenHandle selected, frame, black, grey, red, blue, magenta, arcPiece, green, lightGreen, azure, cyan,
        dash, dashDot, dot, hatch, dottedAzure;
    gdi::BrushHandle greenBrush, lightGreenBrush, cyanBrush, blackBrush;
    // A stock object, so it is not in the destructor's list.
    gdi::GdiObject hollow = gdi::GetStockObject(gdi::HOLLOW_BRUSH);

    // An object created here must also be in the destructor's list, or one GDI handle leaks for
    // every call of the painter.
    PenSet() {
        selected = gdi::CreatePen(gdi::PS_DOT, 1, Rgb(160, 160, 160));
        frame = gdi::CreatePen(gdi::PS_DOT, 1, Rgb(255, 128, 128));
        black = gdi::CreatePen(gdi::PS_SOLID, 1, Rgb(0, 0, 0));
        grey = gdi::CreatePen(gdi::PS_SOLID, 1, Rgb(128, 128, 128));
        red = gdi::CreatePen(gdi::PS_SOLID, 1, Rgb(255, 0, 0));
        blue = gdi::CreatePen(gdi::PS_SOLID, 1, Rgb(0, 0, 255));
        magenta = gdi::CreatePen(gdi::PS_SOLID, 1, Rgb(255, 0, 255));
        arcPiece = gdi::CreatePen(gdi::PS_SOLID, 1, Rgb(82, 166, 82));
        green = gdi::CreatePen(gdi::PS_SOLID, 1, Rgb(0, 255, 0));
        lightGreen = gdi::CreatePen(gdi::PS_SOLID, 1, Rgb(160, 255, 160));
        azure = gdi::CreatePen(gdi::PS_SOLID, 1, Rgb(0, 160, 255));
        cyan = gdi::CreatePen(gdi::PS_SOLID, 1, Rgb(0, 255, 255));
        dash = gdi::CreatePen(gdi::PS_DASH, 1, Rgb(0, 0, 0));
        dashDot = gdi::CreatePen(gdi::PS_DASHDOT, 1, Rgb(0, 0, 0));
        dot = gdi::CreatePen(gdi::PS_DOT, 1, Rgb(0, 0, 0));
        hatch = gdi::CreatePen(gdi::PS_SOLID, 1, Rgb(196, 128, 96));
        dottedAzure = gdi::CreatePen(gdi::PS_DOT, 1, Rgb(0, 160, 255));
        greenBrush = gdi::CreateSolidBrush(Rgb(0, 255, 0));
        lightGreenBrush = gdi::CreateSolidBrush(Rgb(160, 255, 160));
        cyanBrush = gdi::CreateSolidBrush(Rgb(0, 255, 255));
        blackBrush = gdi::CreateSolidBrush(Rgb(0, 0, 0));
    }
    // None of these may still be selected in the context at this point. Run sees to that by
    // selecting the previous pen and brush again before it returns.
    ~PenSet() {
        for (gdi::GdiObject o : {gdi::GdiObject(selected),
                                 gdi::GdiObject(frame),
                                 gdi::GdiObject(black),
                                 gdi::GdiObject(grey),
                                 gdi::GdiObject(red),
                                 gdi::GdiObject(blue),
                                 gdi::GdiObject(magenta),
                                 gdi::GdiObject(arcPiece),
                                 gdi::GdiObject(green),
                                 gdi::GdiObject(lightGreen),
                                 gdi::GdiObject(azure),
                                 gdi::GdiObject(cyan),
                                 gdi::GdiObject(dash),
                                 gdi::GdiObject(dashDot),
                                 gdi::GdiObject(dot),
                                 gdi::GdiObject(hatch),
                                 gdi::GdiObject(dottedAzure),
                                 gdi::GdiObject(greenBrush),
                                 gdi::GdiObject(lightGreenBrush),
                                 gdi::GdiObject(cyanBrush),
                                 gdi::GdiObject(blackBrush)})
            gdi::DeleteObject(o);
    }
    // A copy would delete the same handles a second time.
    PenSet(const PenSet&) = delete;
    PenSet& operator=(const PenSet&) = delete;
};

// The pen and brushes made from the last record, reused while the attributes stay the same.
struct PenCache {
    // The attributes the cached objects were made from. `valid` stays false until the first
    // record, so these starting values are not taken for a match.
    int red = -1, green = -1, blue = -1, mark = -999, cap = 0, join = 0, style = 0, outline = 1;
    double width = 1.0;
    bool valid = false;
    gdi::PenHandle pen;
    gdi::BrushHandle brush;
    gdi::BrushHandle pattern;
    gdi::BitmapHandle patternBitmap;

    // Empties the handles so that nothing refers to a deleted object. It leaves `valid` alone, so
    // code that goes on drawing must make the objects anew, as MakeOwnPen does.
    void Release() {
        gdi::DeleteObject(pen);
        gdi::DeleteObject(brush);
        gdi::DeleteObject(pattern);
        gdi::DeleteObject(patternBitmap);
        pen = {};
        brush = {};
        pattern = {};
        patternBitmap = {};
    }
};

// The 8 x 8 pattern of a selected solid: the two diagonals in a lighter or darker shade of the colour.
gdi::BitmapHandle CreatePatternBitmap(const VectorRecord& r) {
    const int c[3] = {r.red & 0xFF, r.green & 0xFF, r.blue & 0xFF};
    // Counts the bright channels: with fewer than two the second shade goes 35 % towards white,
    // otherwise 35 % towards black. (200, 0, 0) gives (219, 89, 89), and (200, 200, 0) gives (130,
    // 130, 0), so the pattern stays visible on dark and light colours.
    const int bright = (c[0] >= 129) + (c[1] >= 129) + (c[2] >= 129);
    int second[3];
    for (int i = 0; i < 3; ++i)
        second[i] = bright < 2 ? int(c[i] + (255 - c[i]) * 0.35) : int(c[i] - c[i] * 0.35);
    gdi::BitmapInfoBlock info;
    info.bmiHeader.biWidth = 8;
    // A negative height makes row 0 the top row.
    info.bmiHeader.biHeight = -8;
    info.bmiHeader.biBitCount = 24;
    uint8_t* bits = nullptr;
    gdi::BitmapHandle bitmap = gdi::CreateDibSection(DcHandle{}, info, &bits);
    if (!bitmap || !bits) return bitmap;
    static constexpr uint8_t rows[8] = {129, 66, 36, 24, 24, 36, 66, 129};
    const uint32_t stride = gdi::GetDibStride(bitmap);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The highest bit of a row stands for its leftmost pixel; a set bit takes the second
            // shade.
            const int* v = (rows[y] & (0x80 >> x)) ? second : c;
            uint8_t* p = bits + size_t(y) * stride + size_t(x) * 3;
            // DIB bytes lie in the order blue, green, red.
            p[0] = uint8_t(v[2]);
            p[1] = uint8_t(v[1]);
            p[2] = uint8_t(v[0]);
        }
    return bitmap;
}

// Does one repaint. Run reads records in file order and hands the head of each visible entity to a
// Draw method, which reads the entity's further records itself through ReadNext. The file position
// is what they share: a Draw method must leave it at the first record that is not its own. Pens
// come from PenSet or from PenCache, which MakeOwnPen fills before the Draw method runs.
class Painter {
  public:
    // Takes the image mapping from the context now, because Run later switches the context to
    // device pixels. The corners may come in any order; min and max sort them.
    Painter(DcHandle dc, double left, double top, double right, double bottom)
        : dc_(dc), mapping_(view::DeviceMapping::Of(dc)), scaleX_(mapping_.ClientScaleX()),
          scaleY_(mapping_.ClientScaleY()), left_(std::min(left, right)), top_(std::min(top, bottom)),
          right_(std::max(left, right)), bottom_(std::max(top, bottom)) {}

    // To be called before Run; PaintVectors reports a failure and paints nothing.
    bool AllocatePoints() {
        try {
            points_.reserve(kPointBufferStart);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    void Run();

  private:
    // Converts image coordinates to whole device pixels. Drawing goes through this because Run has
    // set the 1:1 mapping on the context.
    Point Device(double x, double y) const {
        const PointD d = mapping_.ToClientScaled(x, y, scaleX_, scaleY_);
        const int off = ToolCursor.ToolPixelOffset;
        return {view::DeviceInt(d.x) + off, view::DeviceInt(d.y) + off};
    }
    bool AddPoint(Point p) {
        try {
            // Grows in fixed steps while at least two slots are still free, rather than leaving
            // the growth to push_back.
            if (points_.capacity() - points_.size() < 3)
                points_.reserve(points_.capacity() + kPointBufferGrowth);
            points_.push_back(p);
            return true;
        } catch (const std::bad_alloc&) {
            // Ends Run's loop after the current entity, and the message comes once at the end.
            // Callers that need the complete shape test failed_ before they draw.
            failed_ = true;
            return false;
        }
    }
    // LineTo leaves out the end pixel b, which is why some callers draw the line back again.
    void Line(Point a, Point b) {
        gdi::MoveToEx(dc_, a.x, a.y, nullptr);
        gdi::LineTo(dc_, b.x, b.y);
    }
    // What the painter itself last put into the context is not selected again (most records of a
    // drawing share one pen); after a helper that may select its own objects it is forgotten.
    void UsePen(gdi::GdiObject pen) {
        if (pen == inDcPen_) return;
        gdi::SelectObject(dc_, pen);
        inDcPen_ = pen;
    }
    void UseBrush(gdi::GdiObject brush) {
        if (brush == inDcBrush_) return;
        gdi::SelectObject(dc_, brush);
        inDcBrush_ = brush;
    }
    // Needed after a helper that selects objects of its own: otherwise UsePen would take the old
    // pen for still selected and skip it.
    void ForgetSelection() { inDcPen_ = inDcBrush_ = {}; }
    void MakeOwnPen(const VectorRecord& r, int style, int outline);
    // The pen of the precedence rule for an entity whose selection mark is `mark`.
    gdi::GdiObject PenFor(int16_t mark, gdi::PenHandle typePen) const {
        // A negative mark means selected and comes before everything else. Then follow
        // highlighting, type colours and last the record's own pen, so cache_ must already be
        // filled for this record.
        if (mark < 0) return pens_.selected;
        if (VectorPaint.VectorsHighlightedOn == 1) return pens_.black;
        if (ApplicationDefaults.ShowTypeColours == 1) return typePen;
        return cache_.pen;
    }
    // While vectors are rasterized into a one-bit buffer, black replaces the type colour. It
    // matters only where PenFor gets as far as the type pen.
    gdi::PenHandle BlackWhenOneBit(gdi::PenHandle typePen) const {
        return VectorPaint.RasterizingVectors == 1 && VectorPaint.PasteBufferOneBit == 1 ? pens_.black
                                                                                         : typePen;
    }
    // True only if both ends lie beyond the same side, so nothing visible is lost, though some
    // invisible lines pass. For a view from 0 to 100, a line from (-10, 5) to (5, -10) misses the
    // view but is still drawn. The extra 1 keeps lines on the right and bottom edge.
    bool Outside(double x1, double y1, double x2, double y2) const {
        return (y1 < top_ && y2 < top_) || (y1 > bottom_ + 1 && y2 > bottom_ + 1) ||
               (x1 < left_ && x2 < left_) || (x1 > right_ + 1 && x2 > right_ + 1);
    }
    // Expects ordered values, the minimum first; a box that only touches the view counts as
    // visible.
    bool BoxOutside(double minX, double minY, double maxX, double maxY) const {
        return left_ > maxX || right_ + 1 < minX || top_ > maxY || bottom_ + 1 < minY;
    }
    void SetMixFor(int64_t position);
    // The helper may change the selected objects, so the entity's own pen and brush are selected
    // again afterwards and the caller can go on drawing.
    void GrabSquare(Point p, gdi::BrushHandle brush = {}) {
        view::DrawGrabSquare(dc_, p.x, p.y, brush);
        ForgetSelection();
        RestoreCurrentObjects();
    }
    void GrabCircle(Point p) {
        view::DrawGrabCircle(dc_, p.x, p.y);
        ForgetSelection();
        RestoreCurrentObjects();
    }
    void RestoreCurrentObjects() {
        UsePen(currentPen_);
        UseBrush(currentBrush_);
    }
    // Remembers the pair as the entity's own, so that the grab marks can return to it. inDcPen_
    // and inDcBrush_ in contrast tell what the context holds.
    void Select(gdi::GdiObject pen, gdi::GdiObject brush) {
        currentPen_ = pen;
        currentBrush_ = brush;
        RestoreCurrentObjects();
    }

    // The record at the file position, from the decoded records when there are any (the position
    // and VectorRecordBuffer then end as a read of the file would leave them).
    bool ReadNext(VectorRecord* r, int64_t* position) {
        *position = TellVectorWorkFile();
        // Only a position on a record boundary can be turned into a record number; from another
        // position the file itself is read.
        if (records_ && *position % kRecordBytes == 0) {
            const size_t index = size_t(*position / kRecordBytes);
            if (index >= records_->size()) return false;
            // The shared VectorRecordBuffer is not filled for each record; Run copies the last one
            // into it at the end.
            lastRead_ = &(*records_)[index];
            *r = *lastRead_;
            // The file position moves on although the file is not read, because the Draw methods
            // peek ahead and step back with TellVectorWorkFile and SeekVectorWorkFile.
            SeekVectorWorkFile(*position + kRecordBytes);
            return true;
        }
        if (ReadNextVectorRecord() != 0) return false;
        lastRead_ = nullptr;
        *r = VectorStore.VectorRecordBuffer;
        return true;
    }

    void DrawTwoPoint(const VectorRecord& r);
    void DrawCircle(const VectorRecord& r);
    void DrawArc(const VectorRecord& r);
    void DrawBezier(const VectorRecord& r);
    void DrawChain(const VectorRecord& first, int64_t firstPosition);
    void DrawPolygonSolid(const VectorRecord& first);
    void DrawPolyBezier(const VectorRecord& first);
    bool ReadBezierChain(const VectorRecord& first, std::vector<PointD>& controls);
    void FillShape(const VectorRecord& first, const std::vector<PointD>& outside);
    void StrokeCollected(bool close);

    DcHandle dc_;
    view::DeviceMapping mapping_;
    double scaleX_, scaleY_; // mapping_'s, worked out once
    double left_, top_, right_, bottom_;
    // One buffer for the chains, solids and curves; each of them starts with it empty.
    std::vector<Point> points_;
    bool failed_ = false;
    // Points into RepaintRecords, so that copy must not be replaced while Run is at work. Null
    // means that the file is read record by record.
    const std::vector<VectorRecord>* records_ = nullptr;
    const VectorRecord* lastRead_ = nullptr;
    PenSet pens_;
    PenCache cache_;
    gdi::GdiObject currentPen_;
    gdi::GdiObject currentBrush_;
    gdi::GdiObject inDcPen_;
    gdi::GdiObject inDcBrush_;
    // The mix mode for records that are not being dragged: R2_NOT when only the selection is
    // painted, else R2_COPYPEN.
    int baseMix_ = gdi::R2_COPYPEN;
    // The chain whose head was met last: its position and whether it is deleted.
    int64_t chainHeadPosition_ = -1;
    bool chainHeadDeleted_ = false;
};

void Painter::MakeOwnPen(const VectorRecord& r, int style, int outline) {
    PenCache& c = cache_;
    // The dash lengths are not part of the comparison, so a record with dashes of its own gets a
    // new pen each time.
    if (c.valid && c.red == r.red && c.green == r.green && c.blue == r.blue && c.width == r.width &&
        c.mark == r.mark && c.cap == r.endCap && c.join == r.join && c.style == style &&
        c.outline == outline && r.dashCount == 0)
        return;
    // Nothing of the previous record's may stay selected while it is deleted.
    UsePen(pens_.black);
    UseBrush(pens_.hollow);
    c.Release();
    // CreateVectorPenFor reads its record from the shared buffer, so r is placed there for the
    // call and the former contents are put back.
    VectorRecord saved = VectorStore.VectorRecordBuffer;
    VectorStore.VectorRecordBuffer = r;
    c.pen = CreateVectorPenFor(dc_, mapping_, style);
    VectorStore.VectorRecordBuffer = saved;
    c.brush = gdi::CreateSolidBrush(RecordColour(r));
    // Only solids pass 0 here, and only they need the pattern brush for their selected state.
    // Since `outline` is compared above, a solid after an outline of the same colour does not find
    // the pattern missing.
    if (outline == 0) {
        c.patternBitmap = CreatePatternBitmap(r);
        c.pattern = gdi::CreatePatternBrush(c.patternBitmap);
    }
    c.red = r.red, c.green = r.green, c.blue = r.blue, c.width = r.width, c.mark = r.mark;
    c.cap = r.endCap, c.join = r.join, c.style = style, c.outline = outline;
    c.valid = true;
}

// While a grab point is dragged, the records whose positions are in the pending undo store are
// drawn inverted, so a second pass takes them off. Run calls this for the record it has just read;
// the records that a Draw method reads after it share its mix.
void Painter::SetMixFor(int64_t position) {
    if (VectorPaint.MoveGrabPointDragging != 1) return;
    const PendingUndoStoreState& u = PendingUndoStore;
    bool moved = false;
    for (int32_t i = 0; i < u.SavedCount && !moved; ++i)
        moved = u.SavedPositions[size_t(i)] == position;
    gdi::SetROP2(dc_, moved ? gdi::R2_NOT : baseMix_);
}

// Draws the types that fit into one record: lines, arrows and points. Selection and type colour
// are settled by PenFor; an unknown type returns before any grab mark is drawn.
void Painter::DrawTwoPoint(const VectorRecord& r) {
    const Point a = Device(r.x1, r.y1), b = Device(r.x2, r.y2);
    const int t = r.type;
    const bool rasterizing = VectorPaint.RasterizingVectors == 1;
    switch (t) {
    case kVectorLine:
        Select(PenFor(r.mark, pens_.red), pens_.hollow);
        Line(a, b);
        // The way back sets the end pixel that LineTo left out.
        if (rasterizing) Line(b, a);
        break;
    case kVectorPoint: {
        Select(PenFor(r.mark, pens_.red), pens_.hollow);
        // The arm of the cross is half the tool offset if that gives at least 4, else 3. An offset
        // of 10 gives 5; the offset of 0 that Run sets gives 3.
        const int k = ToolCursor.ToolPixelOffset / 2 >= 4 ? ToolCursor.ToolPixelOffset / 2 : 3;
        Line({a.x - k, a.y}, {a.x + k, a.y});
        Line({a.x, a.y - k}, {a.x, a.y + k});
        break;
    }
    case kVectorArrowLine1:
    case kVectorArrowLine2:
    case kVectorArrowLine3:
        Select(PenFor(r.mark, BlackWhenOneBit(pens_.grey)), pens_.hollow);
        Line(a, b);
        if (rasterizing) Line(b, a);
        // The helper may select its own objects, so the remembered selection no longer holds.
        view::DrawArrowHeadWith(dc_, mapping_, a.x, a.y, b.x, b.y, t, r.arrowSize);
        ForgetSelection();
        break;
    case kVectorDashLine:
        Select(PenFor(r.mark, pens_.dash), pens_.hollow);
        // Dashed types are drawn one way only: a pass back would start the pattern at the other
        // end and could fill its gaps.
        Line(a, b);
        break;
    case kVectorDashDotLine:
        Select(PenFor(r.mark, pens_.dashDot), pens_.hollow);
        Line(a, b);
        break;
    case kVectorDotLine:
        Select(PenFor(r.mark, pens_.dot), pens_.hollow);
        Line(a, b);
        break;
    case kVectorHatchLine:
        Select(PenFor(r.mark, BlackWhenOneBit(pens_.hatch)), pens_.hollow);
        Line(a, b);
        if (rasterizing) Line(b, a);
        break;
    default:
        return;
    }
    if (ApplicationDefaults.ShowGrabLines == 1) {
        GrabSquare(a);
        // A point has a single position, so it gets one mark.
        if (t != kVectorPoint) GrabSquare(b);
    }
}

namespace {

// Seven control points are two cubic pieces, the least that counts as closed here. The ends are
// compared exactly, so a gap however small leaves the curve open.
bool ClosedCurve(const std::vector<PointD>& c) {
    return c.size() >= 7 && c.front().x == c.back().x && c.front().y == c.back().y;
}

// Points along a chain of cubic pieces, eight a piece: near enough to tell what lies inside.
std::vector<PointD> AlongCurve(const std::vector<PointD>& c) {
    std::vector<PointD> out;
    // Pieces share their end points, so the step is 3: 7 control points are 2 pieces and give 16
    // points.
    for (size_t i = 0; i + 3 < c.size(); i += 3)
        for (int k = 0; k < 8; ++k) {
            // t stops at 7/8 because t = 1 is the first point of the next piece. The very last
            // point is left out too; InsideRing joins the last point to the first anyway.
            const double t = k / 8.0, u = 1 - t;
            out.push_back({u * u * u * c[i].x + 3 * u * u * t * c[i + 1].x + 3 * u * t * t * c[i + 2].x + t * t * t * c[i + 3].x,
                           u * u * u * c[i].y + 3 * u * u * t * c[i + 1].y + 3 * u * t * t * c[i + 2].y + t * t * t * c[i + 3].y});
        }
    return out;
}

// Counts the edges that a ray from q to the right crosses; an odd number means inside. For a
// square from 0 to 10 and q = (5, 5) only the edge at x = 10 counts, so q is inside. An empty ring
// gives false.
bool InsideRing(const std::vector<PointD>& ring, PointD q) {
    bool inside = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const PointD a = ring[j], b = ring[i];
        // One end of the range is included and the other is not, so a corner shared by two edges
        // is not counted twice. Level edges fail both tests, which also keeps the division below
        // from dividing by 0.
        if ((a.y <= q.y && q.y < b.y) || (b.y <= q.y && q.y < a.y))
            if (a.x + (q.y - a.y) / (b.y - a.y) * (b.x - a.x) > q.x) inside = !inside;
    }
    return inside;
}

// A circle's box as four quarter pieces, starting on the right.
std::vector<PointD> CircleCurve(const VectorRecord& r) {
    // The radius comes from the width alone, so the box is taken to be square.
    const double cx = (r.x1 + r.x2) / 2, cy = (r.y1 + r.y2) / 2, rad = std::fabs(r.x2 - r.x1) / 2;
    // The distance of the control points at which a cubic piece comes very close to a quarter
    // circle.
    const double k = rad * 0.5522847498307936;
    // Thirteen points, four pieces with shared ends. The last equals the first exactly, so the
    // figure is closed.
    return {{cx + rad, cy}, {cx + rad, cy + k}, {cx + k, cy + rad}, {cx, cy + rad}, {cx - k, cy + rad},
            {cx - rad, cy + k}, {cx - rad, cy}, {cx - rad, cy - k}, {cx - k, cy - rad}, {cx, cy - rad},
            {cx + k, cy - rad}, {cx + rad, cy - k}, {cx + rad, cy}};
}

} // namespace

void Painter::DrawCircle(const VectorRecord& r) {
    const Point a = Device(r.x1, r.y1), b = Device(r.x2, r.y2);
    const int w = std::abs(b.x - a.x), h = std::abs(b.y - a.y);
    // Circles under 3 device pixels are left out, as are those whose size goes beyond the 16-bit
    // range. The records are single, so returning early leaves the file position right.
    if (w < 3 || h < 3 || w > 32766 || h > 32766) return;
    const bool solid = r.type == kVectorCircleSolid;
    gdi::GdiObject pen, brush = pens_.hollow;
    if (r.mark < 0) {
        pen = pens_.selected;
        if (solid) brush = cache_.pattern;
    } else if (VectorPaint.VectorsHighlightedOn == 1) {
        pen = pens_.black;
        if (solid) brush = pens_.blackBrush;
    } else if (ApplicationDefaults.ShowTypeColours == 1) {
        pen = solid ? pens_.green : pens_.blue;
        if (solid) brush = pens_.greenBrush;
    } else {
        pen = cache_.pen;
        if (solid) brush = cache_.brush;
    }
    // FillShape reads the holes that follow and chooses its own pen and brush, so the choice made
    // above does not apply here.
    if (!solid && r.polyPieces == 1) {
        // A traced shape's round outside (a washer, a dot): filled with its holes.
        FillShape(r, CircleCurve(r));
        return;
    }
    Select(pen, brush);
    gdi::Ellipse(dc_, a.x, a.y, b.x, b.y);
    if (ApplicationDefaults.ShowGrabLines == 1) {
        // Half the height serves as the radius: for a box from 10 to 30 it is 10, which puts the
        // round mark at the middle of the y1 edge and the square one in the centre.
        const double half = (r.y2 - r.y1) / 2;
        GrabCircle(Device(r.x1 + half, r.y1));
        GrabSquare(Device(r.x1 + half, r.y1 + half));
    }
}

// An arc is two records: r has the centre and radius, the second the two end points and the
// selection mark that counts.
void Painter::DrawArc(const VectorRecord& r) {
    VectorRecord second;
    int64_t position;
    const int64_t back = TellVectorWorkFile();
    // If the next record does not complete the pair, nothing is drawn and the position goes back,
    // so that Run reads that record as an entity of its own.
    if (!ReadNext(&second, &position) || second.type != kVectorArc || second.part == 1) {
        SeekVectorWorkFile(back);
        return;
    }
    const double cx = r.x1, cy = r.y1, radius = r.x2;
    // Tests the box of the full circle, which surely holds the arc. The test comes after the
    // second record is read, so a culled arc is still passed over whole.
    if (BoxOutside(cx - radius, cy - radius, cx + radius, cy + radius)) return;
    Select(PenFor(second.mark, BlackWhenOneBit(pens_.magenta)), pens_.hollow);
    const int grab = ApplicationDefaults.ShowGrabLines;
    view::DrawArcAsBezierWith(dc_, mapping_, cx, cy, radius, second.x1, second.y1, second.x2, second.y2);
    ForgetSelection();
    RestoreCurrentObjects();
    if (grab == 1) {
        GrabSquare(Device(second.x1, second.y1));
        GrabSquare(Device(second.x2, second.y2));
    }
}

// A single cubic piece in two records, with two control points in each; the mark of the second
// record decides the pen.
void Painter::DrawBezier(const VectorRecord& r) {
    VectorRecord second;
    int64_t position;
    const int64_t back = TellVectorWorkFile();
    if (!ReadNext(&second, &position) || second.type != r.type || second.part == 1) {
        SeekVectorWorkFile(back);
        return;
    }
    const PointD c[4] = {{r.x1, r.y1}, {r.x2, r.y2}, {second.x1, second.y1}, {second.x2, second.y2}};
    // A cubic curve stays within the box of its control points, so a box outside the view proves
    // that the curve is not visible.
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const PointD& p : c) {
        minX = std::min(minX, RoundHalfAway(p.x)), maxX = std::max(maxX, RoundHalfAway(p.x));
        minY = std::min(minY, RoundHalfAway(p.y)), maxY = std::max(maxY, RoundHalfAway(p.y));
    }
    if (BoxOutside(minX, minY, maxX, maxY)) return;
    Point d[4];
    for (int i = 0; i < 4; ++i)
        d[i] = Device(c[i].x, c[i].y);
    Select(PenFor(second.mark, BlackWhenOneBit(pens_.azure)), pens_.hollow);
    gdi::PolyBezier(dc_, d, 4);
    if (ApplicationDefaults.ShowGrabLines == 1) {
        GrabSquare(d[0]);
        GrabSquare(d[3]);
    }
    // Shows the two handles, from each end point to its control point, in addition to the curve
    // itself.
    if (VectorViewOptions.ShowBezierControls == 1) {
        Select(pens_.dottedAzure, pens_.hollow);
        Line(d[0], d[1]);
        Line(d[2], d[3]);
        GrabCircle(d[1]);
        GrabCircle(d[2]);
    }
}

// Draws the points gathered so far as one line and empties the buffer. A single point draws
// nothing but is dropped too.
void Painter::StrokeCollected(bool close) {
    if (points_.size() >= 2) {
        if (close) AddPoint(points_.front());
        gdi::Polyline(dc_, points_.data(), int(points_.size()));
    }
    points_.clear();
}

// Draws from `first` up to the record before the next head or foreign type, whether `first` is a
// head or a piece met on its own. Straight pieces are gathered into one Polyline so that the pen's
// joins apply at the corners; templates are drawn piece by piece.
void Painter::DrawChain(const VectorRecord& first, int64_t firstPosition) {
    (void)firstPosition;
    const int type = first.type;
    const bool frame = type == kVectorFrameLine;
    const bool templ = type == kVectorPolygonTemplate;
    if (frame && first.mark >= 0) {
        // A frame is only shown while selected; its pieces are passed over with it.
        VectorRecord r;
        int64_t p;
        int64_t back = TellVectorWorkFile();
        // `back` follows the last piece that belongs to the frame, so the record that ended the
        // loop is read again by Run.
        while (ReadNext(&r, &p) && IsChainType(r.type) && r.part != 1)
            back = TellVectorWorkFile();
        SeekVectorWorkFile(back);
        return;
    }
    // Frames and templates have fixed pens; the other chains follow the rule of PenFor by the mark
    // of their first record.
    gdi::GdiObject chainPen = frame   ? gdi::GdiObject(pens_.frame)
                              : templ ? gdi::GdiObject(pens_.selected)
                                      : PenFor(first.mark, pens_.green);
    Select(chainPen, pens_.hollow);
    points_.clear();
    const Point start = Device(first.x1, first.y1);
    Point last = Device(first.x2, first.y2);
    Point lastStart = start;
    if (templ) {
        Line(start, last);
    } else {
        AddPoint(start);
        AddPoint(last);
    }
    const bool grabs = ApplicationDefaults.ShowGrabLines == 1 && !frame;
    if (grabs) {
        GrabSquare(start);
        GrabSquare(last);
    }
    Point chainFirst = start;
    for (;;) {
        const int64_t back = TellVectorWorkFile();
        VectorRecord r;
        int64_t position;
        if (!ReadNext(&r, &position)) break;
        // An arc inside the chain takes two records and may have another pen. The straight part so
        // far is therefore drawn first, and a new one starts at the arc's end.
        if (IsArcPiece(r)) {
            VectorRecord second;
            int64_t p2;
            if (!ReadNext(&second, &p2)) break;
            StrokeCollected(false);
            gdi::GdiObject piecePen =
                second.mark < 0 ? gdi::GdiObject(pens_.selected)
                                : (ApplicationDefaults.ShowTypeColours == 1 ? gdi::GdiObject(pens_.arcPiece)
                                                                            : gdi::GdiObject(pens_.black));
            Select(piecePen, pens_.hollow);
            view::DrawArcAsBezierWith(dc_, mapping_, r.x1, r.y1, r.x2, second.x1, second.y1, second.x2,
                                      second.y2);
            ForgetSelection();
            Select(chainPen, pens_.hollow);
            lastStart = Device(second.x1, second.y1);
            last = Device(second.x2, second.y2);
            AddPoint(last);
            continue;
        }
        // A part of 1 is the head of the next chain. Stepping back lets Run meet that record
        // again.
        if (!IsChainType(r.type) || r.part == 1) {
            SeekVectorWorkFile(back);
            break;
        }
        lastStart = Device(r.x1, r.y1);
        last = Device(r.x2, r.y2);
        if (templ) {
            Line(lastStart, last);
        } else {
            if (points_.empty()) AddPoint(lastStart);
            // Only the end point is added, as a piece is taken to start where the one before it
            // ended.
            AddPoint(last);
        }
        if (grabs) GrabSquare(last);
    }
    if (!templ) StrokeCollected(type == kVectorPolygon);
    // Goes back along the last piece to set the end pixel that the forward drawing leaves out.
    if (VectorPaint.RasterizingVectors == 1) Line(last, lastStart);
    if (ApplicationDefaults.ShowGrabPolylines == 1 && !frame) {
        GrabSquare(chainFirst, pens_.greenBrush);
        GrabSquare(last, pens_.greenBrush);
    }
}

// Gathers the rings of a filled polygon into points_, with the number of points of each ring in
// counts. The sum of counts must equal the size of points_, because PolyPolygon splits the points
// by it.
void Painter::DrawPolygonSolid(const VectorRecord& first) {
    std::vector<int> counts;
    // Only if the first record has polyPieces set do later records with polyPieces set begin a new
    // ring; otherwise it is one ring throughout.
    const bool rings = first.polyPieces != 0;
    points_.clear();
    auto add = [&](const VectorRecord& r, bool startsRing) {
        // A ring that has no points yet is used instead of starting another, so no empty ring gets
        // between.
        if (startsRing && (counts.empty() || counts.back() > 0)) {
            if (int(counts.size()) >= kMaxRings)
                startsRing = false;
            else
                counts.push_back(0);
        }
        for (const Point p : {Device(r.x1, r.y1), Device(r.x2, r.y2)}) {
            // Lines that follow on share a corner, and it is stored once: A-B and B-C give A, B,
            // C. The test on the count keeps a ring's first point from being compared with the
            // ring before.
            if (counts.back() > 0 && points_.back() == p) continue;
            if (!AddPoint(p)) return;
            ++counts.back();
        }
    };
    // The first ring has to exist before add is called, as add uses counts.back() at once.
    counts.push_back(0);
    add(first, false);
    double minX = std::min(first.x1, first.x2), maxX = std::max(first.x1, first.x2);
    double minY = std::min(first.y1, first.y2), maxY = std::max(first.y1, first.y2);
    for (;;) {
        const int64_t back = TellVectorWorkFile();
        VectorRecord r;
        int64_t position;
        if (!ReadNext(&r, &position)) break;
        if (r.type != kVectorPolygonSolid || r.part == 1) {
            SeekVectorWorkFile(back);
            break;
        }
        add(r, rings && r.polyPieces != 0);
        minX = std::min({minX, r.x1, r.x2}), maxX = std::max({maxX, r.x1, r.x2});
        minY = std::min({minY, r.y1, r.y2}), maxY = std::max({maxY, r.y1, r.y2});
    }
    // Visibility can be judged only when the whole polygon has been read; by then the file
    // position is also past it.
    if (failed_ || BoxOutside(minX, minY, maxX, maxY)) {
        points_.clear();
        return;
    }
    gdi::GdiObject pen, brush;
    const bool several = counts.size() > 1;
    if (first.mark < 0) {
        pen = pens_.selected, brush = cache_.pattern;
    } else if (ApplicationDefaults.ShowTypeColours != 1) {
        pen = cache_.pen, brush = cache_.brush;
    } else if (VectorPaint.VectorsHighlightedOn == 1) {
        pen = pens_.black, brush = cache_.brush;
    } else {
        // Under type colours, light green tells a polygon of several rings from a plain one.
        pen = several ? pens_.lightGreen : pens_.green;
        brush = several ? pens_.lightGreenBrush : pens_.greenBrush;
    }
    Select(pen, brush);
    // With ALTERNATE a ring inside another becomes a hole; with WINDING it depends on the
    // directions of the rings.
    const int oldFill = gdi::SetPolyFillMode(dc_, first.windingFill == 1 ? gdi::WINDING : gdi::ALTERNATE);
    if (several)
        gdi::PolyPolygon(dc_, points_.data(), counts.data(), int(counts.size()));
    else if (points_.size() >= 2)
        gdi::Polygon(dc_, points_.data(), int(points_.size()));
    gdi::SetPolyFillMode(dc_, oldFill);
    if (ApplicationDefaults.ShowGrabPolylines == 1 && !points_.empty())
        GrabSquare(points_.front(), pens_.greenBrush);
    points_.clear();
}

// The control points of the chain of Bézier pairs that starts at `first` (its family's records
// up to the next chain's head); false when `first` has no second record.
bool Painter::ReadBezierChain(const VectorRecord& first, std::vector<PointD>& controls) {
    const int family = first.type;
    controls.clear();
    // Reads the partner of record a and appends the control points of the piece. Without a partner
    // the position returns to just after a.
    auto takePair = [&](const VectorRecord& a, bool isFirst) -> bool {
        VectorRecord b;
        int64_t p;
        const int64_t back = TellVectorWorkFile();
        if (!ReadNext(&b, &p) || b.type != family || b.part == 1) {
            SeekVectorWorkFile(back);
            return false;
        }
        // Only the first piece gives its start point; later ones start at the end before them. Two
        // pairs give 7 points, n pairs 3n + 1.
        if (isFirst) controls.push_back({a.x1, a.y1});
        controls.push_back({a.x2, a.y2});
        controls.push_back({b.x1, b.y1});
        controls.push_back({b.x2, b.y2});
        return true;
    };
    if (!takePair(first, true)) return false;
    for (;;) {
        const int64_t back = TellVectorWorkFile();
        VectorRecord r;
        int64_t position;
        if (!ReadNext(&r, &position)) break;
        // A further pair starts with part 1 and polyPieces 0, while polyPieces other than 0 is the
        // head of the next chain. If the pair is incomplete, the step back goes to before r, not
        // only to before its partner.
        if (r.type != family || r.part != 1 || r.polyPieces != 0 || !takePair(r, false)) {
            SeekVectorWorkFile(back);
            break;
        }
    }
    return true;
}

// A closed contour of a traced shape, filled in its pen's colour together with the closed curves
// and circles after it that lie inside it (its holes and their islands), even-odd: the outline of
// a filled drawing shows as the shape it is.
void Painter::FillShape(const VectorRecord& first, const std::vector<PointD>& outside) {
    std::vector<std::vector<PointD>> figures{outside};
    // The outside as a polygon, used only to test what lies inside; the drawing uses the true
    // curves.
    const std::vector<PointD> ring = AlongCurve(outside);
    std::vector<PointD> controls;
    for (;;) {
        const int64_t back = TellVectorWorkFile();
        VectorRecord r;
        int64_t position;
        if (!ReadNext(&r, &position)) break;
        // A circle belongs to the shape if its centre lies inside and polyPieces is 0; with 1 it
        // would be the outside of a shape of its own.
        if (r.type == kVectorCircle && r.polyPieces == 0 &&
            InsideRing(ring, {(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2})) {
            figures.push_back(CircleCurve(r));
            continue;
        }
        // The order of the tests matters: ReadBezierChain moves the file position, so the cheap
        // tests on r come first. If a later test fails, the step back below undoes the reading.
        // For a curve, the start point decides whether it lies inside.
        if (r.type == kVectorPolyBezier && r.part == 1 && r.polyPieces != 0 && ReadBezierChain(r, controls) &&
            ClosedCurve(controls) && InsideRing(ring, controls.front())) {
            figures.push_back(controls);
            continue;
        }
        // The first record that does not belong ends the shape, so holes must follow their outside
        // directly in the file.
        SeekVectorWorkFile(back);
        break;
    }
    // The outside's box is enough, since the figures gathered start or are centred within it. The
    // records are already consumed, so a culled shape is passed over with its holes.
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const PointD& c : outside) {
        minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
    }
    if (failed_ || BoxOutside(minX, minY, maxX, maxY)) return;
    gdi::GdiObject pen, brush;
    if (first.mark < 0) {
        pen = pens_.selected, brush = cache_.pattern;
    } else if (VectorPaint.VectorsHighlightedOn == 1) {
        pen = pens_.black, brush = pens_.blackBrush;
    } else if (ApplicationDefaults.ShowTypeColours == 1) {
        pen = pens_.cyan, brush = pens_.cyanBrush;
    } else {
        pen = cache_.pen, brush = cache_.brush;
    }
    Select(pen, brush);
    // Even-odd: a point in the outside only is filled, one also in a hole counts two and stays
    // empty, and one on an island in that hole counts three and is filled again.
    const int oldFill = gdi::SetPolyFillMode(dc_, gdi::ALTERNATE);
    // The figures have to be in one path, since the fill mode works on them together; filled one
    // by one, the holes would be painted over.
    gdi::BeginPath(dc_);
    for (const std::vector<PointD>& figure : figures) {
        // The first point of a PolyBezier call starts a new figure, and CloseFigure ends it, so
        // the outlines are not joined to each other.
        points_.clear();
        for (const PointD& c : figure)
            if (!AddPoint(Device(c.x, c.y))) break;
        if (failed_) break;
        gdi::PolyBezier(dc_, points_.data(), int(points_.size()));
        gdi::CloseFigure(dc_);
    }
    gdi::EndPath(dc_);
    gdi::StrokeAndFillPath(dc_);
    gdi::SetPolyFillMode(dc_, oldFill);
    points_.clear();
}

// Draws a chain of cubic pieces as a stroke or, for the solid type, filled. A closed chain of the
// plain type goes to FillShape, which also takes over the holes that follow it.
void Painter::DrawPolyBezier(const VectorRecord& first) {
    const int family = first.type;
    points_.clear();
    std::vector<PointD> controls;
    // A head without its second record draws nothing; ReadBezierChain has already put the position
    // back.
    if (!ReadBezierChain(first, controls)) return;
    if (family == kVectorPolyBezier && ClosedCurve(controls)) {
        FillShape(first, controls);
        return;
    }
    // The box of the control points holds the whole curve, so it is enough for the visibility
    // test.
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const PointD& c : controls) {
        minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
        if (!AddPoint(Device(c.x, c.y))) break;
    }
    if (failed_ || BoxOutside(minX, minY, maxX, maxY)) {
        points_.clear();
        return;
    }
    const bool solid = family == kVectorPolyBezierSolid;
    gdi::GdiObject pen, brush = pens_.hollow;
    if (first.mark < 0) {
        pen = pens_.selected;
        if (solid) brush = cache_.pattern;
    } else if (VectorPaint.VectorsHighlightedOn == 1) {
        pen = pens_.black;
        if (solid) brush = pens_.blackBrush;
    } else if (ApplicationDefaults.ShowTypeColours == 1) {
        pen = pens_.cyan;
        if (solid) brush = pens_.cyanBrush;
    } else {
        pen = cache_.pen;
        if (solid) brush = cache_.brush;
    }
    Select(pen, brush);
    if (solid) {
        const int oldFill = gdi::SetPolyFillMode(dc_, first.windingFill == 1 ? gdi::WINDING : gdi::ALTERNATE);
        // Filling needs a path, as PolyBezier alone only strokes. CloseFigure joins the end to the
        // start with a straight line if they differ.
        gdi::BeginPath(dc_);
        gdi::PolyBezier(dc_, points_.data(), int(points_.size()));
        gdi::CloseFigure(dc_);
        gdi::EndPath(dc_);
        gdi::StrokeAndFillPath(dc_);
        gdi::SetPolyFillMode(dc_, oldFill);
    } else {
        gdi::PolyBezier(dc_, points_.data(), int(points_.size()));
    }
    points_.clear();
}

// Paints the work file once from start to end and gives the context back with its mapping, mix
// mode, background, pen and brush as they were. The order at the start matters: pending edits are
// undone, writes are flushed, then the records are fetched and the mapping is switched.
void Painter::Run() {
    const ColorRef oldBk = gdi::GetBkColor(dc_);
    const int oldBkMode = gdi::GetBkMode(dc_);
    const int oldMix = gdi::GetROP2(dc_);
    // With filter -1 only selected entities are painted, and inverted, so a second pass over the
    // same view takes them off again.
    baseMix_ = VectorPaint.VectorFilter == -1 ? gdi::R2_NOT : gdi::R2_COPYPEN;
    gdi::SetROP2(dc_, baseMix_);
    const gdi::GdiObject oldPen = gdi::GetCurrentPen(dc_);
    const gdi::GdiObject oldBrush = gdi::GetCurrentBrush(dc_);
    Select(pens_.black, pens_.hollow);
    ToolCursor.ToolPixelOffset = 0;

    // Comes before the flush and the decoding, so that the records read below already include its
    // effect.
    if (VectorPaint.VectorUndoActive == 1) (void)UndoPendingVectorEdits();
    FlushVectorWorkFile();
    records_ = RecordsForRepaint();
    RewindVectorWorkFile();
    // Points are converted with the image mapping and drawn in device pixels.
    view::SetDeviceMapping(dc_);

    VectorRecord r;
    int64_t position;
    // One turn handles one record that Run reads itself; the Draw methods move the position past
    // the records they use.
    while (!failed_ && ReadNext(&r, &position)) {
        const int type = r.type;
        // A deleted record has its type negated. The state of the last head is kept so that pieces
        // left after a deleted head are not drawn.
        if (r.part == 1 && IsChainType(type)) {
            chainHeadPosition_ = position;
            chainHeadDeleted_ = false;
        } else if (r.part == 1 && IsChainType(-type)) {
            chainHeadPosition_ = position;
            chainHeadDeleted_ = true;
        }
        SetMixFor(position);
        // These types are passed over whatever their mark is.
        if (type >= 40 && type <= 43) continue;
        const bool selected = r.mark < 0;
        // Filter -1 keeps only selected records and 1 only unselected ones. Arcs and Béziers pass
        // both tests for now, because the mark that counts is in their second record.
        if (VectorPaint.VectorFilter == -1 && !selected && type != kVectorArc && type != kVectorBezier)
            continue;
        if (VectorPaint.VectorFilter == 1 && selected && type != kVectorArc && type != kVectorBezier)
            continue;
        if (type <= 0) continue;
        // A curve is drawn from its head; a second record met on its own is skipped.
        if ((type == kVectorArc || type == kVectorBezier || type == kVectorPolyBezier ||
             type == kVectorPolyBezierSolid) &&
            r.part != 1)
            continue;
        const bool chain = IsChainType(type) || type == kVectorPolygonSolid;
        const bool curve = type == kVectorCircle || type == kVectorCircleSolid || type == kVectorArc ||
                           type == kVectorBezier || type == kVectorPolyBezier ||
                           type == kVectorPolyBezierSolid;
        // Only a two-point entity can be judged by one record. The later pieces of a chain may be
        // visible though its first is not, and curves reach beyond their first points, so those
        // methods test for themselves.
        if (!chain && !curve && Outside(r.x1, r.y1, r.x2, r.y2)) continue;
        // The numbers are the pen styles of CreateVectorPenFor: 1 dash, 2 dot, 3 dash-dot, 0
        // solid.
        const int style = type == kVectorDashLine      ? 1
                          : type == kVectorDotLine     ? 2
                          : type == kVectorDashDotLine ? 3
                                                       : 0;
        // Must run before the Draw method, which takes its own-colour pen, brush and pattern from
        // the cache.
        MakeOwnPen(r, style, IsSolid(type) ? 0 : 1);
        if (type == kVectorArc || type == kVectorBezier) {
            // The selection of a two-record curve is its second record's; peek at it for the filter.
            const int64_t back = TellVectorWorkFile();
            VectorRecord second;
            int64_t p2;
            bool secondSelected = selected;
            if (ReadNext(&second, &p2)) secondSelected = second.mark < 0;
            SeekVectorWorkFile(back);
            // A pair that the filter rejects is read on past its second record, so that the loop
            // goes on with the next entity.
            if ((VectorPaint.VectorFilter == -1 && !secondSelected) ||
                (VectorPaint.VectorFilter == 1 && secondSelected)) {
                (void)ReadNext(&second, &p2);
                continue;
            }
        }
        switch (type) {
        case kVectorCircle:
        case kVectorCircleSolid:
            DrawCircle(r);
            break;
        case kVectorArc:
            if (IsArcPiece(r)) {
                // A polyline's arc piece whose polyline head was filtered out: drawn on its own.
                if (chainHeadDeleted_) break;
                DrawArc(r);
            } else {
                DrawArc(r);
            }
            break;
        case kVectorBezier:
            DrawBezier(r);
            break;
        case kVectorPolyBezier:
        case kVectorPolyBezierSolid:
            DrawPolyBezier(r);
            break;
        case kVectorPolygonSolid:
            // A piece without its head is not filled, as the ring would be incomplete.
            if (r.part == 1) DrawPolygonSolid(r);
            break;
        case kVectorPolyline:
        case kVectorFrameLine:
        case kVectorPolygon:
        case kVectorPolygonTemplate:
            if (r.part == 1) {
                DrawChain(r, position);
            } else if (!chainHeadDeleted_) {
                // A continuation met on its own: the rest of its chain from here on.
                DrawChain(r, position);
            }
            break;
        default:
            DrawTwoPoint(r);
            break;
        }
    }
    // Code after the painter finds the last record read in the shared buffer, as if the file
    // itself had been read. The null case needs nothing, since the buffer was then filled by the
    // reading.
    if (lastRead_) VectorStore.VectorRecordBuffer = *lastRead_;
    gdi::SetROP2(dc_, oldMix);
    mapping_.Apply(dc_);
    gdi::SetBkMode(dc_, oldBkMode);
    gdi::SetBkColor(dc_, oldBk);
    // The previous pen and brush are selected before cache_.Release deletes the record's own, and
    // before PenSet is destroyed together with the painter.
    gdi::SelectObject(dc_, oldPen);
    gdi::SelectObject(dc_, oldBrush);
    cache_.Release();
    if (failed_) ShowMessage("Unable to allocate Image memory", "Allocate Error");
}

} // namespace

// The context must hold the image mapping when this is called, and the record must be in
// VectorRecordBuffer; widths and dashes are scaled from that mapping.
gdi::PenHandle CreateVectorPen(DcHandle dc, int style) {
    return CreateVectorPenFor(dc, view::DeviceMapping::Of(dc), style);
}

namespace {

gdi::PenHandle CreateVectorPenFor(DcHandle dc, const view::DeviceMapping& m, int style) {
    const VectorRecord& r = VectorStore.VectorRecordBuffer;
    int width = 1;
    // The width follows the zoom: 5 at a scale of 0.5 gives 2.5 and is rounded to 3. With line
    // widths switched off, or when the result falls below 1, the pen is one pixel wide.
    if (VectorPaint.ShowLineWidths == 1) width = int(RoundHalfAway(m.ScaleY() * r.width));
    if (width < 1) width = 1;
    gdi::LogBrush brush{gdi::BS_SOLID, RecordColour(r), 0};
    // The masks keep stray bits of the record out of the pen style, where they would change its
    // type or pattern.
    const uint32_t cap = uint32_t(r.endCap) & gdi::PS_ENDCAP_MASK;
    const uint32_t join = uint32_t(r.join) & gdi::PS_JOIN_MASK;
    if (style <= 0 || style > 3) {
        // Limits the length of the spike at a sharp mitred corner to 4 times the line width. The
        // limit is set on the context, not in the pen.
        if (join == gdi::PS_JOIN_MITER) gdi::SetMiterLimit(dc, 4.0f, nullptr);
        return gdi::ExtCreatePen(gdi::PS_GEOMETRIC | gdi::PS_SOLID | cap | join, uint32_t(width), brush, 0,
                                 nullptr);
    }
    std::vector<uint32_t> dashes;
    // Dashes stored in the record replace the standard pattern, but only for the styles 1 to 3, as
    // other styles have returned above. At most 8 lengths are used, and negative ones count by
    // their size.
    if (r.dashCount > 0) {
        for (int i = 0; i < std::min(r.dashCount, 8); ++i)
            dashes.push_back(uint32_t(std::abs(r.dashValues[size_t(i)])));
    } else if (style == 1) {
        dashes = {16, 4};
    } else if (style == 3) {
        dashes = {16, 4, 4, 4};
    } else {
        dashes = {1, 8, 1, 8};
    }
    for (uint32_t& d : dashes) {
        // The lengths follow the zoom as the width does: at a scale of 0.1 the pattern 16, 4
        // becomes 2, 0, and the 0 is raised to 1.
        d = uint32_t(RoundHalfAway(m.ScaleX() * d));
        if (d == 0) d = 1; // a zero length would stop the pattern
    }
    return gdi::ExtCreatePen(gdi::PS_GEOMETRIC | gdi::PS_USERSTYLE | cap | join, uint32_t(width), brush,
                             uint32_t(dashes.size()), dashes.data());
}

} // namespace

// Finds the first record with the given mark and sign: 1 for a live type, -1 for a deleted one, 0
// for type 0. It searches the decoded copy of the last repaint if that is still current, and
// otherwise leaves the search to FindMarkedEntity.
int FindMarkedEntityInView(int16_t mark, int sign) {
    const std::vector<VectorRecord>* records = KeptRecords();
    if (!records) return FindMarkedEntity(0, 0, mark, sign);
    int64_t found = -1;
    // The answer to this question was worked out when the copy was made; a negative value means
    // there is no such record.
    if (mark == kMarkSelected && sign == 1) {
        found = RepaintRecords.FirstLiveSelected;
    } else {
        for (size_t i = 0; i < records->size() && found < 0; ++i) {
            const int type = (*records)[i].type;
            if ((*records)[i].mark == mark && (type > 0 ? 1 : (type < 0 ? -1 : 0)) == sign) found = int64_t(i);
        }
    }
    // The file position and VectorRecordBuffer end as the pass over the file would leave them.
    if (found >= 0) {
        VectorStore.VectorRecordBuffer = (*records)[size_t(found)];
        // The position goes behind the record found: for record 4 it is 5 * kRecordBytes, where
        // the next read would start.
        SeekVectorWorkFile((found + 1) * kRecordBytes);
        return 1;
    }
    // Nothing was found, so the buffer gets the last record and the position goes to the end
    // before FindMarkedEntity gives the result. An empty copy leaves the buffer as it was.
    if (!records->empty()) VectorStore.VectorRecordBuffer = records->back();
    SeekVectorWorkFile(int64_t(records->size()) * kRecordBytes);
    return FindMarkedEntity(-1, 0, mark, sign);
}

// Entry of the painter. The context must arrive with the image mapping set, and the rectangle is
// in image coordinates. It looks after the palette, the status text and the PaintingVectors flag,
// and leaves the drawing to Run.
void PaintVectors(DcHandle dc, double left, double top, double right, double bottom) {
    // While a command file runs, painting is left out unless the script window is maximised or an
    // OCR vector run is on.
    if (Shell.CommandFileRunning == 1 && VectorPaint.ScriptWindowMaximised == 0 &&
        VectorPaint.ScriptOcrVectorRun == 0)
        return;
    if (!dc || !VectorWorkFileOpen()) return;
    // Built before anything is changed on the context, because the constructor reads the mapping
    // from it.
    Painter painter(dc, left, top, right, bottom);
    if (!painter.AllocatePoints()) {
        ShowMessage("Unable to allocate Image memory", "Allocate Error");
        return;
    }
    // Set only after the early returns, so the flag cannot stay at 1 when nothing is painted.
    VectorPaint.PaintingVectors = 1;
    VectorPaint.LastFeedbackRect = {};
    gdi::PaletteHandle oldPalette;
    if (WorkingRaster.RasterPalette) {
        // The raster's palette is used for the vectors as well; the previous one is selected again
        // after Run, and only if there was one.
        oldPalette = gdi::SelectPalette(dc, WorkingRaster.RasterPalette, false);
        gdi::RealizePalette(dc);
    }
    if (VectorPaint.RasterizingVectors == 1)
        ShowStatusMessage("Rasterizing Vector Image");
    else if (VectorPaint.ExtentsFrameShown != 1)
        ShowStatusMessage(PainterHooks.ViewShowsBoth && PainterHooks.ViewShowsBoth() == 1
                              ? "Viewing Both .."
                              : "Viewing Vector File ..");
    painter.Run();
    if (oldPalette) gdi::SelectPalette(dc, oldPalette, false);
    FlushVectorWorkFile();
    // Run leaves the position wherever its reading stopped, so it is moved to the end of the file
    // here.
    SeekVectorWorkFileEnd();
    VectorPaint.PaintingVectors = 0;
}
