#include "vectorize/picture/picture_raster.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace picture {

PictureSettingsState PictureSettings;

double ToleranceOfPosition(int position) {
    return PictureToleranceTable[size_t(std::clamp(position, 0, 25))];
}

namespace {

using platform::gdi::ColorRef;

ColorRef ColourOfQuad(const platform::gdi::RgbQuad& q) {
    return platform::gdi::Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

int16_t Cut16(double v) {
    const double r = std::round(v);
    if (!(std::fabs(r) < 2147483647.0)) return 0;
    return int16_t(uint16_t(uint32_t(int32_t(r)) & 0xFFFF));
}

PictureRecord RecordOf(const VectorRecord& v) {
    return {v.type, v.x1, v.y1, v.x2, v.y2, v.part, platform::gdi::Rgb(uint8_t(v.red), uint8_t(v.green), uint8_t(v.blue)),
            v.polyPieces};
}

// Appends to the vector work file at its end. Every record carries the region's colour and the
// figure-start flag; the drawing state that says so is put back after each record. The records of
// the run are kept as they were written as well: a shared border is copied back from them instead
// of from the file, so the appends go on through the stream's buffer without a seek and a read.
class WorkFileSink final : public PictureSink {
public:
    explicit WorkFileSink(size_t mirrorLimit) : mirrorLimit_(mirrorLimit), runStart_(Position()) {}
    int64_t Position() override { return TellVectorWorkFile() / int64_t(kVectorRecordSize); }
    bool Append(const PictureRecord& r) override {
        const int32_t index = PixelAccess.ActiveColorIndex;
        const ColorRef colour = PixelAccess.ActiveColor24;
        const int16_t pieces = VectorDrawingState.VectorPolyPieces;
        const int64_t at = Position();
        PixelAccess.ActiveColorIndex = 999;
        PixelAccess.ActiveColor24 = r.colour;
        VectorDrawingState.VectorPolyPieces = r.polyStart;
        const int result = AppendVectorRecord(r.type, r.x1, r.y1, r.x2, r.y2, r.part);
        PixelAccess.ActiveColorIndex = index;
        PixelAccess.ActiveColor24 = colour;
        VectorDrawingState.VectorPolyPieces = pieces;
        if (result != 0) return false;
        if (full_) return true;
        if (at != runStart_ + int64_t(written_.size())) {
            written_.clear(); // something else moved the position: the file alone is sure
            runStart_ = Position();
        } else if (written_.size() >= mirrorLimit_) {
            full_ = true; // a huge run: the later records are read back from the file
        } else {
            written_.push_back(RecordOf(VectorStore.VectorRecordBuffer));
        }
        return true;
    }
    bool Read(int64_t first, int64_t end, std::vector<PictureRecord>& out) override {
        if (first >= runStart_ && end >= first && end <= runStart_ + int64_t(written_.size())) {
            out.assign(written_.begin() + (first - runStart_), written_.begin() + (end - runStart_));
            return true;
        }
        const int64_t back = TellVectorWorkFile();
        const VectorRecord buffer = VectorStore.VectorRecordBuffer;
        out.clear();
        bool ok = first >= 0 && end >= first;
        for (int64_t i = first; ok && i < end; ++i) {
            if (ReadVectorRecord(i) != 0) {
                ok = false;
                break;
            }
            out.push_back(RecordOf(VectorStore.VectorRecordBuffer));
        }
        VectorStore.VectorRecordBuffer = buffer;
        SeekVectorWorkFile(back);
        return ok;
    }

private:
    size_t mirrorLimit_;
    int64_t runStart_ = 0;
    bool full_ = false;
    std::vector<PictureRecord> written_;
};

} // namespace

std::vector<CornerPoint> TemplateVertices() {
    std::vector<CornerPoint> out;
    if (!VectorWorkFileOpen()) return out;
    const int64_t back = TellVectorWorkFile();
    const VectorRecord buffer = VectorStore.VectorRecordBuffer;
    const int64_t n = VectorWorkFileRecordsOnDisk();
    size_t start = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (ReadVectorRecord(i) != 0) break;
        const VectorRecord& r = VectorStore.VectorRecordBuffer;
        if (r.type != kVectorPolygonTemplate) continue;
        if (r.part == 1) start = out.size();
        out.push_back({Cut16(r.x1), Cut16(r.y1)});
        if (out.size() >= 1998) {
            out.resize(start);
            break;
        }
    }
    VectorStore.VectorRecordBuffer = buffer;
    SeekVectorWorkFile(back);
    return out;
}

WorkingRasterRun VectorizeWorkingRaster(const WorkingRasterRunOptions& o) {
    WorkingRasterRun out;
    out.run.result = -1;
    if (WorkingRaster.RasterBits == nullptr || !VectorWorkFileOpen()) return out;
    const auto& header = WorkingRaster.BitMapInfo.bmiHeader;
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    const int width = int(header.biWidth);
    const int height = int(RasterHeight());
    if (width <= 0 || height <= 0) return out;

    PictureSettingsState& s = PictureSettings;
    PictureRunOptions run;
    run.sections.output = PictureOutput(std::clamp(s.PictureVectorsType, 0, 5));
    run.sections.deviationFactor = o.deviationFactor;
    run.sections.bias = s.PictureBias;
    run.sections.definitionIndex = s.PictureDefinitionIndex;
    run.sections.pictureTolerance = s.PictureTolerance;
    run.sections.identifyCircles = s.PictureIdentifyCircles != 0;
    run.sections.biasOrthogonal = s.BiasOrthogonal;
    run.sections.bezierSegments = o.bezierSegments;
    run.paperColour = PixelAccess.PaperColor;
    run.borderWidth = o.borderWidth;
    run.preprocess = o.firstRun;

    const int bits = header.biBitCount;
    const int n = bits == 4 ? 16 : 256;
    run.palette.assign(size_t(n), 0);
    for (size_t i = 0; i < table.size() && i < size_t(n); ++i) run.palette[i] = ColourOfQuad(table[i]);
    // An erased region becomes the paper entry; without one the engine gives paper a free index.
    run.paperIndex = -1;
    for (int i = 0; i < n && run.paperIndex < 0; ++i)
        if (run.palette[size_t(i)] == run.paperColour && size_t(i) < table.size()) run.paperIndex = i;

    const int drawIndex = DrawColourFilter.DrawColorIndex;
    if (drawIndex != -1) {
        run.drawColourIndex = drawIndex;
        run.drawColour = drawIndex >= 0 && drawIndex < n ? run.palette[size_t(drawIndex)] : DrawColourFilter.DrawColorCustom;
    } else if (o.colourSelect) {
        run.colourSelect = true;
        run.colourLayers = o.colourLayers;
    }
    run.templateVertices = TemplateVertices();

    const platform::gdi::Rect v = PixelAccess.ViewRect;
    const WorkArea area{std::clamp(int(v.left), 0, width - 1), std::clamp(int(v.top), 0, height - 1),
                        std::clamp(int(v.right), 0, width - 1), std::clamp(int(v.bottom), 0, height - 1)};

    RegionPixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.area = area;
    std::vector<uint8_t> indexCopy;
    if (bits == 24 && WorkingRaster.ColorTable24 == 1) {
        // The engine works on indices: the colours become their highest table entry in a block of
        // its own, and the raster itself is never written.
        std::unordered_map<uint32_t, int> entry;
        const size_t important = std::min<size_t>(table.size(), header.biClrImportant ? header.biClrImportant : table.size());
        for (size_t i = 0; i < important && i < 256; ++i) entry[ColourOfQuad(table[i])] = int(i);
        indexCopy.assign(size_t(width) * size_t(height), 0);
        for (int y = 0; y < height; ++y) {
            const uint8_t* p = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
            for (int x = 0; x < width; ++x, p += 3) {
                const auto it = entry.find(platform::gdi::Rgb(p[2], p[1], p[0]));
                indexCopy[size_t(y) * size_t(width) + size_t(x)] = uint8_t(it == entry.end() ? 0 : it->second);
            }
        }
        pixels.row0 = indexCopy.data();
        pixels.rowStep = width;
        pixels.bitCount = 8;
    } else {
        pixels.row0 = WorkingRaster.RasterBits;
        pixels.rowStep = WorkingRaster.RasterStride;
        pixels.bitCount = bits;
    }

    SeekVectorWorkFileEnd();
    const int32_t before = VectorStore.VectorRecordCount;
    // One buffered run of appends, flushed once at the end, instead of a flushed write per record.
    BeginVectorAppendRun();
    {
        WorkFileSink sink(size_t(std::max<int64_t>(o.mirrorLimit, 0)));
        out.run = VectorizeRegions(pixels, run, sink, s.Tables);
    }
    if (!FinishVectorAppendRun() && out.run.result == 0) out.run.result = -1; // the message has been shown
    FlushVectorWorkFile();
    out.records = VectorStore.VectorRecordCount - before;
    return out;
}

} // namespace picture
