// A PDF page's content stream read into the drawing: the operators through a bounded operand
// stack, the graphics state with its save/restore stack and the matrices, paths collected and
// turned into vector records when painted (lines, dashes, polygons, solids, circles, arcs and
// Béziers), colour spaces, Form XObjects drawn with their own resources, and shown strings
// decoded through their fonts into text strings.
#pragma once

#include "core/geometry/geometry_types.h"
#include "platform/gdi/gdi_types.h"
#include "pdf/pdf_document.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pdf {

// [a b 0; c d 0; e f 1]; a point is a row vector: x' = a x + c y + e, y' = b x + d y + f.
struct PdfMatrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};
// n x m: n applies first, then m (the rule of "cm").
[[nodiscard]] PdfMatrix ConcatPdfMatrix(const PdfMatrix& n, const PdfMatrix& m);
[[nodiscard]] PointD TransformPdfPoint(const PdfMatrix& m, PointD p);

// Bounds of one page's reading.
inline constexpr size_t kPdfMaxOperands = 4096;        // operands waiting for an operator
inline constexpr int kPdfMaxStateDepth = 500;          // saved graphics states
inline constexpr int kPdfMaxFormDepth = 16;            // forms drawn inside forms
inline constexpr uint64_t kPdfMaxOperators = 20000000; // operators of a page, forms included
inline constexpr size_t kPdfMaxPathPoints = 4000000;   // points of one path
// Forms drawn on a page, each repetition counted: forms that draw each other ten times, a dozen
// deep, would ask for 10^12 draws from a few kilobytes. Files seen use forms for a page's drawing
// or for symbols, a few thousand at most.
inline constexpr int kPdfMaxFormDraws = 20000;
// Content bytes of a page read, every drawn form's content counted again each time it is drawn.
inline constexpr size_t kPdfMaxContentBytes = size_t(256) << 20;

// Where the page's images go: the import measures them in one pass and paints them in the next.
// `dict` is the image's dictionary (a stream for an XObject, the abbreviated dictionary of an
// inline image) and `data` its undecoded bytes; `ctm` maps the image's unit square to user space.
class PdfImageSink {
  public:
    virtual ~PdfImageSink() = default;
    virtual void Place(PdfDocument& doc, const PdfObject& dict, std::string_view data, const PdfMatrix& ctm,
                       platform::gdi::ColorRef fill) = 0;
};

struct PdfContentOptions {
    double scaleX = 1, scaleY = 1;           // raster pixels per point
    double box[4] = {0, 0, 612, 792};        // the media box in points
    int rotate = 0;                          // the page's /Rotate: 0, 90, 180 or 270, clockwise on screen
    bool drawVectors = true;                 // paths become records (off: only images are looked at)
    PdfImageSink* images = nullptr;          // image XObjects and inline images go here
    bool makeCircles = false;                // closed curves and polygons that are circles
    bool makeArcs = false;                   // open curves as arcs
    bool makeBeziers = false;                // circles as Bézier quarters when not as circles or arcs
    bool loadSolidWhiteRectangles = false;   // filled rectangles in the paper colour are kept
    bool loadText = true;                    // shown strings become text strings
    bool foreignFile = false;                // another program's file: its texts are filed a pixel smaller
};

// What reading a page met.
struct PdfContentReport {
    int64_t records = 0;          // vector records appended
    int texts = 0;                // text strings filed
    int64_t operators = 0;        // operators read, forms included
    int64_t unknownOperators = 0; // skipped
    int64_t operandOverflows = 0; // times the operand stack was full and emptied
    int64_t stateOverflows = 0;   // "q" refused at the depth bound
    int formsDrawn = 0;
    int formsRefused = 0;         // a form inside itself or too deep
    int imagesSkipped = 0;        // image XObjects and inline images (placed by the import)
    bool stopped = false;         // a bound ended the page: what the page holds was not all read
    std::string limit;            // the bound that ended it, for the message
};

// The matrix from user space (after the CTM) to raster pixels: the media box's corner at the
// origin, y downwards, scaled, and turned clockwise by the page's rotation.
[[nodiscard]] PdfMatrix PdfPageToRasterMatrix(const PdfContentOptions& options);
// The page's size in raster pixels as that matrix lays it out (width and height swap for 90 and 270).
void PdfPageRasterSize(const PdfContentOptions& options, double* width, double* height);

// The options for a page at the scale: its media box and rotation, the curve settings of the defaults.
[[nodiscard]] PdfContentOptions PdfPageContentOptions(const PdfPage& page, double pixelsPerPoint);

// Reads content with its resources and appends the records it paints to the vector work file under
// the drawing state, which is put back afterwards. 0 read; -1 a record could not be written (the
// message has been shown) or no work file is open: the work file is as it was before the call;
// -3 a bound ended the page (report->limit names it): nothing of the page is kept.
[[nodiscard]] int InterpretPdfContent(PdfDocument& doc, std::string_view content, const PdfObject& resources,
                                      const PdfContentOptions& options, PdfContentReport* report = nullptr);

// The same for a page: its content streams decoded and joined. -2 the content cannot be decoded
// (nothing appended); message says why.
[[nodiscard]] int InterpretPdfPage(PdfDocument& doc, size_t pageIndex, const PdfContentOptions& options,
                                   PdfContentReport* report = nullptr, std::string* message = nullptr);

} // namespace pdf
