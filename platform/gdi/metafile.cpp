// The metafile recorder: each drawing call becomes one record of the format, little-endian, with
// the object table, the largest record and the picture bounds kept as the records go by.
#include "platform/gdi/metafile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace platform::gdi {

namespace {

// WMF record functions.
constexpr uint16_t kWmfEof = 0x0000;
constexpr uint16_t kWmfSetBkMode = 0x0102;
constexpr uint16_t kWmfSetMapMode = 0x0103;
constexpr uint16_t kWmfSetRop2 = 0x0104;
constexpr uint16_t kWmfSetPolyFillMode = 0x0106;
constexpr uint16_t kWmfSetTextAlign = 0x012E;
constexpr uint16_t kWmfSetTextColor = 0x0209;
constexpr uint16_t kWmfSetWindowOrg = 0x020B;
constexpr uint16_t kWmfSetWindowExt = 0x020C;
constexpr uint16_t kWmfSelectObject = 0x012D;
constexpr uint16_t kWmfDeleteObject = 0x01F0;
constexpr uint16_t kWmfCreatePen = 0x02FA;
constexpr uint16_t kWmfCreateBrush = 0x02FC;
constexpr uint16_t kWmfCreateFont = 0x02FB;
constexpr uint16_t kWmfPolyline = 0x0325;
constexpr uint16_t kWmfPolygon = 0x0324;
constexpr uint16_t kWmfPolyPolygon = 0x0538;
constexpr uint16_t kWmfEllipse = 0x0418;
constexpr uint16_t kWmfTextOut = 0x0521;
// A mode value rather than a record function: SetAnisotropicWindow writes it as the parameter of
// its kWmfSetMapMode record.
constexpr uint16_t kWmfMapAnisotropic = 8;

// EMF record types.
constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmrPolyBezier = 2;
constexpr uint32_t kEmrPolygon = 3;
constexpr uint32_t kEmrPolyline = 4;
constexpr uint32_t kEmrPolyPolygon = 8;
constexpr uint32_t kEmrEof = 14;
constexpr uint32_t kEmrSetBkMode = 18;
constexpr uint32_t kEmrSetPolyFillMode = 19;
constexpr uint32_t kEmrSetRop2 = 20;
constexpr uint32_t kEmrSetTextAlign = 22;
constexpr uint32_t kEmrSetTextColor = 24;
constexpr uint32_t kEmrSelectObject = 37;
constexpr uint32_t kEmrCreatePen = 38;
constexpr uint32_t kEmrCreateBrush = 39;
constexpr uint32_t kEmrDeleteObject = 40;
constexpr uint32_t kEmrEllipse = 42;
constexpr uint32_t kEmrBeginPath = 59;
constexpr uint32_t kEmrEndPath = 60;
constexpr uint32_t kEmrStrokeAndFillPath = 63;
constexpr uint32_t kEmrStrokePath = 64;
constexpr uint32_t kEmrExtTextOutW = 84;
constexpr uint32_t kEmrExtCreateFontW = 82;
// Passed to SelectObject as a handle. It stands for a stock object, so no create record precedes
// it and it takes no slot in slots_.
constexpr uint32_t kEmfStockNullBrush = 0x80000005;
// Put32 writes the low byte first, so the file holds the bytes 20 45 4D 46, which read as the
// quoted text.
constexpr uint32_t kEmfSignature = 0x464D4520; // " EMF"
// Size of the fixed part of the EMF header that Finish writes field by field. The description
// starts right after it, so adding or dropping a field there must change this value too.
constexpr size_t kEmfHeaderBytes = 108;
constexpr size_t kWmfLargestCount = 32767; // point counts of a WMF record are 16-bit

// Writes the low 16 bits, low byte first, and drops the upper ones. Negative coordinates rely on
// this: -2 goes out as FE FF.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 24));
}
// Overwrites four bytes already in the buffer, low byte first. The caller must have reserved them,
// since nothing is appended.
void Patch32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Windows-1252 bytes as UTF-16 code units (the five unassigned bytes stay as they are).
uint16_t Cp1252ToUtf16(uint8_t b) {
    // Indexed by b - 0x80, so byte 0x85 takes entry 5. Bytes outside 0x80 to 0x9F have the same
    // number in UTF-16 and bypass the table.
    static const uint16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b;
}

} // namespace

// Reserving 64 KiB up front spares small recordings the repeated copying of a growing vector.
// Reserve can ask for more.
MetafileRecorder::MetafileRecorder(MetafileKind kind) : kind_(kind) {
    body_.reserve(1 << 16);
}

void MetafileRecorder::Word(uint32_t v) {
    Put16(body_, v);
}
void MetafileRecorder::Dword(uint32_t v) {
    Put32(body_, v);
}

// Updates the largest absolute coordinate and the bounding box. The values are widened to 64 bits
// before std::abs because the absolute value of -2147483648 does not fit in 32 bits. The first
// point sets both corners, so the zero defaults do not pull the box towards the origin.
void MetafileRecorder::Note(int32_t x, int32_t y) {
    largest_ = std::max({largest_, std::abs(int64_t(x)), std::abs(int64_t(y))});
    if (!anyPoint_) {
        minX_ = maxX_ = x;
        minY_ = maxY_ = y;
        anyPoint_ = true;
        return;
    }
    minX_ = std::min(minX_, x), maxX_ = std::max(maxX_, x);
    minY_ = std::min(minY_, y), maxY_ = std::max(maxY_, y);
}

// A WMF coordinate: the value when it fits 16 bits, else the nearest that does, and the picture is
// marked as not fitting (a wrapped value would draw somewhere else without a word).
void MetafileRecorder::Coordinate16(int32_t v) {
    if (v > std::numeric_limits<int16_t>::max()) {
        fits_ = false;
        v = std::numeric_limits<int16_t>::max();
    } else if (v < std::numeric_limits<int16_t>::min()) {
        fits_ = false;
        v = std::numeric_limits<int16_t>::min();
    }
    // Passing through int16_t and uint16_t keeps the two's complement bits: -5 becomes 0xFFFB,
    // while 40000 was already reduced to 32767 above.
    Word(uint32_t(uint16_t(int16_t(v))));
}

// Opens a WMF record: a 32-bit size in words, then the function number. The size is written as 0
// and filled in by EndRecord from the bytes that really followed. Records cannot nest, because
// recordStart_ remembers just one start.
void MetafileRecorder::BeginWmf(uint16_t function, size_t paramWords) {
    recordStart_ = body_.size();
    (void)paramWords;
    Dword(0);
    Word(function);
}

// Opens an EMF record, where the type comes first and the size second, the reverse of a WMF
// record. That is why EndRecord patches at offset 4 here and at offset 0 there.
void MetafileRecorder::BeginEmf(uint32_t type, size_t bytes) {
    recordStart_ = body_.size();
    (void)bytes;
    Dword(type);
    Dword(0);
}

// Closes the record opened last: pads it, stores its size and counts it. Each Begin call needs
// exactly one EndRecord before the next Begin, otherwise a size stays 0 and the reader cannot step
// to the next record.
void MetafileRecorder::EndRecord() {
    const size_t align = kind_ == MetafileKind::Wmf ? 2 : 4;
    // Padding comes before the size is taken, so the stored size includes it. A WMF record must
    // end on a word and an EMF record on a dword; 31 bytes become 32 in both.
    while ((body_.size() - recordStart_) % align != 0)
        body_.push_back(0);
    const size_t bytes = body_.size() - recordStart_;
    if (kind_ == MetafileKind::Wmf) {
        // WMF sizes count 16-bit words, and the six bytes written by BeginWmf are included, so a
        // record with one parameter word has size 4. The largest of these sizes goes into the file
        // header.
        const uint32_t words = uint32_t(bytes / 2);
        Patch32(body_, recordStart_, words);
        largestRecordWords_ = std::max(largestRecordWords_, words);
    } else {
        Patch32(body_, recordStart_ + 4, uint32_t(bytes));
    }
    ++records_;
}

// Does nothing for an EMF. The mapping mode goes first, since in MM_TEXT the window extent would
// have no effect. The values go through Coordinate16 but not Note, so they can clear Fits()
// without changing LargestCoordinate().
void MetafileRecorder::SetAnisotropicWindow(int32_t originX, int32_t originY, int32_t extentX, int32_t extentY) {
    if (kind_ != MetafileKind::Wmf) return;
    BeginWmf(kWmfSetMapMode, 1);
    Word(kWmfMapAnisotropic);
    EndRecord();
    // Both records take y before x.
    BeginWmf(kWmfSetWindowOrg, 2);
    Coordinate16(originY), Coordinate16(originX);
    EndRecord();
    BeginWmf(kWmfSetWindowExt, 2);
    Coordinate16(extentY), Coordinate16(extentX);
    EndRecord();
}

// Body of the setters that carry one value: a parameter word in a WMF, a dword in an EMF. The
// do/while makes it a single statement, and it uses kind_ and the Begin/End methods, so it works
// only inside a member function.
#define MORVANTA_MODE_RECORD(wmfFunction, emfType, value)                                                        \
    do {                                                                                                         \
        if (kind_ == MetafileKind::Wmf) {                                                                        \
            BeginWmf(wmfFunction, 1);                                                                            \
            Word(uint32_t(value));                                                                               \
        } else {                                                                                                 \
            BeginEmf(emfType, 12);                                                                               \
            Dword(uint32_t(value));                                                                              \
        }                                                                                                        \
        EndRecord();                                                                                             \
    } while (0)

void MetafileRecorder::SetBackgroundMode(int mode) {
    MORVANTA_MODE_RECORD(kWmfSetBkMode, kEmrSetBkMode, mode);
}
void MetafileRecorder::SetRop2(int mode) {
    MORVANTA_MODE_RECORD(kWmfSetRop2, kEmrSetRop2, mode);
}
void MetafileRecorder::SetPolyFillMode(int mode) {
    MORVANTA_MODE_RECORD(kWmfSetPolyFillMode, kEmrSetPolyFillMode, mode);
}
void MetafileRecorder::SetTextAlign(uint32_t align) {
    MORVANTA_MODE_RECORD(kWmfSetTextAlign, kEmrSetTextAlign, align);
}
#undef MORVANTA_MODE_RECORD

void MetafileRecorder::SetTextColor(ColorRef colour) {
    if (kind_ == MetafileKind::Wmf)
        BeginWmf(kWmfSetTextColor, 2);
    else
        BeginEmf(kEmrSetTextColor, 12);
    // The top byte of a ColorRef is not part of the RGB value, so it is cleared. In a WMF the
    // dword fills two parameter words.
    Dword(colour & 0x00FFFFFF);
    EndRecord();
}

// Reserves the lowest free entry of the object table. WMF create records do not name their slot; a
// player puts each object in its first free one. The slot returned here is therefore right only if
// each create record is written in the same order as the TakeSlot calls.
uint32_t MetafileRecorder::TakeSlot() {
    const auto free = std::find(slots_.begin(), slots_.end(), false);
    // The index is taken before push_back, which may invalidate the iterator. With slots {used,
    // free, used} it is 1, giving handle 1 in a WMF and 2 in an EMF.
    size_t index = size_t(free - slots_.begin());
    if (free == slots_.end())
        slots_.push_back(true);
    else
        *free = true;
    // slots_ does not shrink when objects are deleted, so this is the largest number of objects
    // alive at once. Finish writes it to the header, and players size their handle table from it.
    slotsHighWater_ = std::max(slotsHighWater_, slots_.size());
    // EMF handle 0 is the metafile itself.
    return kind_ == MetafileKind::Wmf ? uint32_t(index) : uint32_t(index + 1);
}

uint32_t MetafileRecorder::CreatePen(MetafilePenStyle style, int32_t width, ColorRef colour) {
    const uint32_t slot = TakeSlot();
    // A negative width becomes 0, which GDI draws as a line one pixel wide. The WMF branch also
    // caps it at 32767 to fit the signed word.
    width = std::max(width, 0);
    if (kind_ == MetafileKind::Wmf) {
        BeginWmf(kWmfCreatePen, 5);
        Word(style);
        Word(uint32_t(std::min(width, 32767))), Word(0);
        Dword(colour & 0x00FFFFFF);
    } else {
        BeginEmf(kEmrCreatePen, 28);
        // An EMF create record names its handle, unlike the WMF one above, where the slot follows
        // from the order of the records.
        Dword(slot);
        Dword(style);
        Dword(uint32_t(width)), Dword(0);
        Dword(colour & 0x00FFFFFF);
    }
    EndRecord();
    return slot;
}

uint32_t MetafileRecorder::CreateSolidBrush(ColorRef colour) {
    const uint32_t slot = TakeSlot();
    if (kind_ == MetafileKind::Wmf) {
        BeginWmf(kWmfCreateBrush, 4);
        Word(0); // solid
        Dword(colour & 0x00FFFFFF);
        Word(0);
    } else {
        BeginEmf(kEmrCreateBrush, 24);
        Dword(slot);
        Dword(0);
        Dword(colour & 0x00FFFFFF);
        Dword(0);
    }
    EndRecord();
    return slot;
}

uint32_t MetafileRecorder::CreateFont(const MetafileFont& font) {
    const uint32_t slot = TakeSlot();
    // The face name field has 32 characters including the terminator, so at most 31 are kept.
    const std::string face = font.faceName.substr(0, 31);
    // Clamps instead of letting the value wrap: a height of -40000 becomes -32768, whereas a
    // wrapped one would come out as 25536.
    auto clamp16 = [](int32_t v) {
        return uint32_t(uint16_t(int16_t(std::clamp<int32_t>(v, -32768, 32767))));
    };
    if (kind_ == MetafileKind::Wmf) {
        BeginWmf(kWmfCreateFont, 9 + 16);
        Word(clamp16(font.height)), Word(clamp16(font.width)), Word(clamp16(font.escapement));
        Word(clamp16(font.orientation)), Word(clamp16(font.weight));
        for (uint8_t b : {font.italic, font.underline, font.strikeOut, font.charSet, font.outPrecision,
                          font.clipPrecision, font.quality, font.pitchAndFamily})
            body_.push_back(b);
        // The WMF name has variable length: only the characters and one zero byte are written. An
        // even-length name leaves the record at an odd size, which EndRecord evens out.
        body_.insert(body_.end(), face.begin(), face.end());
        body_.push_back(0);
    } else {
        // The font with the panose extension after it, which every EMF reader knows.
        BeginEmf(kEmrExtCreateFontW, 332);
        Dword(slot);
        for (int32_t v : {font.height, font.width, font.escapement, font.orientation, font.weight})
            Dword(uint32_t(v));
        for (uint8_t b : {font.italic, font.underline, font.strikeOut, font.charSet, font.outPrecision,
                          font.clipPrecision, font.quality, font.pitchAndFamily})
            body_.push_back(b);
        // A fixed field of 32 UTF-16 units. As face has at most 31 bytes, the last unit is zero
        // and ends the name.
        for (size_t i = 0; i < 32; ++i)
            Word(i < face.size() ? Cp1252ToUtf16(uint8_t(face[i])) : 0);
        // The fields so far take 8 + 4 + 20 + 8 + 64 = 104 bytes; these 228 zero bytes bring the
        // record to 332.
        body_.resize(body_.size() + 128 + 64 + 24 + 12, 0); // full name, style, version .. panose
    }
    EndRecord();
    return slot;
}

// Takes a handle returned by one of the Create methods of this recorder, or the stock handle from
// SelectNullBrush. It is written unchecked, and a WMF record carries only its low 16 bits.
void MetafileRecorder::SelectObject(uint32_t handle) {
    if (kind_ == MetafileKind::Wmf) {
        BeginWmf(kWmfSelectObject, 1);
        Word(handle);
    } else {
        BeginEmf(kEmrSelectObject, 12);
        Dword(handle);
    }
    EndRecord();
}

void MetafileRecorder::SelectNullBrush() {
    if (kind_ == MetafileKind::Emf) {
        SelectObject(kEmfStockNullBrush);
        return;
    }
    // The brush is created on first use and its slot is kept, so later calls add only a select
    // record. The slot is not returned to the caller, which keeps it from being deleted and reused
    // by another object.
    if (nullBrushSlot_ < 0) {
        // A WMF has no stock objects: the null brush is an object of its own, kept for the file.
        nullBrushSlot_ = int32_t(TakeSlot());
        BeginWmf(kWmfCreateBrush, 4);
        Word(1); // null
        Dword(0);
        Word(0);
        EndRecord();
    }
    SelectObject(uint32_t(nullBrushSlot_));
}

void MetafileRecorder::DeleteObject(uint32_t handle) {
    // EMF handles start at 1, so handle 3 frees entry 2. Handle 0 wraps to a huge index and a
    // stock handle lies far beyond the table; the range test below leaves slots_ alone for both.
    const size_t index = kind_ == MetafileKind::Wmf ? handle : handle - 1;
    // Once freed, the entry is given to the next create call, so the caller must not use the old
    // handle again.
    if (index < slots_.size()) slots_[index] = false;
    if (kind_ == MetafileKind::Wmf) {
        BeginWmf(kWmfDeleteObject, 1);
        Word(handle);
    } else {
        BeginEmf(kEmrDeleteObject, 12);
        Dword(handle);
    }
    EndRecord();
}

// Writes the points as x, y words and notes them on the way. The WMF shapes made of point lists
// get their bounds from here; the EMF ones get them from EmfBounds.
void MetafileRecorder::PointList16(const MetafilePoint* points, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        Note(points[i].x, points[i].y);
        Coordinate16(points[i].x);
        Coordinate16(points[i].y);
    }
}

// Writes the bounding box that an EMF shape record carries before its point count, and notes each
// point. It reads points[0] first, so count must be at least 1; the callers return early on
// shorter input.
void MetafileRecorder::EmfBounds(const MetafilePoint* points, size_t count) {
    int32_t l = points[0].x, t = points[0].y, r = l, b = t;
    for (size_t i = 0; i < count; ++i) {
        l = std::min(l, points[i].x), r = std::max(r, points[i].x);
        t = std::min(t, points[i].y), b = std::max(b, points[i].y);
        Note(points[i].x, points[i].y);
    }
    Dword(uint32_t(l)), Dword(uint32_t(t)), Dword(uint32_t(r)), Dword(uint32_t(b));
}

void MetafileRecorder::Polyline(const MetafilePoint* points, size_t count) {
    if (count < 2) return;
    if (kind_ == MetafileKind::Wmf) {
        // A longer line goes on in the next record from the point where this one stopped.
        for (size_t first = 0; first + 1 < count; first += kWmfLargestCount - 1) {
            const size_t n = std::min(count - first, kWmfLargestCount);
            BeginWmf(kWmfPolyline, 1 + 2 * n);
            Word(uint32_t(n));
            PointList16(points + first, n);
            EndRecord();
        }
        return;
    }
    BeginEmf(kEmrPolyline, 28 + 8 * count);
    EmfBounds(points, count);
    Dword(uint32_t(count));
    for (size_t i = 0; i < count; ++i)
        Dword(uint32_t(points[i].x)), Dword(uint32_t(points[i].y));
    EndRecord();
}

void MetafileRecorder::Polygon(const MetafilePoint* points, size_t count) {
    if (count < 2) return;
    if (kind_ == MetafileKind::Wmf) {
        // A closed shape cannot be continued in a second record the way Polyline does, so the
        // points past the limit are dropped and Fits() turns false.
        if (count > kWmfLargestCount) {
            fits_ = false;
            count = kWmfLargestCount;
        }
        BeginWmf(kWmfPolygon, 1 + 2 * count);
        Word(uint32_t(count));
        PointList16(points, count);
        EndRecord();
        return;
    }
    BeginEmf(kEmrPolygon, 28 + 8 * count);
    EmfBounds(points, count);
    Dword(uint32_t(count));
    for (size_t i = 0; i < count; ++i)
        Dword(uint32_t(points[i].x)), Dword(uint32_t(points[i].y));
    EndRecord();
}

// The rings lie one after another in points, so the array must hold as many points as the ring
// sizes add up to. Sizes {4, 3} mean points 0 to 3 and then 4 to 6.
void MetafileRecorder::PolyPolygon(const MetafilePoint* points, const uint32_t* ringSizes, size_t ringCount) {
    size_t total = 0;
    for (size_t i = 0; i < ringCount; ++i)
        total += ringSizes[i];
    if (ringCount == 0 || total == 0) return;
    if (kind_ == MetafileKind::Wmf) {
        // Here nothing is recorded at all, and Fits() reports it. Past this test each ring size is
        // at most 32767 and fits its word.
        if (total > kWmfLargestCount || ringCount > kWmfLargestCount) {
            fits_ = false;
            return;
        }
        BeginWmf(kWmfPolyPolygon, 1 + ringCount + 2 * total);
        Word(uint32_t(ringCount));
        for (size_t i = 0; i < ringCount; ++i)
            Word(ringSizes[i]);
        // In both formats the ring sizes come before the first point, as a reader needs them to
        // split the list.
        PointList16(points, total);
        EndRecord();
        return;
    }
    BeginEmf(kEmrPolyPolygon, 32 + 4 * ringCount + 8 * total);
    EmfBounds(points, total);
    Dword(uint32_t(ringCount));
    Dword(uint32_t(total));
    for (size_t i = 0; i < ringCount; ++i)
        Dword(ringSizes[i]);
    for (size_t i = 0; i < total; ++i)
        Dword(uint32_t(points[i].x)), Dword(uint32_t(points[i].y));
    EndRecord();
}

void MetafileRecorder::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Two opposite corners are enough for the bounds. They are noted here because neither branch
    // goes through PointList16 or EmfBounds.
    Note(left, top), Note(right, bottom);
    if (kind_ == MetafileKind::Wmf) {
        BeginWmf(kWmfEllipse, 4);
        // The WMF record stores its parameters in reverse order of the call, so bottom comes first
        // and left last. The EMF record keeps left, top, right, bottom.
        Coordinate16(bottom), Coordinate16(right), Coordinate16(top), Coordinate16(left);
    } else {
        BeginEmf(kEmrEllipse, 24);
        Dword(uint32_t(left)), Dword(uint32_t(top)), Dword(uint32_t(right)), Dword(uint32_t(bottom));
    }
    EndRecord();
}

void MetafileRecorder::PolyBezier(const MetafilePoint* points, size_t count) {
    if (kind_ != MetafileKind::Emf || count < 4) return;
    // A Bezier chain is one start point plus three points for each curve, so an incomplete last
    // curve is cut off: 6 points give 1 + 5 / 3 * 3 = 4.
    count = 1 + (count - 1) / 3 * 3;
    BeginEmf(kEmrPolyBezier, 28 + 8 * count);
    EmfBounds(points, count);
    Dword(uint32_t(count));
    for (size_t i = 0; i < count; ++i)
        Dword(uint32_t(points[i].x)), Dword(uint32_t(points[i].y));
    EndRecord();
}

// Shapes recorded between BeginPath and EndPath build a path instead of being drawn; StrokePath or
// StrokeAndFillPath then paints it. The recorder does not check this order. The two bracket
// records consist of the type and size alone.
void MetafileRecorder::BeginPath() {
    if (kind_ != MetafileKind::Emf) return;
    BeginEmf(kEmrBeginPath, 8);
    EndRecord();
}
void MetafileRecorder::EndPath() {
    if (kind_ != MetafileKind::Emf) return;
    BeginEmf(kEmrEndPath, 8);
    EndRecord();
}
void MetafileRecorder::StrokePath() {
    if (kind_ != MetafileKind::Emf) return;
    BeginEmf(kEmrStrokePath, 24);
    // Right and bottom lie below left and top, which makes an empty bounding rectangle, so no
    // extent is claimed for the path.
    Dword(0), Dword(0), Dword(uint32_t(-1)), Dword(uint32_t(-1));
    EndRecord();
}
void MetafileRecorder::StrokeAndFillPath() {
    if (kind_ != MetafileKind::Emf) return;
    BeginEmf(kEmrStrokeAndFillPath, 24);
    Dword(0), Dword(0), Dword(uint32_t(-1)), Dword(uint32_t(-1));
    EndRecord();
}

// Empty text leaves no record. Only the reference point is noted, so the extent of the text does
// not enter the bounds. A WMF stores the bytes as they are, at most the first 32000, while an EMF
// gets them converted to UTF-16.
void MetafileRecorder::TextOut(int32_t x, int32_t y, std::string_view bytes) {
    if (bytes.empty()) return;
    Note(x, y);
    if (kind_ == MetafileKind::Wmf) {
        bytes = bytes.substr(0, 32000);
        BeginWmf(kWmfTextOut, 3 + (bytes.size() + 1) / 2);
        Word(uint32_t(bytes.size()));
        body_.insert(body_.end(), bytes.begin(), bytes.end());
        // y and x follow the string and must start on a word, so an odd string is padded here;
        // EndRecord could only pad after them. Five characters take six bytes.
        if (bytes.size() % 2 != 0) body_.push_back(0);
        Coordinate16(y), Coordinate16(x);
        EndRecord();
        return;
    }
    const size_t n = bytes.size();
    // Bytes from the start of the record through the dxOffset field. Both offsets count from the
    // record start, so a changed field list below must change this number.
    const size_t stringOffset = 76;
    // The UTF-16 string is rounded up to a dword. Five characters take 10 bytes, stored as 12, so
    // the spacing array starts at 76 + 12 = 88.
    const size_t dxOffset = stringOffset + (2 * n + 3) / 4 * 4;
    BeginEmf(kEmrExtTextOutW, dxOffset + 4 * n);
    Dword(0), Dword(0), Dword(uint32_t(-1)), Dword(uint32_t(-1)); // bounds not computed
    Dword(1);                                                      // compatible graphics mode
    Dword(0), Dword(0);                                            // scales
    Dword(uint32_t(x)), Dword(uint32_t(y));
    Dword(uint32_t(n));
    Dword(uint32_t(stringOffset));
    Dword(0);                            // options
    Dword(0), Dword(0), Dword(0), Dword(0); // no clip rectangle
    Dword(uint32_t(dxOffset));
    for (char c : bytes)
        Word(Cp1252ToUtf16(uint8_t(c)));
    // Fills the gap between the end of the string and dxOffset: in the five-character case the
    // string ends at 86 and two zero bytes follow.
    while (body_.size() - recordStart_ < dxOffset)
        body_.push_back(0);
    for (size_t i = 0; i < n; ++i)
        Dword(0);
    EndRecord();
}

// Call it once, after the last drawing call and before reading Records(), since it appends the end
// record to body_ and each further call would append another. Open no record afterwards. A WMF
// header ignores the description, bounds and unitsPerInch; its bounds belong in
// PlaceableWmfHeader.
std::vector<uint8_t> MetafileRecorder::Finish(std::string_view description, int32_t boundsRight,
                                              int32_t boundsBottom, int32_t unitsPerInch) {
    if (kind_ == MetafileKind::Wmf) {
        BeginWmf(kWmfEof, 0);
        EndRecord();
        std::vector<uint8_t> file;
        // The header is 18 bytes, the 9 words written below. A recording with no drawing calls has
        // only the 6-byte end record, giving (18 + 6) / 2 = 12 words.
        const uint32_t totalWords = uint32_t((18 + body_.size()) / 2);
        Put16(file, 2);      // on disk
        Put16(file, 9);      // header words
        Put16(file, 0x0300); // version
        Put32(file, totalWords);
        Put16(file, uint32_t(std::min<size_t>(slotsHighWater_, 65535)));
        Put32(file, largestRecordWords_);
        Put16(file, 0);
        return file;
    }
    BeginEmf(kEmrEof, 20);
    // No palette entries, the offset where they would start, and the record's own size again as
    // its last dword, which lets a reader find the end record from the end of the file.
    Dword(0), Dword(16), Dword(20);
    EndRecord();

    std::vector<uint8_t> file;
    std::vector<uint16_t> text;
    for (char c : description)
        text.push_back(Cp1252ToUtf16(uint8_t(c)));
    // Two zeros end the description, and both are included in the character count written below.
    text.push_back(0), text.push_back(0);
    // Rounded up to a dword so the first record after the header is aligned. "Map" gives 5 units
    // or 10 bytes, stored as 12, for a header of 120 bytes.
    const size_t descriptionBytes = (2 * text.size() + 3) / 4 * 4;
    const size_t headerBytes = kEmfHeaderBytes + descriptionBytes;
    const int32_t w = std::max(boundsRight, 1), h = std::max(boundsBottom, 1);
    // At least 1, because the conversions below divide by it.
    const int64_t inch = std::max(unitsPerInch, 1);
    Put32(file, kEmrHeader);
    Put32(file, uint32_t(headerBytes));
    // Bounds in device units, the frame in hundredths of a millimetre.
    Put32(file, 0), Put32(file, 0), Put32(file, uint32_t(boundsRight)), Put32(file, uint32_t(boundsBottom));
    // An inch has 2540 hundredths of a millimetre. The product is formed in 64 bits: a width of
    // 1920 at 96 per inch gives 1920 * 2540 / 96 = 50800, or 508 mm.
    Put32(file, 0), Put32(file, 0), Put32(file, uint32_t(int64_t(boundsRight) * 2540 / inch));
    Put32(file, uint32_t(int64_t(boundsBottom) * 2540 / inch));
    Put32(file, kEmfSignature);
    Put32(file, 0x10000);
    // Header and records together. body_ already holds the end record, so this and the record
    // count must be taken after it was written.
    Put32(file, uint32_t(headerBytes + body_.size()));
    Put32(file, uint32_t(records_ + 1)); // the header counts
    // One more than the slots in use, because entry 0 of an EMF handle table is reserved for the
    // metafile.
    Put16(file, uint32_t(std::min<size_t>(slotsHighWater_ + 1, 65535)));
    Put16(file, 0);
    Put32(file, uint32_t(text.size()));
    Put32(file, uint32_t(kEmfHeaderBytes));
    Put32(file, 0); // palette entries
    // The reference device: a surface of the picture's size at unitsPerInch.
    Put32(file, uint32_t(w)), Put32(file, uint32_t(h));
    Put32(file, uint32_t(std::max<int64_t>(1, w * 254 / (10 * inch))));
    Put32(file, uint32_t(std::max<int64_t>(1, h * 254 / (10 * inch))));
    Put32(file, 0), Put32(file, 0), Put32(file, 0); // no pixel format, no OpenGL
    Put32(file, uint32_t(w * 25400 / inch)), Put32(file, uint32_t(h * 25400 / inch));
    for (uint16_t c : text)
        Put16(file, c);
    while (file.size() < headerBytes)
        file.push_back(0);
    return file;
}

// Lays out 20 bytes of fields and then their checksum, 22 in all. The corners are signed, and the
// casts keep their two's complement bits. In the file it goes before the header from Finish.
std::vector<uint8_t> PlaceableWmfHeader(int16_t left, int16_t top, int16_t right, int16_t bottom,
                                        uint16_t unitsPerInch) {
    std::vector<uint8_t> out;
    out.reserve(22);
    Put32(out, 0x9AC6CDD7);
    Put16(out, 0);
    Put16(out, uint16_t(left)), Put16(out, uint16_t(top)), Put16(out, uint16_t(right)), Put16(out, uint16_t(bottom));
    Put16(out, unitsPerInch);
    Put32(out, 0);
    uint16_t sum = 0;
    // XORs the ten words written so far, each put together low byte first as it lies in the file.
    // The checksum must therefore be appended last, after all the other fields.
    for (size_t i = 0; i < 20; i += 2)
        sum ^= uint16_t(out[i] | (out[i + 1] << 8));
    Put16(out, sum);
    return out;
}

} // namespace platform::gdi
