// The content reader: tokens come from the object parser (operands pile up until an operator takes
// them), the modelled graphics state is saved and restored on a bounded stack, and a path is
// collected in user space with a kind per point and turned into records at its painting operator.
#include "pdf/pdf_content.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"
#include "pdf/pdf_curves.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_text.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <vector>

namespace pdf {

// Draws a PDF page's content as vector records and text strings. InterpretPdfPage joins the page's
// streams; InterpretPdfContent keeps the shared drawing state, runs one Interpreter and puts the
// state back. Run reads tokens, hands operators on and calls itself for forms. Path operators
// collect points, which Paint maps to the raster, marks as rings and passes to MakeRecords. Pens
// and colours reach the records through the globals VectorDrawingState and PixelAccess, so they
// must be set before each Append. Plain lines may wait in a chain, so Finish must follow Run.
PdfMatrix ConcatPdfMatrix(const PdfMatrix& n, const PdfMatrix& m) {
    PdfMatrix r;
    // The result applies n first and m second. With n a shift by (10, 0) and m a scaling by 2, e
    // becomes 10 * 2 = 20: the shift is scaled as well. Swapping the arguments would give 10.
    r.a = n.a * m.a + n.b * m.c;
    r.b = n.a * m.b + n.b * m.d;
    r.c = n.c * m.a + n.d * m.c;
    r.d = n.c * m.b + n.d * m.d;
    r.e = n.e * m.a + n.f * m.c + m.e;
    r.f = n.e * m.b + n.f * m.d + m.f;
    return r;
}

PointD TransformPdfPoint(const PdfMatrix& m, PointD p) {
    return PointD{m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}

PdfContentOptions PdfPageContentOptions(const PdfPage& page, double pixelsPerPoint) {
    PdfContentOptions o;
    // One scale serves both directions, so circles stay circles for the tests that look for them.
    o.scaleX = o.scaleY = pixelsPerPoint;
    std::copy(std::begin(page.box), std::end(page.box), o.box);
    // Only the value 1 turns a curve setting on; any other value counts as off.
    o.makeCircles = ApplicationDefaults.PdfMakeCircles == 1;
    o.makeArcs = ApplicationDefaults.PdfMakeArcs == 1;
    o.makeBeziers = ApplicationDefaults.PdfMakeBeziers == 1;
    o.rotate = page.rotate;
    return o;
}

void PdfPageRasterSize(const PdfContentOptions& o, double* width, double* height) {
    // The box holds left, bottom, right and top in that order.
    const double w = (o.box[2] - o.box[0]) * o.scaleX, h = (o.box[3] - o.box[1]) * o.scaleY;
    // A quarter turn swaps the sides: a box of 612 by 792 at scale 2 gives 1224 by 1584 upright
    // and 1584 by 1224 turned.
    const bool turned = o.rotate == 90 || o.rotate == 270;
    *width = turned ? h : w;
    *height = turned ? w : h;
}

PdfMatrix PdfPageToRasterMatrix(const PdfContentOptions& o) {
    const double w = (o.box[2] - o.box[0]) * o.scaleX, h = (o.box[3] - o.box[1]) * o.scaleY;
    // Turns the y axis over, since PDF's runs up and the raster's down, and moves the box's corner
    // to the origin. For a box from 0 to 792 at scale 2, y = 792 lands on row 0 and y = 0 on row
    // 1584.
    const PdfMatrix upright{o.scaleX, 0, 0, -o.scaleY, -o.box[0] * o.scaleX, h + o.box[1] * o.scaleY};
    switch (o.rotate) {
    case 90:
        // Each turn works on the upright raster and shifts the result back to positive
        // coordinates. For 90 the upright top left corner (0, 0) goes to (h, 0), the top right of
        // the turned page.
        return ConcatPdfMatrix(upright, PdfMatrix{0, 1, -1, 0, h, 0});
    case 180:
        return ConcatPdfMatrix(upright, PdfMatrix{-1, 0, 0, -1, w, h});
    case 270:
        return ConcatPdfMatrix(upright, PdfMatrix{0, -1, 1, 0, 0, w});
    // Any other angle is drawn upright; PdfPageRasterSize treats it the same way, so size and
    // matrix agree.
    default:
        return upright;
    }
}

namespace {

using platform::gdi::ColorRef;

// Point kinds of a path.
enum : uint8_t {
    // Also the kind of a curve's end point, so that a curve is stored as kControl1, kControl2,
    // kLineTo after the point it starts from.
    kLineTo = 0,
    kControl1 = 1,
    kControl2 = 2,
    kMoveTo = 10,
    // Takes the place of kMoveTo on a closed subpath once the path is mapped, so a kMoveTo still
    // present marks an open one.
    kRingStart = 30,
    // Must stay above every other kind: StrokedRingAsCurves finds the end of a ring by the first
    // kind that is not below it.
    kRingEnd = 40,
};

// One bound for the page's joined streams and for the forms drawn from it together.
constexpr size_t kMaxContentBytes = kPdfMaxContentBytes;
constexpr int kMaxDash = 16;
constexpr size_t kMaxCurveChords = 3996; // chords fitted with arcs at once
constexpr size_t kMaxChainPoints = 8000;  // points of one segment chain

// What "q" saves and "Q" gives back.
struct GraphicsState {
    PdfMatrix ctm;
    // Already scaled by the matrix in force when the width was set; a later "cm" does not change
    // it.
    double penWidth = 0;
    // Lengths are stored without sign; the first dashCount are valid.
    double dash[kMaxDash] = {};
    int dashCount = 0;
    int dashKind = 0; // 0 solid, 1 dash of one or two values, 2 a pattern of three or more
    // Both start black, as a page's graphics state does: a fill or a stencil mask that sets no
    // colour of its own is black.
    ColorRef stroke = 0;
    ColorRef fill = 0;
    // The text state that "q" saves with the rest.
    int font = -1; // index into the page's fonts; -1 none
    double fontSize = 1;
    double charSpacing = 0, wordSpacing = 0, horizontalScale = 1, leading = 0;
};

// Colour spaces as far as the colour operators need them: how many numbers a colour takes.
enum class Space { Gray, Rgb, Cmyk, Indexed, Tint, Other };

// What an Indexed or a Separation space needs to give a colour for one number: the lookup of an
// Indexed space, or the tint transform of a Separation (an exponential function) over its
// alternate space.
struct SpaceColours {
    std::vector<ColorRef> palette;
    Space alternate = Space::Gray;
    // The colours at tint 0 and tint 1, with as many values as the alternate space has components.
    std::vector<double> c0, c1;
    double exponent = 1;
};

// The inverted test also sends a NaN to 0. Values are cut and not rounded: 0.5 gives 127.
uint8_t ComponentByte(double c) {
    if (!(c > 0)) return 0;
    if (c >= 1) return 255;
    return uint8_t(c * 255);
}

ColorRef CmykColour(double c, double m, double y, double k) {
    const int C = ComponentByte(c), M = ComponentByte(m), Y = ComponentByte(y), K = ComponentByte(k);
    if (C + M + Y + K == 1020) return platform::gdi::Rgb(255, 255, 255);
    if (C + M + Y == 0 && K == 255) return platform::gdi::Rgb(0, 0, 0);
    const double kk = K / 255.0;
    auto one = [&](int v) {
        // Black is mixed into each ink before it is taken from white. With k = 0.5 (byte 127) an
        // ink of 0 gives 128 and a full ink gives 0.
        const double x = (1 - (v / 255.0 * (1 - kk) + kk)) * 255 + 0.5;
        return uint8_t(std::clamp(x, 0.0, 255.0));
    };
    return platform::gdi::Rgb(one(C), one(M), one(Y));
}

class Interpreter {
  public:
    // Keeps references to the document, the options and the report, so all three must outlive the
    // interpreter. The page matrix is worked out once here.
    Interpreter(PdfDocument& doc, const PdfContentOptions& o, PdfContentReport& report)
        : doc_(doc), o_(o), report_(report), page_(PdfPageToRasterMatrix(o)), texts_(o.foreignFile ? 1.0 : 0.0) {}

    // Reads one content stream under its resources. False when a record could not be written.
    bool Run(std::string_view content, const PdfObject& resources, int formDepth) {
        PdfParser parser(content);
        std::vector<PdfObject> operands;
        // Both flags belong to the whole page, so a failure or a limit met inside a form also ends
        // the loops of the streams around it.
        while (!failed_ && !report_.stopped) {
            const uint64_t before = parser.Position();
            if (parser.AtEnd()) break;
            PdfObject token;
            if (!parser.ReadObject(token)) {
                // A stray delimiter or broken token: step over it, never back.
                if (parser.Position() == before) parser.Seek(before + 1);
                continue;
            }
            if (token.type != PdfType::Keyword) {
                // Too many operands are thrown away together and collecting starts afresh, so junk
                // without operators cannot fill the memory.
                if (operands.size() >= kPdfMaxOperands) {
                    operands.clear();
                    ++report_.operandOverflows;
                }
                operands.push_back(std::move(token));
                continue;
            }
            // The count is in the shared report and goes on through forms, so a small form drawn
            // many times still meets the limit.
            if (++report_.operators > int64_t(kPdfMaxOperators)) {
                Stop(FormatMessage("more than %llu operators", static_cast<unsigned long long>(kPdfMaxOperators)));
                break;
            }
            const std::string& op = token.text;
            if (op == "BI") {
                SkipInlineImage(parser, content);
            } else if (op == "Do") {
                // Handled here and not in Operator because a form needs the depth, which grows by
                // one with each nested call.
                if (!operands.empty() && operands.back().type == PdfType::Name)
                    DrawXObject(operands.back().text, resources, formDepth);
            } else if (!Operator(op, operands, resources)) {
                ++report_.unknownOperators;
            }
            // Operands go with their operator even when it was unknown or did not use them, so
            // none reach the next one.
            operands.clear();
        }
        return !failed_;
    }

    // The pending text string filed, the path let go. False when the text store failed.
    bool Finish() {
        path_.clear(), kinds_.clear();
        (void)FlushChain();
        // FlushChain needs no check of its own result above, since a record that could not be
        // written sets failed_. Texts are flushed only if the records went well.
        if (!failed_ && !texts_.Flush()) failed_ = true;
        report_.texts = texts_.Filed();
        return !failed_;
    }

    // The page's own content counts against the bytes one page may have read.
    void ChargeContent(size_t bytes) { contentBytes_ += bytes; }

  private:
    void Stop(std::string limit) {
        // The first limit met is the one reported; later ones do not replace it.
        if (report_.stopped) return;
        report_.stopped = true;
        report_.limit = std::move(limit);
    }

    // Numbers before an operator: the last n operands, all numbers; false when they are not.
    static bool Numbers(const std::vector<PdfObject>& ops, size_t n, double* out) {
        if (ops.size() < n) return false;
        for (size_t i = 0; i < n; ++i) {
            // Counts from the end, so extra operands in front are ignored: seven numbers before
            // "cm" give it the last six. On false, out may already be partly filled.
            const PdfObject& o = ops[ops.size() - n + i];
            if (!o.IsNumber() || !std::isfinite(o.real)) return false;
            out[i] = o.real;
        }
        return true;
    }
    // How many numbers stand directly before the operator. A name in last place gives 0, as in a
    // pattern colour.
    static size_t TrailingNumbers(const std::vector<PdfObject>& ops) {
        size_t n = 0;
        while (n < ops.size() && ops[ops.size() - 1 - n].IsNumber()) ++n;
        return n;
    }

    // Every operator but "BI" and "Do"; false when it is not one of PDF's.
    bool Operator(const std::string& op, const std::vector<PdfObject>& ops, const PdfObject& resources) {
        double v[8];
        const char c0 = op[0];
        // Path construction.
        if (op == "m") {
            // An operator with missing or wrong operands does nothing but still counts as known,
            // here and in the operators below.
            if (Numbers(ops, 2, v)) MoveTo({v[0], v[1]});
        } else if (op == "l") {
            if (Numbers(ops, 2, v)) LineTo({v[0], v[1]});
        } else if (op == "c") {
            if (Numbers(ops, 6, v)) CurveTo({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]});
        } else if (op == "v") {
            // The first control point is the current point, so without one there is no curve to
            // draw.
            if (Numbers(ops, 4, v) && !path_.empty()) CurveTo(path_.back(), {v[0], v[1]}, {v[2], v[3]});
        } else if (op == "y") {
            // The second control point is the end point.
            if (Numbers(ops, 4, v)) CurveTo({v[0], v[1]}, {v[2], v[3]}, {v[2], v[3]});
        } else if (op == "re") {
            if (Numbers(ops, 4, v)) Rectangle(v[0], v[1], v[2], v[3]);
        } else if (op == "h") {
            // False for an empty path. The first point is added again only if the path is not
            // already there, so closing twice adds nothing.
            if (subStart_ < path_.size()) {
                const PointD first = path_[subStart_];
                if (path_.back().x != first.x || path_.back().y != first.y) Add(first, kLineTo);
            }
        } else if (op == "W" || op == "W*") {
            // The clipping path is not drawn.
            const size_t back = path_.size() - subStart_ == 1 ? previousSubStart_ : subStart_;
            // Takes the last subpath away. If that is just a lone move-to, the cut goes back to
            // the start remembered before it.
            Truncate(std::min(back, path_.size()));
        } else if (op == "n") {
            // Ends a path without drawing it, so the points must not stay for the next one.
            ClearPath();
        } else if (op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "b" || op == "b*" ||
                   op == "B" || op == "B*") {
            // The path is used up whether or not anything was drawn.
            if (!path_.empty()) Paint(op);
            ClearPath();
        }
        // Graphics state.
        else if (op == "q") {
            if (int(stack_.size()) >= kPdfMaxStateDepth) {
                ++report_.stateOverflows;
                // Every refused save is counted, but the message appears once.
                if (!overflowShown_) ShowMessage("Matrix stack overflow", "PDF file error");
                overflowShown_ = true;
            } else {
                stack_.push_back(gs_);
            }
        } else if (op == "Q") {
            // A "Q" with nothing saved leaves the state alone.
            if (!stack_.empty()) {
                gs_ = stack_.back();
                stack_.pop_back();
            }
        } else if (op == "cm") {
            // The new matrix comes first in the product: points go through it and then through the
            // matrix that was in force.
            if (Numbers(ops, 6, v)) gs_.ctm = ConcatPdfMatrix(PdfMatrix{v[0], v[1], v[2], v[3], v[4], v[5]}, gs_.ctm);
        } else if (op == "w") {
            // A width of 2 under a matrix that scales by 0.5 is kept as 1.
            if (Numbers(ops, 1, v)) gs_.penWidth = std::fabs(v[0]) * LengthScale();
        } else if (op == "J") {
            // PDF's cap 1 is round, 2 a projecting square and 0 butt; anything but 1 or 2 is taken
            // as butt.
            if (Numbers(ops, 1, v)) cap_ = v[0] == 1 ? 0 : v[0] == 2 ? 0x100 : 0x200;
        } else if (op == "j") {
            // The same for joins: 1 is round, 2 bevelled, and all else mitred.
            if (Numbers(ops, 1, v)) join_ = v[0] == 1 ? 0 : v[0] == 2 ? 0x1000 : 0x2000;
        } else if (op == "d") {
            SetDash(ops);
        }
        // Colours.
        else if (op == "G" || op == "g") {
            // Upper case sets the stroking colour and lower case the filling one, for all colour
            // operators, so the first letter is enough to choose.
            if (Numbers(ops, 1, v)) SetColour(c0 == 'G', platform::gdi::Rgb(ComponentByte(v[0]), ComponentByte(v[0]),
                                                                            ComponentByte(v[0])), Space::Gray);
        } else if (op == "RG" || op == "rg") {
            if (Numbers(ops, 3, v))
                SetColour(c0 == 'R', platform::gdi::Rgb(ComponentByte(v[0]), ComponentByte(v[1]), ComponentByte(v[2])),
                          Space::Rgb);
        } else if (op == "K" || op == "k") {
            if (Numbers(ops, 4, v)) SetColour(c0 == 'K', CmykColour(v[0], v[1], v[2], v[3]), Space::Cmyk);
        } else if (op == "SC" || op == "sc" || op == "SCN" || op == "scn") {
            SetComponents(c0 == 'S', ops);
        } else if (op == "CS" || op == "cs") {
            // The name is looked up in the resources of the stream being read, which for a form
            // may be its own.
            if (!ops.empty() && ops.back().type == PdfType::Name) SelectSpace(c0 == 'C', ops.back().text, resources);
        }
        // Text.
        else if (c0 == 'T' || c0 == 'B' || c0 == 'E' || c0 == '\'' || c0 == '"') {
            // The first letter only narrows the choice. "BMC" or "Tr" also gets here, is refused
            // by TextOperator and then found by Quiet.
            if (!TextOperator(op, ops, resources)) return Quiet(op);
        }
        else {
            return Quiet(op);
        }
        return true;
    }

    // Recognised and not modelled: state the drawing has no room for, marked content, shading,
    // Type 3 glyph metrics, compatibility sections and inline images.
    static bool Quiet(const std::string& op) {
        // Operators found here do nothing, yet they are kept out of the count of unknown ones.
        static const std::set<std::string, std::less<>> kQuiet = {
            "Tr", "Ts", "gs", "ri", "i", "M", "sh", "BMC", "BDC", "EMC", "MP", "DP", "d0", "d1", "BX",
            "EX", "ID", "EI"};
        return kQuiet.count(op) > 0;
    }

    // The text operators; false when op is none of them.
    bool TextOperator(const std::string& op, const std::vector<PdfObject>& ops, const PdfObject& resources) {
        double v[6];
        if (op == "BT") {
            inText_ = true;
            // Only the two matrices start again with each text object; font, size and spacing are
            // in the graphics state and carry over.
            tm_ = tlm_ = PdfMatrix{};
        } else if (op == "ET") {
            inText_ = false;
        } else if (op == "Tf") {
            // The name must stand directly before the size. If either is wrong, the font in use
            // stays with its size.
            if (ops.size() >= 2 && ops[ops.size() - 2].type == PdfType::Name && Numbers(ops, 1, v)) {
                gs_.font = FindFont(ops[ops.size() - 2].text, resources);
                gs_.fontSize = v[0];
            }
        } else if (op == "Tc") {
            if (Numbers(ops, 1, v)) gs_.charSpacing = v[0];
        } else if (op == "Tw") {
            if (Numbers(ops, 1, v)) gs_.wordSpacing = v[0];
        } else if (op == "Tz") {
            // Given in percent, so 100 becomes 1.
            if (Numbers(ops, 1, v)) gs_.horizontalScale = v[0] / 100;
        } else if (op == "TL") {
            if (Numbers(ops, 1, v)) gs_.leading = v[0];
        } else if (op == "Td" || op == "TD") {
            if (Numbers(ops, 2, v)) {
                // "0 -12 TD" sets the leading to 12, so that each "T*" after it moves down by the
                // same 12.
                if (op == "TD") gs_.leading = -v[1];
                MoveLine(v[0], v[1]);
            }
        } else if (op == "T*") {
            MoveLine(0, -gs_.leading);
        } else if (op == "Tm") {
            // Replaces both matrices and does not add to them.
            if (Numbers(ops, 6, v)) tm_ = tlm_ = PdfMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
        } else if (op == "Tj") {
            if (!ops.empty() && ops.back().type == PdfType::String) ShowText(&ops.back(), 1);
        } else if (op == "'") {
            // The line moves even when no string follows.
            MoveLine(0, -gs_.leading);
            if (!ops.empty() && ops.back().type == PdfType::String) ShowText(&ops.back(), 1);
        } else if (op == "\"") {
            // The operands are word spacing, character spacing and string. All three must be right
            // before any of them takes effect.
            if (ops.size() >= 3 && ops.back().type == PdfType::String && ops[ops.size() - 3].IsNumber() &&
                ops[ops.size() - 2].IsNumber()) {
                gs_.wordSpacing = ops[ops.size() - 3].real;
                gs_.charSpacing = ops[ops.size() - 2].real;
                MoveLine(0, -gs_.leading);
                ShowText(&ops.back(), 1);
            }
        } else if (op == "TJ") {
            if (!ops.empty() && ops.back().type == PdfType::Array && ops.back().array)
                ShowText(ops.back().array->data(), ops.back().array->size());
        } else {
            return false;
        }
        return true;
    }

    void MoveLine(double tx, double ty) {
        if (!std::isfinite(tx) || !std::isfinite(ty)) return;
        // Moves from the start of the current line, not from the end of the text shown on it.
        // After "100 700 Td" and some text, "0 -12 Td" starts at (100, 688).
        tlm_ = ConcatPdfMatrix(PdfMatrix{1, 0, 0, 1, tx, ty}, tlm_);
        tm_ = tlm_;
    }

  public:
    // The fonts the content selects, read before it is: the listing and the fonts' reading show
    // their progress, and the page's drawing then says "Processing...".
    void ReadListedFonts(std::string_view content, const PdfObject& resources) {
        if (!o_.loadText) return;
        // Finding a font here puts it in the index, so the "Tf" that selects it later is a mere
        // look-up.
        const std::vector<std::string> names = ListPdfFonts(content);
        for (const std::string& name : names)
            (void)FindFont(name, resources);
        ShowStatusMessage("Processing...");
        ShowProgressStep(2);
        ShowProgressStep(0);
    }

  private:
    // The font of a resource name, read once per page; -1 none. Without texts no font is needed.
    int FindFont(const std::string& name, const PdfObject& resources) {
        if (!o_.loadText) return -1;
        const PdfObject fonts = doc_.Lookup(resources, "Font");
        if (!fonts.IsDict()) return -1;
        // Taken without following the reference, because the object number is needed for the key
        // below.
        const PdfObject* ref = fonts.Get(name);
        if (!ref) return -1;
        // A font object is read once per page, a direct font dictionary once per name.
        const std::string key = ref->type == PdfType::Ref ? "#" + std::to_string(ref->integer) : "/" + name;
        if (auto it = fontIndex_.find(key); it != fontIndex_.end()) return it->second;
        // A full list gives -1, so text in any further font is decoded without a font record. The
        // message appears once.
        if (int(fonts_.size()) >= kPdfMaxFonts) {
            if (!fontsFullShown_) ShowMessage("Too Many Fonts", "PDF file error");
            fontsFullShown_ = true;
            return -1;
        }
        // Starts from a default record that ReadPdfFont then fills, so every font gets an index
        // even if reading it only brought warnings. The name is cut to 23 characters.
        PdfFontRecord record = MakeDefaultPdfFont(name.substr(0, 23));
        std::vector<std::string> warnings;
        ReadPdfFont(doc_, doc_.Resolve(*ref), record, &warnings);
        for (const std::string& w : warnings) {
            // The same warning from several fonts is shown once for the page.
            if (shownWarnings_.insert(w).second) ShowMessage(w, "PDF file warning");
        }
        fonts_.push_back(std::move(record));
        // Later calls rely on the index, not on a pointer: fonts_ can move in memory as it grows.
        fontIndex_[key] = int(fonts_.size()) - 1;
        return int(fonts_.size()) - 1;
    }

    // Shows strings (with TJ's adjustments between them) at the text matrix, which moves on by
    // their advances.
    void ShowText(const PdfObject* items, size_t count) {
        // Null when no font is selected. The pointer holds for this call, since nothing here adds
        // a font.
        const PdfFontRecord* font = gs_.font >= 0 ? &fonts_[size_t(gs_.font)] : nullptr;
        PdfDecodedText decoded;
        for (size_t i = 0; i < count; ++i) {
            const PdfObject& item = items[i];
            if (item.type == PdfType::String) {
                // All the strings of one "TJ" gather in decoded, so this marks where the advances
                // of the current one begin.
                const size_t from = decoded.advances.size();
                DecodePdfString(font, item.text, decoded);
                // Character and word spacing are in unscaled text space units.
                const double size = gs_.fontSize != 0 ? gs_.fontSize : 1;
                for (size_t k = from; k < decoded.advances.size(); ++k) {
                    // Turned into thousandths of the size, because the sum is multiplied by the
                    // size later. A spacing of 2 at size 10 adds 200, and 200 * 0.001 * 10 is 2
                    // again.
                    decoded.advances[k] += gs_.charSpacing * 1000 / size;
                    // Word spacing is added for a decoded space, unless the font's encodingKind is
                    // 2.
                    if (decoded.text[k] == ' ' && (!font || font->encodingKind != 2))
                        decoded.advances[k] += gs_.wordSpacing * 1000 / size;
                }
            } else if (item.IsNumber()) {
                AddPdfTextAdjustment(font, item.real, decoded);
            }
        }
        double total = 0;
        for (double a : decoded.advances)
            total += a;
        // Advances in thousandths of the size, scaled horizontally, in text space.
        const double k = 0.001 * gs_.fontSize * gs_.horizontalScale;
        // The lead moves the point where the string begins and the total gives its length; both go
        // in front of the text matrix, so they run along the text's own direction.
        const PdfMatrix start = ConcatPdfMatrix(PdfMatrix{1, 0, 0, 1, decoded.lead * k, 0}, tm_);
        const PdfMatrix after = ConcatPdfMatrix(PdfMatrix{1, 0, 0, 1, total * k, 0}, start);
        // Returns before the text matrix is touched, so one bad number does not spoil the text
        // after it.
        if (!std::isfinite(after.e) || !std::isfinite(after.f)) return;
        // Moves on even if no text is wanted or the string is empty: an adjustment alone still
        // shifts what follows.
        tm_ = after;
        if (!o_.loadText || decoded.text.empty() || failed_) return;

        // Where the string runs, how high it stands and its angle, on the raster.
        // The text space on the raster: its x axis gives the angle (measured with the raster's y,
        // which runs downwards), its y axis the height.
        const PdfMatrix m = ConcatPdfMatrix(ConcatPdfMatrix(start, gs_.ctm), page_);
        // Both ends go through the matrix in force and the page matrix, so the length on the
        // raster already includes any scaling.
        const PointD origin = MapToRaster(TransformPdfPoint(start, {0, 0}));
        const PointD end = MapToRaster(TransformPdfPoint(after, {0, 0}));
        // The length of the text's vertical unit on the raster: size 12 on an unscaled page at 2
        // pixels per point gives 24.
        const double height = std::fabs(gs_.fontSize) * std::hypot(m.c, m.d);
        double angle = std::atan2(m.b, m.a) * 180 / std::numbers::pi;
        if (angle < 0) angle += 360;
        int whole = int(RoundHalfAway(angle));
        // Text within about a degree of level becomes level: 359 and 1 give 0, while 2 stays 2.
        if (whole >= 359 || whole <= 1) whole = 0;
        if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(end.x) || !std::isfinite(end.y) ||
            !std::isfinite(height) || height > 1e7)
            return;
        // Text in the paper colour would vanish on the drawing: it is kept black.
        ColorRef colour = gs_.fill;
        // Only the low 24 bits hold the colour, so the rest is left out of the comparison.
        if ((colour & 0xFFFFFF) == (PixelAccess.PaperColor & 0xFFFFFF)) colour = platform::gdi::Rgb(0, 0, 0);
        if (!texts_.Show(decoded.text, origin, end, height, whole, colour)) failed_ = true;
    }

    // The CTM's scale of a length: the square root of its determinant, so that rotated and
    // mirrored pages keep positive widths.
    double LengthScale() const {
        // A matrix that scales x by 2 and y by 8 gives 4, one width for both directions. A result
        // that is not finite counts as no scaling.
        const double s = std::sqrt(std::fabs(gs_.ctm.a * gs_.ctm.d - gs_.ctm.b * gs_.ctm.c));
        return std::isfinite(s) ? s : 1.0;
    }

    void SetDash(const std::vector<PdfObject>& ops) {
        // The operands are an array and a phase. The phase must be a number but has no further use
        // here.
        if (ops.size() < 2 || !ops.back().IsNumber()) return;
        const PdfObject& array = ops[ops.size() - 2];
        if (array.type != PdfType::Array || !array.array) return;
        // Collected apart from the state, so an entry that is no number leaves the old dash whole.
        double values[kMaxDash];
        int n = 0;
        for (const PdfObject& x : *array.array) {
            // Longer patterns keep their first sixteen lengths.
            if (n == kMaxDash) break;
            const PdfObject item = doc_.Resolve(x);
            if (!item.IsNumber() || !std::isfinite(item.real)) return;
            values[n++] = item.real;
        }
        gs_.dashCount = n;
        // An empty array means a solid line; one or two lengths make a dash and more make a
        // pattern. OpenType turns the kind into the record type.
        gs_.dashKind = n == 0 ? 0 : n <= 2 ? 1 : 2;
        const double scale = n == 1 ? 1.0 : LengthScale();
        for (int i = 0; i < n; ++i)
            gs_.dash[i] = std::fabs(values[i]) * scale;
    }

    // Also sets the tint back to 1. Without that, a tint given earlier would go on changing the
    // new colour.
    void SetColour(bool stroke, ColorRef colour, Space space) {
        (stroke ? gs_.stroke : gs_.fill) = colour;
        (stroke ? strokeScale_ : fillScale_) = 1.0;
        (stroke ? strokeSpace_ : fillSpace_) = space;
    }

    // Too few numbers, or a space that is none of the three, give black and never read past v.
    static ColorRef ColourOf(Space space, const double* v, size_t n) {
        if (space == Space::Gray && n >= 1)
            return platform::gdi::Rgb(ComponentByte(v[0]), ComponentByte(v[0]), ComponentByte(v[0]));
        if (space == Space::Rgb && n >= 3)
            return platform::gdi::Rgb(ComponentByte(v[0]), ComponentByte(v[1]), ComponentByte(v[2]));
        if (space == Space::Cmyk && n >= 4) return CmykColour(v[0], v[1], v[2], v[3]);
        return platform::gdi::Rgb(0, 0, 0);
    }

    // The colour of one number in an Indexed or Separation space.
    static ColorRef ColourOfNumber(const SpaceColours& sc, Space space, double t) {
        if (space == Space::Indexed) {
            if (sc.palette.empty() || !std::isfinite(t)) return platform::gdi::Rgb(0, 0, 0);
            // The number is cut to a whole index and held inside the palette: with four colours,
            // 2.9 gives entry 2 and 7 gives entry 3.
            const size_t i = size_t(std::clamp(t, 0.0, double(sc.palette.size() - 1)));
            return sc.palette[i];
        }
        // The tint is limited to 0 to 1 and raised to the exponent, then used to go from c0 to c1.
        // With c0 (1, 1, 1), c1 (1, 0, 0), exponent 1 and tint 0.5 the colour is (1, 0.5, 0.5).
        const double x = std::pow(std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0), sc.exponent);
        double v[4] = {0, 0, 0, 0};
        const size_t n = std::min<size_t>(4, std::min(sc.c0.size(), sc.c1.size()));
        for (size_t i = 0; i < n; ++i)
            v[i] = sc.c0[i] + x * (sc.c1[i] - sc.c0[i]);
        return ColourOf(sc.alternate, v, n);
    }

    void SetComponents(bool stroke, const std::vector<PdfObject>& ops) {
        double v[4];
        const size_t n = TrailingNumbers(ops);
        const Space space = stroke ? strokeSpace_ : fillSpace_;
        // Comes first, because in these spaces a number is an index or a tint and must not be
        // taken for a grey level.
        if ((space == Space::Indexed || space == Space::Tint) && n >= 1 && Numbers(ops, 1, v)) {
            SetColour(stroke, ColourOfNumber(stroke ? strokeColours_ : fillColours_, space, v[0]), space);
        } else if (n >= 4 && Numbers(ops, 4, v)) {
            // From here on, the count of numbers decides the colour model and the selected space
            // is only passed on.
            SetColour(stroke, CmykColour(v[0], v[1], v[2], v[3]), space);
        } else if (n == 3 && Numbers(ops, 3, v)) {
            SetColour(stroke, platform::gdi::Rgb(ComponentByte(v[0]), ComponentByte(v[1]), ComponentByte(v[2])), space);
        } else if (n == 1 && Numbers(ops, 1, v)) {
            // One number is a grey level only in a grey space. Elsewhere it is kept as a factor
            // that UseColour applies to the colour already set.
            if (space == Space::Gray) {
                SetColour(stroke, platform::gdi::Rgb(ComponentByte(v[0]), ComponentByte(v[0]), ComponentByte(v[0])),
                          space);
            } else if (v[0] > 0) {
                // A tint of the colour the space gives.
                (stroke ? strokeScale_ : fillScale_) = v[0];
            }
        }
    }

    // A device family by its name or an ICC-based or calibrated one, with its number of components.
    Space BaseSpace(const PdfObject& cs, size_t* components) {
        *components = 0;
        // The comma expression sets the count and returns the space in one step. Callers size
        // their reads by the count, which stays 0 for Other.
        if (cs.IsName("DeviceGray") || cs.IsName("G") || cs.IsName("CalGray")) return *components = 1, Space::Gray;
        if (cs.IsName("DeviceRGB") || cs.IsName("RGB")) return *components = 3, Space::Rgb;
        if (cs.IsName("DeviceCMYK") || cs.IsName("CMYK")) return *components = 4, Space::Cmyk;
        if (cs.type == PdfType::Array && cs.array && !cs.array->empty()) {
            const PdfObject family = doc_.Resolve(cs.array->front());
            if (family.IsName("ICCBased") && cs.array->size() > 1) {
                // An ICC profile is not read; its number of components alone picks the device
                // family. A number other than 1, 3 or 4 ends in Other.
                const int64_t n = int64_t(doc_.Lookup(doc_.Resolve((*cs.array)[1]), "N").Number(0));
                if (n == 1) return *components = 1, Space::Gray;
                if (n == 3) return *components = 3, Space::Rgb;
                if (n == 4) return *components = 4, Space::Cmyk;
            } else if (family.IsName("CalGray")) {
                return *components = 1, Space::Gray;
            } else if (family.IsName("CalRGB") || family.IsName("Lab")) {
                return *components = 3, Space::Rgb;
            }
        }
        return Space::Other;
    }

    // [/Indexed base hival lookup]: the colours of the lookup; false when it cannot be read.
    bool ReadIndexed(const PdfArray& a, SpaceColours& out) {
        if (a.size() < 4) return false;
        size_t n = 0;
        const Space base = BaseSpace(doc_.Resolve(a[1]), &n);
        const PdfObject hival = doc_.Resolve(a[2]);
        // A base that is itself Indexed or a Separation comes back as Other and is refused, so the
        // look-up goes one level deep.
        if (base == Space::Other || !hival.IsNumber()) return false;
        // hival is the highest index, so 3 means four colours; the clamp allows 256 at most.
        const size_t entries = size_t(std::clamp(hival.real, 0.0, 255.0)) + 1;
        const PdfObject lookup = doc_.Resolve(a[3]);
        std::string bytes;
        if (lookup.type == PdfType::String) {
            bytes = lookup.text;
        } else if (lookup.type == PdfType::Stream) {
            // Asks for no more bytes than the palette can use, whatever size the stream would
            // unpack to.
            if (doc_.DecodeStream(lookup, entries * n, bytes) < 0) return false;
        } else {
            return false;
        }
        out.palette.clear();
        // A table that is too short gives a shorter palette; an entry with bytes missing is left
        // out.
        for (size_t i = 0; i < entries && (i + 1) * n <= bytes.size(); ++i) {
            // Four are enough, since BaseSpace gives no space more components than that.
            double v[4];
            for (size_t k = 0; k < n; ++k)
                v[k] = uint8_t(bytes[i * n + k]) / 255.0;
            out.palette.push_back(ColourOf(base, v, n));
        }
        // Callers take the first colour at once, so an empty palette has to count as a failure.
        return !out.palette.empty();
    }

    // [/Separation name alternate tint] (or DeviceN) with an exponential tint transform.
    bool ReadTint(const PdfArray& a, SpaceColours& out) {
        if (a.size() < 4) return false;
        size_t n = 0;
        out.alternate = BaseSpace(doc_.Resolve(a[2]), &n);
        const PdfObject f = doc_.Resolve(a[3]);
        // Only exponential functions, type 2, are understood. On false the caller sets black and
        // the space Other, so what is already in out goes unused.
        if (out.alternate == Space::Other || !f.IsDict() || doc_.Lookup(f, "FunctionType").Number(-1) != 2)
            return false;
        auto values = [&](const char* key, double fallback) {
            // Missing entries, and those that are no number, keep the fallback: 0 for C0 and 1 for
            // C1.
            std::vector<double> v(n, fallback);
            const PdfObject arr = doc_.Lookup(f, key);
            if (arr.type == PdfType::Array && arr.array)
                for (size_t i = 0; i < n && i < arr.array->size(); ++i) {
                    const PdfObject x = doc_.Resolve((*arr.array)[i]);
                    if (x.IsNumber() && std::isfinite(x.real)) v[i] = x.real;
                }
            return v;
        };
        out.c0 = values("C0", 0.0);
        out.c1 = values("C1", 1.0);
        const double e = doc_.Lookup(f, "N").Number(1);
        // Keeps the exponent above 0 and at most 64; anything else becomes 1, a straight blend.
        out.exponent = std::isfinite(e) && e > 0 ? std::min(e, 64.0) : 1.0;
        return true;
    }

    void SelectSpace(bool stroke, const std::string& name, const PdfObject& resources) {
        Space space = Space::Other;
        PdfObject cs = PdfObject::MakeName(name);
        // The device names mean themselves; any other name is looked up in the resources. Without
        // a ColorSpace dictionary the name itself goes on to BaseSpace.
        if (name != "DeviceGray" && name != "DeviceRGB" && name != "DeviceCMYK" && name != "G" && name != "RGB" &&
            name != "CMYK") {
            const PdfObject spaces = doc_.Lookup(resources, "ColorSpace");
            if (spaces.IsDict()) cs = doc_.Lookup(spaces, name);
        }
        size_t n = 0;
        space = BaseSpace(cs, &n);
        SpaceColours& colours = stroke ? strokeColours_ : fillColours_;
        if (space == Space::Other && cs.type == PdfType::Array && cs.array && !cs.array->empty()) {
            const PdfObject family = doc_.Resolve(cs.array->front());
            if (family.IsName("Indexed") || family.IsName("I")) {
                // If the table cannot be read, control falls through to black with the space
                // Other.
                if (ReadIndexed(*cs.array, colours)) {
                    SetColour(stroke, colours.palette[0], Space::Indexed);
                    return;
                }
            } else if (family.IsName("Separation") || family.IsName("DeviceN")) {
                if (ReadTint(*cs.array, colours)) {
                    // A Separation starts at full tint, so a stream that selects the space and
                    // sets no tint gets the whole colour.
                    SetColour(stroke, ColourOfNumber(colours, Space::Tint, 1.0), Space::Tint);
                    return;
                }
            }
        }
        // Selecting a space sets its initial colour, black for the spaces read here.
        SetColour(stroke, platform::gdi::Rgb(0, 0, 0), space);
    }

    // Paths.
    void Add(PointD p, uint8_t kind) {
        // A full path drops the point and notes it, so that Paint can tell the user. Points and
        // kinds are added together and must stay the same length.
        if (path_.size() >= kPdfMaxPathPoints) {
            pathCut_ = true;
            return;
        }
        path_.push_back(p);
        kinds_.push_back(kind);
    }
    void Truncate(size_t n) {
        path_.resize(n);
        kinds_.resize(n);
        // The starts must not point past the shortened path, or the differences taken from them
        // would wrap around.
        if (subStart_ > n) subStart_ = n;
        if (previousSubStart_ > n) previousSubStart_ = n;
    }
    void ClearPath() {
        Truncate(0);
        subStart_ = previousSubStart_ = 0;
        pathCut_ = false;
    }
    void MoveTo(PointD p) {
        // The old start has to be saved before it is overwritten. The new one is the index that
        // the point added next will get.
        previousSubStart_ = subStart_;
        subStart_ = path_.size();
        Add(p, kMoveTo);
    }
    void LineTo(PointD p) {
        if (path_.empty()) return MoveTo(p); // no current point: the point starts the path
        // A line of no length is dropped, so a point repeated in the file makes no record.
        if (path_.back().x == p.x && path_.back().y == p.y) return;
        Add(p, kLineTo);
    }
    void CurveTo(PointD c1, PointD c2, PointD end) {
        // Without a current point the curve starts at its own first control point.
        if (path_.empty()) MoveTo(c1);
        // The three points go in together or not at all; half a curve would upset the kinds that
        // MakeRecords relies on.
        if (path_.size() + 3 > kPdfMaxPathPoints) {
            pathCut_ = true;
            return;
        }
        Add(c1, kControl1);
        Add(c2, kControl2);
        Add(end, kLineTo);
    }
    void Rectangle(double x, double y, double w, double h) {
        if (path_.size() + 5 > kPdfMaxPathPoints) {
            pathCut_ = true;
            return;
        }
        // The five points are checked for room together, so a rectangle is stored complete. The
        // last repeats the first, which lets it be found as a ring.
        subStart_ = path_.size();
        Add({x, y}, kMoveTo);
        Add({x + w, y}, kLineTo);
        Add({x + w, y + h}, kLineTo);
        Add({x, y + h}, kLineTo);
        Add({x, y}, kLineTo);
    }

    PointD MapToRaster(PointD p) const { return TransformPdfPoint(page_, TransformPdfPoint(gs_.ctm, p)); }

    // Every subpath that does not end where it began gets its first point again.
    void CloseSubpaths() {
        // Works on a copy, since the added points shift all that follow.
        std::vector<PointD> points;
        std::vector<uint8_t> kinds;
        points.reserve(path_.size() + 16);
        kinds.reserve(path_.size() + 16);
        size_t start = 0;
        bool cut = false;
        auto close = [&](size_t end) { // [start, end) is one subpath of the copy
            if (end <= start || cut) return;
            // start counts in the copy, not in path_, because closing earlier subpaths has made
            // the copy longer.
            if (points.back().x != points[start].x || points.back().y != points[start].y) {
                if (points.size() >= kPdfMaxPathPoints) {
                    cut = true;
                    return;
                }
                points.push_back(points[start]);
                kinds.push_back(kLineTo);
            }
        };
        for (size_t i = 0; i < path_.size() && !cut; ++i) {
            if (kinds_[i] == kMoveTo && i > 0) {
                // A new move-to ends the subpath before it; the last one is closed after the loop.
                close(points.size());
                start = points.size();
            }
            if (cut) break;
            points.push_back(path_[i]);
            kinds.push_back(kinds_[i]);
        }
        close(points.size());
        if (cut) pathCut_ = true;
        // The remembered subpath starts no longer fit the new path. That does no harm, as Operator
        // clears the path straight after Paint.
        path_.swap(points);
        kinds_.swap(kinds);
    }

    void Paint(const std::string& op) {
        if (!o_.drawVectors) return;
        const bool stroke = op == "S" || op == "s";
        // 0 only strokes, 1 fills by winding number and 2 by the even-odd rule: "f*" gives 2, "B"
        // gives 1. Operators that fill and stroke are drawn as fills.
        const int fillRule = stroke ? 0 : op.back() == '*' ? 2 : 1;
        if (op == "s") {
            if (std::count(kinds_.begin(), kinds_.end(), uint8_t(kMoveTo)) <= 1) CloseSubpaths();
        } else if (!stroke) {
            CloseSubpaths();
        }
        if (pathCut_) ShowMessage("PolyCoords[] array limit exceeded", "PDF file warning");
        // A single point has no segment to draw.
        if (path_.size() < 2) return;
        for (PointD& p : path_) {
            // From here on path_ holds raster coordinates. The matrix in force now applies to all
            // points, also to those given before a "cm" within the path.
            p = MapToRaster(p);
            // Coordinates beyond what a double holds once scaled make no drawing.
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        }
        // Must come before MakeRecords, which tells rings from open subpaths by the kinds set
        // here.
        MarkClosedSubpaths();
        MakeRecords(fillRule);
    }

    void MarkClosedSubpaths() {
        const size_t n = path_.size();
        if (n <= 2) return;
        for (size_t i = 0; i < n; ++i) {
            if (kinds_[i] != kMoveTo) continue;
            for (size_t j = i + 1; j < n && kinds_[j] != kMoveTo; ++j) {
                if (kinds_[j] == kControl1 || kinds_[j] == kControl2) continue;
                // A ring needs at least three points after its start: three edges, or one closed
                // curve. A point that meets the start while lines still go on is not the end.
                if (j > i + 2 && path_[j].x == path_[i].x && path_[j].y == path_[i].y &&
                    (j + 1 == n || kinds_[j + 1] != kLineTo)) {
                    kinds_[i] = kRingStart;
                    kinds_[j] = uint8_t(kRingEnd + kinds_[j] % 10);
                    // The search resumes after the ring, as the loop adds one more.
                    i = j;
                    break;
                }
            }
        }
    }

    // The drawing state of the records made next.
    void UseColour(bool fill) {
        const ColorRef c = fill ? gs_.fill : gs_.stroke;
        const double s = fill ? fillScale_ : strokeScale_;
        // A tint of 0.5 turns a component of 200 into 100; a factor above 1 stops at 255.
        auto part = [&](int v) { return uint8_t(std::clamp(v * s, 0.0, 255.0)); };
        PixelAccess.ActiveColorIndex = 999;
        PixelAccess.ActiveColor24 = platform::gdi::Rgb(part(platform::gdi::GetRValue(c)),
                                                       part(platform::gdi::GetGValue(c)),
                                                       part(platform::gdi::GetBValue(c)));
    }
    void UsePen(int16_t type) {
        VectorDrawingStateRecord& d = VectorDrawingState;
        // Widths past what a drawing pen can be are the page's own scale errors.
        d.VectorPenWidth = gs_.penWidth > 60.0 ? 1.0 : gs_.penWidth;
        d.VectorPenEndCap = cap_;
        d.VectorPenJoin = join_;
        // The pattern is cleared first, so a solid pen never keeps the dashes of the one before.
        d.VectorDashPattern = {};
        if (type == kVectorLine || gs_.dashCount == 0) return;
        if (gs_.dashCount == 1) {
            d.VectorDashPattern.count = 2;
            // A single length stands for dash and gap alike: 3 is stored as 3, 3. The bound of 1e9
            // keeps the conversion inside 32 bits.
            d.VectorDashPattern.values[0] = d.VectorDashPattern.values[1] = int32_t(std::min(gs_.dash[0], 1e9));
            return;
        }
        // The drawing keeps eight lengths; a longer pattern keeps its first eight.
        const int n = std::min(gs_.dashCount, 8);
        d.VectorDashPattern.count = n;
        for (int i = 0; i < n; ++i)
            d.VectorDashPattern.values[size_t(i)] = int32_t(std::lround(std::min(gs_.dash[i], 1e9)));
    }
    // For open subpaths only; closed ones get a polygon, curve or circle type from MakeRecords.
    int16_t OpenType() const {
        return gs_.dashKind == 0 ? kVectorLine : gs_.dashKind == 1 ? kVectorDashLine : kVectorDashDotLine;
    }

    bool Append(int16_t type, PointD a, PointD b, int16_t part) {
        // After one failed write nothing more is written, so callers that ignore the result do no
        // harm.
        if (failed_) return false;
        if (AppendVectorRecord(type, a.x, a.y, b.x, b.y, part) != 0) {
            failed_ = true;
            return false;
        }
        ++report_.records;
        return true;
    }
    void NewGroup() {
        // The counter is shared by the whole drawing, so every new group gets a number of its own.
        // InterpretPdfContent sets it back if the page fails.
        VectorStore.VectorGroupCounter += 1.0;
        VectorStore.VectorGroupId = int32_t(VectorStore.VectorGroupCounter);
    }

    bool IsPaperRectangle() const {
        // Five points are the four corners and the closing one.
        if (o_.loadSolidWhiteRectangles || path_.size() != 5) return false;
        if ((gs_.fill & 0xFFFFFF) != (PixelAccess.PaperColor & 0xFFFFFF) || fillScale_ != 1.0) return false;
        double x0 = path_[0].x, x1 = x0, y0 = path_[0].y, y1 = y0;
        for (const PointD& p : path_)
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        // Each corner must lie on a vertical and a horizontal side of the box around the points,
        // so a tilted rectangle does not qualify.
        for (int i = 0; i < 4; ++i) {
            const PointD& p = path_[size_t(i)];
            if ((p.x != x0 && p.x != x1) || (p.y != y0 && p.y != y1)) return false;
        }
        // The four must be four different corners.
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                if (path_[size_t(i)].x == path_[size_t(j)].x && path_[size_t(i)].y == path_[size_t(j)].y) return false;
        return true;
    }

    // A closed chain of Bézier pieces that is a circle: the box's sides equal, the pieces' ends on
    // the circle and their control points outside it.
    bool ChainIsCircle(double* box) const {
        // A closed chain has one point more than three per piece: 13 points are 4 pieces.
        const size_t pieces = (path_.size() - 1) / 3;
        if (pieces < 4 || pieces > 16) return false;
        double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = 0, y1 = 0;
        for (const PointD& p : path_)
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        const double w = x1 - x0, h = y1 - y0;
        // The inverted comparison also refuses a NaN. The tolerance is in raster pixels.
        if (!(std::fabs(w - h) < 0.025)) return false;
        // Width and height together are two diameters, hence the division by 4: 20 and 20 give a
        // radius of 10.
        const double r = (w + h) / 4;
        const PointD c{x0 + r, y0 + r};
        auto distance = [&](PointD p) { return std::hypot(p.x - c.x, p.y - c.y); };
        for (size_t s = 0; s < pieces; ++s) {
            const size_t i = s * 3;
            if (!(std::fabs(distance(path_[i]) - r) < 0.025) || !(std::fabs(distance(path_[i + 3]) - r) < 0.025))
                return false;
            // The control points of a round arc lie on its tangents, so one on or inside the
            // circle means another shape.
            if (!(distance(path_[i + 1]) > r) || !(distance(path_[i + 2]) > r)) return false;
        }
        box[0] = x0, box[1] = y0, box[2] = x1, box[3] = y1;
        return true;
    }

    // The points of a cubic piece at t = 1/n .. 1.
    static PointD Bezier(const PointD* p, double t) {
        const double u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        return PointD{a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x,
                      a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
    }

    void MakeRecords(int fillRule) {
        VectorDrawingStateRecord& d = VectorDrawingState;
        const size_t n = path_.size();
        // True when MarkClosedSubpaths has replaced every move-to, so that the path consists of
        // rings only.
        const bool closed = std::find(kinds_.begin(), kinds_.end(), uint8_t(kMoveTo)) == kinds_.end();
        const int rings = int(std::count(kinds_.begin(), kinds_.end(), uint8_t(kRingStart)));
        // Rings filled together must be kept together, or a hole would be filled as a shape of its
        // own.
        const bool multiRing = closed && rings > 1 && fillRule > 0;
        // One ring made of curves alone: a start and then three points per piece. The remainder
        // test also keeps the loop below from reading past the end.
        bool bezierChain = closed && rings == 1 && (n - 1) % 3 == 0 && kinds_[0] == kRingStart;
        for (size_t i = 1; bezierChain && i < n; i += 3)
            bezierChain = kinds_[i] == kControl1 && kinds_[i + 1] == kControl2 &&
                          (kinds_[i + 2] == kLineTo || kinds_[i + 2] == kRingEnd);
        d.VectorFillWinding = int16_t(fillRule);
        d.VectorPolyPieces = 0;

        if (bezierChain) {
            double box[4];
            const bool filled = fillRule > 0;
            UseColour(filled);
            if (o_.makeCircles && ChainIsCircle(box)) {
                const int16_t type = filled ? kVectorCircleSolid : kVectorCircle;
                UsePen(type);
                // A circle is a single record, given by two opposite corners of its box.
                Append(type, {box[0], box[1]}, {box[2], box[3]}, 1);
                return;
            }
            const int16_t type = filled ? kVectorPolyBezierSolid : kVectorPolyBezier;
            UsePen(type);
            for (size_t i = 0; i + 3 < n; i += 3) {
                // Each piece takes two records: start and first control point, then second control
                // point and end. The 1 in VectorPolyPieces marks the first record of the whole
                // chain.
                d.VectorPolyPieces = i == 0 ? 1 : 0;
                if (!Append(type, path_[i], path_[i + 1], 1)) return;
                d.VectorPolyPieces = 0;
                if (!Append(type, path_[i + 2], path_[i + 3], 2)) return;
            }
            return;
        }

        // A filled rectangle in the paper's colour makes no record, unless the options ask for
        // such rectangles.
        if (fillRule > 0 && !multiRing && IsPaperRectangle()) return;

        int16_t type = kVectorLine;
        int16_t part = 1;
        bool firstRing = true;
        for (size_t i = 0; i < n && !failed_; ++i) {
            const uint8_t k = kinds_[i];
            if (k == kMoveTo) {
                type = OpenType();
                // UsePen and UseColour fill the global state that the next records are written
                // with, so they come before any segment of the subpath.
                UsePen(type);
                UseColour(false);
                part = 1;
                continue;
            }
            if (k == kRingStart) {
                if (multiRing) {
                    type = kVectorPolygonSolid;
                    UseColour(true);
                    // All rings share the group opened for the first one. Its first edge is part
                    // 1, while the other rings begin with part 2.
                    part = firstRing ? 1 : 2;
                    if (firstRing) NewGroup();
                    // Marks the first edge of each ring; it goes back to 0 once that edge is
                    // written.
                    d.VectorPolyPieces = 1;
                    firstRing = false;
                } else if (fillRule > 0) {
                    type = kVectorPolygonSolid;
                    UseColour(true);
                    part = 1;
                    d.VectorPolyPieces = 0;
                    // Each such ring is a shape of its own and gets its own group.
                    NewGroup();
                } else {
                    type = kVectorPolygon;
                    UseColour(false);
                    part = 1;
                    // When the ring is taken, i already stands on its last point and the loop goes
                    // on behind it.
                    if (AnyCurveSetting() && StrokedRingAsCurves(i)) continue;
                }
                UsePen(type);
                continue;
            }
            if (i == 0) continue;
            const bool ring = type == kVectorPolygon || type == kVectorPolygonSolid;
            if (k == kControl1) {
                // A curve without its last two points cannot be drawn, and nothing can follow it.
                if (i + 2 >= n) break;
                const PointD piece[4] = {path_[i - 1], path_[i], path_[i + 1], path_[i + 2]};
                if (!ring && o_.makeArcs) {
                    // This piece and the pieces that follow it directly, as arcs and lines.
                    std::vector<PdfChord> chords;
                    size_t j = i;
                    // Curves that follow each other directly are fitted together, so an arc may
                    // run across their joints. The limit holds the chords of one fit in bounds;
                    // what is left starts a new fit.
                    while (j + 2 < n && kinds_[j] == kControl1 && chords.size() + 6 < kMaxCurveChords) {
                        const PointD p[4] = {path_[j - 1], path_[j], path_[j + 1], path_[j + 2]};
                        AddBezierChords(p, 6, chords);
                        j += 3;
                    }
                    UsePen(kVectorArc);
                    const PdfRecordSink sink = [this](int16_t t, PointD a, PointD b, int16_t part) {
                        return Append(t, a, b, part);
                    };
                    if (!FitArcsToChords(chords, 90, sink)) return;
                    // The arcs were written with an arc's pen; lines that follow in this subpath
                    // need their own pen back.
                    UsePen(type);
                    // j is the first point not used, and the loop adds the one taken off here.
                    i = j - 1;
                    continue;
                }
                if (!ring) {
                    // A Bézier curve also takes two records, with its four points in order.
                    if (!Append(kVectorBezier, piece[0], piece[1], 1)) return;
                    if (!Append(kVectorBezier, piece[2], piece[3], 2)) return;
                } else {
                    PointD from = piece[0];
                    for (int s = 1; s <= 8; ++s) {
                        // A curve in a polygon becomes eight straight edges. The last one takes
                        // the stored end point and not a computed one, so the ring closes exactly.
                        const PointD to = s == 8 ? piece[3] : Bezier(piece, s / 8.0);
                        if (!Append(type, from, to, part)) return;
                        d.VectorPolyPieces = 0;
                        part = 2;
                        from = to;
                    }
                }
                // The loop stands on the first control point; two more steps and its own reach the
                // point after the curve.
                i += 2;
                continue;
            }
            if (k == kControl2) continue; // a piece met without its first control point
            // A line-to: a segment from the point before. Plain lines go through the segment chain
            // when curves are asked for.
            if (type == kVectorLine && AnyCurveSetting()) {
                // The segment may stay in the chain for now; its record is written when the chain
                // is flushed, under the state saved with it.
                if (!ChainSegment(path_[i - 1], path_[i])) return;
            } else if (!Append(type, path_[i - 1], path_[i], ring ? part : int16_t(1))) {
                return;
            }
            d.VectorPolyPieces = 0;
            // Every edge after the first is part 2 in a ring; open segments are written with part
            // 1 regardless.
            part = 2;
        }
    }

    // With all three settings off, lines are written at once and in path order.
    bool AnyCurveSetting() const { return o_.makeCircles || o_.makeArcs || o_.makeBeziers; }

    // The drawing state a chain's segments were drawn under.
    struct ChainState {
        double width = 0;
        VectorDashPatternValue dash;
        int32_t cap = 0, join = 0;
        ColorRef colour = 0;
        // Covers all that FlushChain sets again before writing. A field added to the state must be
        // compared here too, or segments drawn differently would be joined.
        bool operator==(const ChainState& o) const {
            return width == o.width && dash.count == o.dash.count && dash.values == o.dash.values && cap == o.cap &&
                   join == o.join && colour == o.colour;
        }
    };
    static ChainState CurrentChainState() {
        const VectorDrawingStateRecord& d = VectorDrawingState;
        // Read from the globals, so UsePen and UseColour must have run for the segment before it
        // is chained.
        return ChainState{d.VectorPenWidth, d.VectorDashPattern, d.VectorPenEndCap, d.VectorPenJoin,
                          PixelAccess.ActiveColor24};
    }

    // A segment joins the chain when it goes on from the chain's end under the same state;
    // otherwise the chain is identified and written first and starts again with it.
    bool ChainSegment(PointD p, PointD q) {
        const ChainState now = CurrentChainState();
        // The ends are compared exactly, so segments join only where they share the very same
        // point.
        if (!chain_.empty() && (!(now == chainState_) || chain_.back().x != p.x || chain_.back().y != p.y ||
                                chain_.size() >= kMaxChainPoints - 2)) {
            if (!FlushChain()) return false;
        }
        if (chain_.empty()) {
            // A chain begins with its first point once more, followed by both ends of each
            // segment: a to b to c is stored as a, a, b, b, c. Hence the room for two points in
            // the limit above.
            chain_.push_back(p);
            chainState_ = now;
        }
        chain_.push_back(p);
        chain_.push_back(q);
        return true;
    }

    // The chain's curves and lines written under the state it was drawn with.
    bool FlushChain() {
        // After a failure the waiting segments are dropped, since they could not be written
        // either.
        if (chain_.empty() || failed_) {
            chain_.clear();
            return !failed_;
        }
        VectorDrawingStateRecord& d = VectorDrawingState;
        // The globals may already hold the pen and colour of the next segment, which is often why
        // the chain is flushed, so they are kept and put back.
        const VectorDrawingStateRecord keptState = d;
        const ColorRef keptColour = PixelAccess.ActiveColor24;
        d.VectorPenWidth = chainState_.width;
        d.VectorDashPattern = chainState_.dash;
        d.VectorPenEndCap = chainState_.cap;
        d.VectorPenJoin = chainState_.join;
        PixelAccess.ActiveColorIndex = 999;
        PixelAccess.ActiveColor24 = chainState_.colour;
        d.VectorPolyPieces = 0;
        const PdfRecordSink sink = [this](int16_t t, PointD a, PointD b, int16_t part) {
            return Append(t, a, b, part);
        };
        const bool ok = IdentifyPathCurves(chain_, o_.makeArcs, sink);
        d = keptState;
        PixelAccess.ActiveColor24 = keptColour;
        // Emptied whether or not the writing went well, so the next segment starts a new chain.
        chain_.clear();
        ShowProgressStep(1);
        return ok;
    }

    // A stroked ring of more than four points that lies on a circle becomes a circle, two arcs or
    // four Bézier quarters, by the first curve setting that is on; any other such ring goes into
    // the segment chain edge by edge, where its straight runs are merged and its round runs become
    // arcs. A dashed ring stays a polygon: the chain's lines would lose the dash. True when the
    // ring was taken (its points are then skipped).
    bool StrokedRingAsCurves(size_t& i) {
        size_t end = i + 1;
        while (end < path_.size() && kinds_[end] < kRingEnd) ++end;
        // More than four edges are needed, so a rectangle or a triangle stays a polygon even
        // though its corners lie on a circle.
        if (end >= path_.size() || end <= i + 4) return false;
        std::vector<PointD> ring;
        for (size_t j = i; j <= end; ++j) {
            if (kinds_[j] == kControl1 && j + 2 <= end) {
                const PointD piece[4] = {path_[j - 1], path_[j], path_[j + 1], path_[j + 2]};
                // Curves are sampled at four points, so the test for a circle sees more than their
                // ends.
                for (int s = 1; s <= 4; ++s)
                    ring.push_back(s == 4 ? piece[3] : Bezier(piece, s / 4.0));
                j += 2;
            } else {
                ring.push_back(path_[j]);
            }
        }
        // A share of the radius, not pixels: radii of 10 and 10.5 differ by 0.5 / 10.25, about
        // 0.049, and still pass.
        const double tol = 0.07;
        double x0 = 2147483647.0, y0 = x0, x1 = 0, y1 = 0;
        for (const PointD& p : ring)
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        const double rx = (x1 - x0) / 2, ry = (y1 - y0) / 2, r = (rx + ry) / 2;
        const PointD c{x0 + rx, y0 + ry};
        // The test of r comes first and keeps a ring without size from causing a division by zero.
        bool circle = r > 0 && std::fabs(rx - ry) / r < tol;
        for (size_t k = 0; circle && k < ring.size(); ++k)
            circle = std::fabs(std::hypot(ring[k].x - c.x, ring[k].y - c.y) - r) / r < tol;
        // The colour must be set before any segment is chained or any record written, as both take
        // it from the globals.
        UseColour(false);
        if (!circle) {
            if (gs_.dashKind != 0) return false;
            UsePen(kVectorLine);
            // The chain has to come back to its start, or the last side would be missing.
            if (ring.back().x != ring.front().x || ring.back().y != ring.front().y) ring.push_back(ring.front());
            for (size_t k = 1; k < ring.size(); ++k)
                if (!ChainSegment(ring[k - 1], ring[k])) break;
            // Tells MakeRecords to go on after the ring.
            i = end;
            return true;
        }
        if (o_.makeCircles) {
            UsePen(kVectorCircle);
            Append(kVectorCircle, {c.x - r, c.y - r}, {c.x + r, c.y + r}, 1);
        } else if (o_.makeArcs) {
            UsePen(kVectorArc);
            // An arc takes two records: centre and radius, then its two end points. The first arc
            // joins top to bottom and the second bottom to top.
            Append(kVectorArc, c, {r, 0}, 1);
            Append(kVectorArc, {c.x, c.y - r}, {c.x, c.y + r}, 2);
            Append(kVectorArc, c, {r, 0}, 1);
            Append(kVectorArc, {c.x, c.y + r}, {c.x, c.y - r}, 2);
        } else {
            UsePen(kVectorBezier);
            // 0.5522847498 is 4/3 * (sqrt(2) - 1), the usual distance of the control points for a
            // quarter circle: 55.2 for a radius of 100.
            const double k = r * 0.5522847498;
            const PointD q[4][4] = {
                {{c.x, c.y - r}, {c.x + k, c.y - r}, {c.x + r, c.y - k}, {c.x + r, c.y}},
                {{c.x + r, c.y}, {c.x + r, c.y + k}, {c.x + k, c.y + r}, {c.x, c.y + r}},
                {{c.x, c.y + r}, {c.x - k, c.y + r}, {c.x - r, c.y + k}, {c.x - r, c.y}},
                {{c.x - r, c.y}, {c.x - r, c.y - k}, {c.x - k, c.y - r}, {c.x, c.y - r}},
            };
            for (const auto& piece : q) {
                Append(kVectorBezier, piece[0], piece[1], 1);
                Append(kVectorBezier, piece[2], piece[3], 2);
            }
        }
        i = end;
        return true;
    }

    // Inline images are placed by the import; the reader steps over their data to the "EI" that
    // stands alone.
    void SkipInlineImage(PdfParser& parser, std::string_view content) {
        ++report_.imagesSkipped;
        PdfObject token;
        int tokens = 0;
        // The dictionary between "BI" and "ID": keys and values in turn.
        PdfObject dict;
        dict.type = PdfType::Dict;
        dict.dict = std::make_shared<PdfDict>();
        std::string key;
        for (;;) {
            const uint64_t before = parser.Position();
            if (parser.AtEnd()) return;
            if (!parser.ReadObject(token)) {
                if (parser.Position() == before) parser.Seek(before + 1);
                continue;
            }
            if (token.type == PdfType::Keyword && (token.text == "ID" || token.text == "EI")) break;
            if (++tokens > 10000) return; // not an inline image dictionary: read on from here
            // A name is a key only when no key is waiting; otherwise it is the value, as in "/CS
            // /RGB". Other tokens without a key are passed over.
            if (key.empty() && token.type == PdfType::Name) {
                key = token.text;
            } else if (!key.empty()) {
                dict.dict->emplace_back(std::move(key), std::move(token));
                key.clear();
            }
        }
        // The image ended before its data began, so there is nothing to place.
        if (token.text == "EI") return;
        const uint64_t dataStart = parser.Position() + 1; // the one white byte after "ID"
        uint64_t p = dataStart;
        // The end of the content counts as white, so an "EI" in the very last place is found.
        auto white = [&](uint64_t at) { return at >= content.size() || IsPdfWhite(uint8_t(content[size_t(at)])); };
        uint64_t dataEnd = content.size();
        while (p + 1 < content.size()) {
            // White space is needed on both sides, since the two letters can occur inside the
            // data. With no data at all, the byte after "ID" is the white one in front.
            if (content[size_t(p)] == 'E' && content[size_t(p + 1)] == 'I' && white(p + 2) && white(p - 1)) {
                dataEnd = p;
                break;
            }
            ++p;
        }
        // Goes on behind the "EI", or to the end of the content when none was found.
        parser.Seek(dataEnd < content.size() ? dataEnd + 2 : content.size());
        // If "ID" stands at the very end, dataStart lies past the content and substr would throw.
        if (o_.images && dataStart <= dataEnd)
            o_.images->Place(doc_, dict, content.substr(size_t(dataStart), size_t(dataEnd - dataStart)), gs_.ctm,
                             gs_.fill);
    }

    // Forms are drawn with their own resources under their matrix; an image is counted for the
    // placement. A form inside itself or too deep is refused.
    void DrawXObject(const std::string& name, const PdfObject& resources, int formDepth) {
        const PdfObject xobjects = doc_.Lookup(resources, "XObject");
        if (!xobjects.IsDict()) return;
        // Read without following the reference, because the object number is what tells a form
        // that draws itself.
        const PdfObject* ref = xobjects.Get(name);
        if (!ref) return;
        const PdfObject x = doc_.Resolve(*ref);
        if (x.type != PdfType::Stream) return;
        const PdfObject subtype = doc_.Lookup(x, "Subtype");
        if (subtype.IsName("Image")) {
            ++report_.imagesSkipped;
            if (o_.images) o_.images->Place(doc_, x, doc_.RawStreamData(x), gs_.ctm, gs_.fill);
            return;
        }
        if (!subtype.IsName("Form")) return;
        const int64_t number = ref->type == PdfType::Ref ? ref->integer : -1;
        // A form stored directly has no number and is not tracked; for it the depth alone sets the
        // limit.
        if (formDepth + 1 > kPdfMaxFormDepth || (number >= 0 && drawing_.count(number))) {
            ++report_.formsRefused;
            return;
        }
        // Depth does not bound the work: forms that each draw several others multiply, so the
        // drawings are counted over the whole page.
        if (report_.formsDrawn >= kPdfMaxFormDraws) {
            Stop(FormatMessage("more than %d form drawings", kPdfMaxFormDraws));
            return;
        }
        // The inner minimum keeps the unsigned difference from wrapping when the content has
        // already passed the limit.
        const size_t room = kMaxContentBytes - std::min(contentBytes_, kMaxContentBytes);
        std::string content;
        // One byte past the room tells a form that fills it from one that overruns it.
        if (doc_.DecodeStream(x, room + 1, content) < 0) return;
        if (content.size() > room) {
            Stop(FormatMessage("more than %d MiB of content, forms counted each time drawn",
                               int(kMaxContentBytes >> 20)));
            return;
        }
        // Charged at each drawing, so a form drawn ten times counts ten times.
        contentBytes_ += content.size();
        PdfObject formResources = doc_.Lookup(x, "Resources");
        // A form without resources of its own uses those of the stream that draws it.
        if (!formResources.IsDict()) formResources = resources;
        // A form must leave no trace in the caller's state, so everything from here to Run is kept
        // and put back after it.
        const GraphicsState kept = gs_;
        const double keptScales[2] = {strokeScale_, fillScale_};
        const PdfObject matrix = doc_.Lookup(x, "Matrix");
        double m[6];
        if (matrix.type == PdfType::Array && ReadNumberArray(matrix, m, 6) && matrix.array->size() == 6)
            gs_.ctm = ConcatPdfMatrix(PdfMatrix{m[0], m[1], m[2], m[3], m[4], m[5]}, gs_.ctm);
        // The form's own path and saved states do not reach the page.
        std::vector<PointD> keptPath;
        std::vector<uint8_t> keptKinds;
        keptPath.swap(path_);
        keptKinds.swap(kinds_);
        const size_t keptStarts[2] = {subStart_, previousSubStart_};
        subStart_ = previousSubStart_ = 0;
        std::vector<GraphicsState> keptStack;
        // With an empty stack, a surplus "Q" in the form cannot take a state that the page saved.
        keptStack.swap(stack_);
        if (number >= 0) drawing_.insert(number);
        ++report_.formsDrawn;
        // The result needs no check here: a failure stays in failed_ and ends the caller's loop.
        Run(content, formResources, formDepth + 1);
        // The form is barred only while it is being drawn; the page may draw it again afterwards.
        if (number >= 0) drawing_.erase(number);
        stack_.swap(keptStack);
        path_.swap(keptPath);
        kinds_.swap(keptKinds);
        subStart_ = keptStarts[0], previousSubStart_ = keptStarts[1];
        gs_ = kept;
        strokeScale_ = keptScales[0], fillScale_ = keptScales[1];
    }

    PdfDocument& doc_;
    const PdfContentOptions& o_;
    PdfContentReport& report_;
    PdfMatrix page_; // user space to raster pixels
    GraphicsState gs_;
    std::vector<GraphicsState> stack_;
    // Factors from a single number in a colour space that is not grey; 1 leaves the colour as set.
    double strokeScale_ = 1.0, fillScale_ = 1.0;
    Space strokeSpace_ = Space::Gray, fillSpace_ = Space::Gray;
    SpaceColours strokeColours_, fillColours_;
    int32_t cap_ = 0x200, join_ = 0x2000;
    std::vector<PointD> path_;
    // Always as long as path_; one entry gives the kind of the point with the same index.
    std::vector<uint8_t> kinds_;
    size_t subStart_ = 0, previousSubStart_ = 0;
    bool pathCut_ = false;
    bool overflowShown_ = false;
    bool failed_ = false;
    std::set<int64_t> drawing_; // forms being drawn
    size_t contentBytes_ = 0;   // content read for the page so far, forms included
    // Text.
    bool inText_ = false;
    PdfMatrix tm_, tlm_;
    std::vector<PdfFontRecord> fonts_;
    // The segment chain.
    std::vector<PointD> chain_;
    ChainState chainState_;
    // From object number or resource name to the place in fonts_.
    std::map<std::string, int> fontIndex_;
    std::set<std::string> shownWarnings_;
    bool fontsFullShown_ = false;
    PdfTextGatherer texts_;
};

} // namespace

// Returns 0 when the page was drawn, -3 when a limit ended it, and -1 when the work file is not
// open or a write failed. Anything but 0 leaves no record or text counted in the report.
int InterpretPdfContent(PdfDocument& doc, std::string_view content, const PdfObject& resources,
                        const PdfContentOptions& options, PdfContentReport* report) {
    PdfContentReport local;
    PdfContentReport& r = report ? *report : local;
    // The report is reset first, as the interpreter only adds to it.
    r = PdfContentReport{};
    // A pass that only looks at images writes nothing and needs no work file.
    if (!options.drawVectors && !options.loadText) {
        Interpreter interpreter(doc, options, r);
        interpreter.ChargeContent(content.size());
        (void)interpreter.Run(content, resources, 0);
        return r.stopped ? -3 : 0;
    }
    if (!VectorWorkFileOpen()) return -1;
    // The interpreter writes through globals that belong to the whole drawing, so their values are
    // kept here and set back at the end, also after a failure.
    const VectorDrawingStateRecord keptState = VectorDrawingState;
    const int32_t keptIndex = PixelAccess.ActiveColorIndex;
    const platform::gdi::ColorRef keptColour = PixelAccess.ActiveColor24;
    const double keptCounter = VectorStore.VectorGroupCounter;
    const int32_t keptGroup = VectorStore.VectorGroupId;
    const int32_t keptTexts = TextStrings.TextStringLast;
    const int64_t keptRecords = VectorStore.VectorRecordCount;
    VectorDrawingState.VectorFileLoading = 1;
    VectorDrawingState.VectorPenWidth = 0;
    VectorDrawingState.VectorPenEndCap = 0x200;
    VectorDrawingState.VectorPenJoin = 0x2000;
    VectorDrawingState.VectorDashPattern = {};
    VectorDrawingState.VectorArrowSize = 0;
    SeekVectorWorkFileEnd();
    BeginVectorAppendRun();
    Interpreter interpreter(doc, options, r);
    interpreter.ChargeContent(content.size());
    // Comes before Run, so that reading the fonts does not break into the drawing's own progress
    // display.
    interpreter.ReadListedFonts(content, resources);
    bool ok = interpreter.Run(content, resources, 0);
    // Called even if Run failed. It must come before the append run is finished, because it can
    // still write the last chain's records.
    const bool textsFiled = interpreter.Finish();
    if (!FinishVectorAppendRun()) ok = false;
    const bool cut = ok && r.stopped;
    if (ok && (!textsFiled || cut)) {
        // The text store failed, or a bound ended the page, after records were written: they are
        // deleted again, so that the drawing shows nothing of this page rather than part of it.
        ok = false;
        // Starts at the count from before the page, so older records are left alone.
        for (int64_t i = keptRecords; i < VectorStore.VectorRecordCount; ++i) {
            if (ReadVectorRecord(i) != 0) break;
            VectorRecord& v = VectorStore.VectorRecordBuffer;
            // A negative type marks a deleted record; the test keeps one that is already negative
            // from being brought back.
            if (v.type > 0) v.type = int16_t(-v.type);
            if (WriteVectorRecord(i) != 0) break;
        }
        FlushVectorWorkFile();
    }
    VectorDrawingState = keptState;
    PixelAccess.ActiveColorIndex = keptIndex;
    PixelAccess.ActiveColor24 = keptColour;
    if (!ok) {
        VectorStore.VectorGroupCounter = keptCounter;
        VectorStore.VectorGroupId = keptGroup;
        // The minimum only ever lowers the count, back to what it was before the page.
        TextStrings.TextStringLast = std::min(TextStrings.TextStringLast, keptTexts);
        r.records = 0;
        r.texts = 0;
        return cut ? -3 : -1;
    }
    return 0;
}

// Gives -2 when the page does not exist or its content cannot be read, with the reason in message;
// otherwise the result of InterpretPdfContent.
int InterpretPdfPage(PdfDocument& doc, size_t pageIndex, const PdfContentOptions& options, PdfContentReport* report,
                     std::string* message) {
    const std::vector<PdfPage>& pages = doc.Pages();
    if (pageIndex >= pages.size()) {
        if (message) *message = "The page does not exist";
        return -2;
    }
    const PdfPage& page = pages[pageIndex];
    const PdfObject contents = doc.Lookup(page.dict, "Contents");
    std::vector<PdfObject> streams;
    // A page may have one stream or an array of them. An array is read as one long stream, so an
    // operator's operands may stand in the stream before it.
    if (contents.type == PdfType::Stream) {
        streams.push_back(contents);
    } else if (contents.type == PdfType::Array && contents.array) {
        for (const PdfObject& item : *contents.array)
            streams.push_back(doc.Resolve(item));
    } else if (page.dict.Get("Contents") && !contents.IsNull()) {
        doc.NoteDamage("the page's content is not a stream");
    } else if (page.dict.Get("Contents")) {
        doc.NoteDamage("the page's content stream is missing");
    }
    std::string joined;
    for (const PdfObject& s : streams) {
        if (s.type != PdfType::Stream) {
            // A missing stream is noted and skipped, and the rest of the page is still drawn. One
            // that cannot be decoded ends the page instead.
            doc.NoteDamage("a content stream of the page is missing");
            continue;
        }
        std::string part;
        // What the streams so far have left of the limit. One byte more is asked for below, so
        // that content of exactly the allowed size is told from content that is too long.
        const size_t room = kMaxContentBytes - std::min(joined.size(), kMaxContentBytes);
        if (doc.DecodeStream(s, room + 1, part) < 0) {
            if (message) *message = "The page content cannot be decoded";
            return -2;
        }
        // Content cut at the bound would give part of the page as if it were all of it.
        if (part.size() > room) {
            if (message)
                *message = FormatMessage("The page content is larger than %d MiB; the page was not read",
                                         int(kMaxContentBytes >> 20));
            return -2;
        }
        joined += part;
        joined += '\n'; // a token never runs from one stream into the next
    }
    // A page without content gets here with an empty string and ends normally with nothing drawn.
    return InterpretPdfContent(doc, joined, page.resources, options, report);
}

} // namespace pdf
