// The R14 DXF writer's frame: the template copy with its markers, the header variables, the line
// type, layer, style and block record tables and the raster objects.
#include "vector_formats/dxf_writers.h"

#include "core/raster/state.h"
#include "core/settings/program_data.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_extents.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/system/paths.h"
#include "platform/ui/window.h"
#include "raster_edit/aci_colour_marks.h"
#include "recognition/text_strings/text_strings.h"
#include "resources/command_ids.h"
#include "services/services.h"
#include "vector_formats/dxf_common.h"
#include "vector_formats/dxf_output.h"
#include "vector_formats/dxf_r14_internal.h"
#include "vector_formats/state.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

// Writes a drawing as R14 DXF by copying a template file line by line and putting generated text
// wherever a marker line stands. WriteDxfR14 drives it: it collects dash patterns, colours,
// extents and the block plan first, then walks the markers in one fixed order and calls a helper
// for each. The helpers share the dash pattern table, the handle counter and an R14WriterContext,
// whose raster handles are set by one step and used by a later one. Counts and the handle seed are
// known only after their contents are written, so fixed-width fields are reserved and overwritten
// in place.
VectorStreamState VectorStream;

namespace {

constexpr size_t kTemplateLineLimit = 1023;

// Template lines end at a line end or an apostrophe; the run of both after a line is skipped, so
// empty lines vanish.
class TemplateReader {
  public:
    // Binary mode hands over line ends unchanged, and Next treats CR and LF alike, so templates
    // with either kind read the same. A failed open leaves a null stream; Next does not test for
    // it, so callers must check IsOpen first.
    explicit TemplateReader(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}
    ~TemplateReader() {
        if (file_) std::fclose(file_);
    }
    // The reader owns its stream and closes it in the destructor; a copy would close the same
    // stream twice.
    TemplateReader(const TemplateReader&) = delete;
    TemplateReader& operator=(const TemplateReader&) = delete;
    bool IsOpen() const { return file_ != nullptr; }

    // Clears the line, skips leading separators, then gathers characters up to the next separator,
    // which is consumed and not returned. False means the end came before any character; a last
    // line without a line end is still returned. An apostrophe also separates, so "a'b" arrives as
    // the two lines "a" and "b".
    bool Next(std::string& line) {
        line.clear();
        int c = std::getc(file_);
        while (c == '\r' || c == '\n' || c == '\'')
            c = std::getc(file_);
        if (c == EOF) return false;
        while (c != EOF && c != '\r' && c != '\n' && c != '\'') {
            // A longer line goes on as the next line, as a fixed buffer would cut it.
            if (line.size() == kTemplateLineLimit) {
                // The character that did not fit is pushed back so that the next call starts with
                // it. A line of 1500 characters arrives as 1023 and then 477; one of exactly 1023
                // meets its line end first and stays whole.
                std::ungetc(c, file_);
                return true;
            }
            line.push_back(static_cast<char>(c));
            c = std::getc(file_);
        }
        return true;
    }

  private:
    std::FILE* file_;
};

bool Contains(const std::string& text, const char* what) {
    return text.find(what) != std::string::npos;
}

// Two boxes in scaled output units: lim is the raster area, ext the drawing's own box where it
// applies and otherwise a copy of lim.
struct Extents {
    double limMinX, limMinY, limMaxX, limMaxY;
    double extMinX, extMinY, extMaxX, extMaxY;
};

// The limits are the export size moved by the tile offset and then scaled; the offset is added
// before scaling, so it counts in unscaled units. With width 1000, offset 200 and scale 0.01, x
// runs from 2 to 12. The extents start as the same box and are replaced only when asked for or
// when there is no raster area, and only if the vectors have a box.
Extents ComputeExtents() {
    const ExportScaleSettingsState& s = ExportScaleSettings;
    const double w = ExportWidth();
    const double h = ExportHeight();
    Extents e{};
    e.limMinX = s.TileXOffset * s.ScalAdjustX;
    e.limMinY = s.TileYOffset * s.ScalAdjustY;
    e.limMaxX = (w + s.TileXOffset) * s.ScalAdjustX;
    e.limMaxY = (h + s.TileYOffset) * s.ScalAdjustY;
    e.extMinX = e.limMinX, e.extMinY = e.limMinY, e.extMaxX = e.limMaxX, e.extMaxY = e.limMaxY;
    // Without a raster the limits are an empty box, which no reader takes: the drawing's own
    // extents are all there is.
    if (VectorFile.DxfExtentsFromVectors == 1 || w <= 0 || h <= 0) {
        ExtentsBox box;
        GetVectorExtents(&box, {}, 0, 0, 1, 1, 0);
        // An empty drawing has no extents of its own; the limits stand for them.
        if (IsEmptyExtents(box.minX, box.minY, box.maxX, box.maxY) == 0) {
            // Vector y runs down from the top while DXF y runs up, so y is taken from the raster
            // height and the two ends change places: with height 800, offset 0 and scale 1, a box
            // from y 100 to 300 becomes 500 to 700. Using minY for extMinY would turn the box
            // upside down.
            const double rh = RasterHeightPixels();
            e.extMinX = (box.minX + s.TileXOffset) * s.ScalAdjustX;
            e.extMinY = (rh - box.maxY + s.TileYOffset) * s.ScalAdjustY;
            e.extMaxX = (box.maxX + s.TileXOffset) * s.ScalAdjustX;
            e.extMaxY = (rh - box.minY + s.TileYOffset) * s.ScalAdjustY;
        }
    }
    return e;
}

void WritePoint3(DxfOutput& out, const char* name, double x, double y) {
    out.Pair(" 9", name);
    out.RealPair(" 10", x);
    out.RealPair(" 20", y);
    out.Pair(" 30", "0.0");
}

void WritePoint2(DxfOutput& out, const char* name, double x, double y) {
    out.Pair(" 9", name);
    out.RealPair(" 10", x);
    out.RealPair(" 20", y);
}

// Model and paper space get the same numbers; the flag changes only the variable names. Extents
// are written as three-part points with z 0.0, limits as two-part points.
void WriteLimits(DxfOutput& out, const Extents& e, bool paper) {
    WritePoint3(out, paper ? "$PEXTMIN" : "$EXTMIN", e.extMinX, e.extMinY);
    WritePoint3(out, paper ? "$PEXTMAX" : "$EXTMAX", e.extMaxX, e.extMaxY);
    WritePoint2(out, paper ? "$PLIMMIN" : "$LIMMIN", e.limMinX, e.limMinY);
    WritePoint2(out, paper ? "$PLIMMAX" : "$LIMMAX", e.limMaxX, e.limMaxY);
}

// Group 330 names the owning table by the fixed handle 5, so the template's line type table has to
// carry that handle. The record's own handle comes from the running counter.
void LtypeHead(DxfOutput& out) {
    out.Pair("  0", "LTYPE");
    out.Pair("  5", NextDxfHandle());
    out.Pair("330", "5");
    out.Pair("100", "AcDbSymbolTableRecord");
    out.Pair("100", "AcDbLinetypeTableRecord");
}

// Writes four built-in line types, then one USERDEF type per collected dash pattern. The number
// four is also added to the pattern count where WriteDxfR14 fills the table's size, so a built-in
// type added here needs that sum changed too.
void WriteLtypes(DxfOutput& out) {
    LtypeHead(out);
    out.Pair("  2", "CONTINUOUS"), out.Pair(" 70", "     0"), out.Pair("  3", "Continuous");
    out.Pair(" 72", "    65"), out.Pair(" 73", "     0"), out.Pair(" 40", "0.0");
    LtypeHead(out);
    out.Pair("  2", "DASH"), out.Pair(" 70", "     0"), out.Pair("  3", "Dash");
    out.Pair(" 72", "    65"), out.Pair(" 73", "     2"), out.Pair(" 40", "48.0");
    out.Pair(" 49", "24.0"), out.Pair(" 74", "     0"), out.Pair(" 49", "-24.0"), out.Pair(" 74", "     0");
    LtypeHead(out);
    out.Pair("  2", "DASHDOT"), out.Pair(" 70", "     0"), out.Pair("  3", "DashDot");
    out.Pair(" 72", "    65"), out.Pair(" 73", "     4"), out.Pair(" 40", "48.0");
    out.Pair(" 49", "24.0"), out.Pair(" 74", "     0"), out.Pair(" 49", " -12.0"), out.Pair(" 74", "     0");
    out.Pair(" 49", "0.0"), out.Pair(" 74", "     0"), out.Pair(" 49", " -12.0"), out.Pair(" 74", "     0\t");
    LtypeHead(out);
    out.Pair("  2", "DOT"), out.Pair(" 70", "     0"), out.Pair("  3", "Dot");
    out.Pair(" 72", "    65"), out.Pair(" 73", "     4"), out.Pair(" 40", "24.0");
    out.Pair(" 49", "0.0"), out.Pair(" 74", "     0"), out.Pair(" 49", " -12.0"), out.Pair(" 74", "     0");
    out.Pair(" 49", "0.0"), out.Pair(" 74", "     0"), out.Pair(" 49", " -12.0"), out.Pair(" 74", "     0\t");
    const DashPatternTableState& table = DashPatternTable;
    for (int i = 0; i < table.DashPatternCount; ++i) {
        const DashPatternEntry& e = table.Entries[static_cast<size_t>(i)];
        LtypeHead(out);
        out.Pair("  2", "USERDEF" + std::to_string(i));
        out.Pair(" 70", "     0");
        out.Pair("  3", "UserDef" + std::to_string(i));
        out.Pair(" 72", "    65");
        out.IntPair(" 73", e.count);
        // Group 40 is the whole pattern length, summed in 64 bits so that large 32-bit entries
        // cannot overflow. The stored values are unsigned lengths in turn: even positions are
        // dashes and stay positive, odd ones are gaps and are negated. The pattern 10, 5 gives
        // count 2, length 15 and the elements 10 and -5.
        int64_t sum = 0;
        for (int k = 0; k < e.count; ++k)
            sum += e.values[static_cast<size_t>(k)];
        out.IntPair(" 40", sum);
        for (int k = 0; k < e.count; ++k) {
            const int32_t v = e.values[static_cast<size_t>(k)];
            out.IntPair(" 49", k % 2 == 0 ? v : -static_cast<int64_t>(v));
            out.Pair(" 74", "     0");
        }
    }
}

// Reserves a field for a table's record count and returns where it begins, since the count is
// known only after the records are out. FillCount must later be given this same position.
int64_t WriteCountPlaceholder(DxfOutput& out) {
    const int64_t at = out.Position();
    out.Line("0              ");
    return at;
}

// Pads the number on the right to exactly 15 characters, the width reserved by
// WriteCountPlaceholder: 12 becomes "12" and 13 blanks. A different width would leave stale
// characters or run into the line end that follows.
void FillCount(DxfOutput& out, int64_t at, int count) {
    char text[32];
    std::snprintf(text, sizeof text, "%-15d", count);
    out.Rewrite(at, std::string_view(text, 15));
}

void LayerRecord(DxfOutput& out, const std::string& name, const std::string& colourLine,
                 const char* ltype = "CONTINUOUS") {
    out.Pair(" 0", "LAYER");
    out.Pair("  5", NextDxfHandle());
    out.Pair("100", "AcDbSymbolTableRecord");
    out.Pair("100", "AcDbLayerTableRecord");
    out.Pair(" 2", name);
    out.Pair(" 70", " 64");
    out.Pair(" 62", colourLine);
    out.Pair(" 6", ltype);
}

// Writes the layer table, counting as it goes. Layer "0" is unconditional, "Raster" comes with an
// attached raster, and then there is either the fixed set named by entity type or one layer per
// colour in use. Each record must be matched by an increment, because the count is put at the head
// of the table afterwards.
void WriteLayers(DxfOutput& out, bool attachRaster, bool typeLayers, const int colourCounts[257]) {
    const int64_t at = WriteCountPlaceholder(out);
    int count = 0;
    out.Pair("  0", "LAYER");
    out.Pair("  5", NextDxfHandle());
    out.Pair("100", "AcDbSymbolTableRecord");
    out.Pair("100", "AcDbLayerTableRecord");
    out.Pair("  2", "0");
    out.Pair(" 70", "     0");
    out.Pair(" 62", "     7");
    out.Pair("  6", "CONTINUOUS");
    ++count;
    if (attachRaster) {
        // append, not " " + ...: GCC 12 warns falsely (-Wrestrict) on that
        LayerRecord(out, "Raster", std::string(" ").append(std::to_string(DxfExportSettings.CadColorIndex)));
        ++count;
    }
    if (typeLayers) {
        static const std::pair<const char*, const char*> kTypeLayers[] = {
            {"Line", " 1"},
            {"Circle", " 5"},
            {"Arc", " 6"},
            {"Poly", " 3"},
            {"Text", " 6"},
            {"Bezier", " 4"},
            {"Arrow", " 8"},
            {"Hatch", " 33"},
            // The layers of dash lines without a pattern of their own, so every layer used is defined.
            {"Dash", " 8"},
            {"DashDot", " 8"},
            {"Dot", " 8"}};
        for (const auto& [name, colour] : kTypeLayers) {
            LayerRecord(out, name, colour);
            ++count;
        }
    } else {
        for (int i = 0; i < 256; ++i) {
            // With the setting on, index 0 gets its layer with colour 7 even if nothing was
            // counted for it. Otherwise it follows the general rule: a layer only when its count
            // is above zero, with its own index as colour. A count of 12 at index 3 gives one
            // layer with colour 3.
            if (i == 0 && DxfExportSettings.CadColor0ToColor7 == 1) {
                LayerRecord(out, ColourLayerName(0), " 7");
                ++count;
            } else if (colourCounts[i] > 0) {
                LayerRecord(out, ColourLayerName(i), std::string(" ").append(std::to_string(i)));
                ++count;
            }
        }
    }
    // The dash lines with a pattern of their own sit on "UserDef%d" in either mode.
    for (int i = 0; i < DashPatternTable.DashPatternCount; ++i) {
        LayerRecord(out, "UserDef" + std::to_string(i), " 7");
        ++count;
    }
    FillCount(out, at, count);
}

void StyleHead(DxfOutput& out, const std::string& handle) {
    out.Pair(" 0", "STYLE");
    out.Pair(" 5", handle);
    out.Pair("100", "AcDbSymbolTableRecord");
    out.Pair("100", "AcDbTextStyleTableRecord");
}

// Writes STANDARD under the fixed handle 17, then the loaded drawing's styles, then the styles
// that the recognised texts need. Returns -1 when a text string cannot be read, which makes
// WriteDxfR14 stop; the count is filled in even then.
int WriteStyles(DxfOutput& out) {
    const int64_t at = WriteCountPlaceholder(out);
    int count = 1;
    StyleHead(out, "17");
    out.Pair(" 2", "STANDARD"), out.Pair(" 70", " 0"), out.Pair(" 40", " 0.0"), out.Pair(" 41", " 1.0");
    out.Pair(" 50", " 0.0"), out.Pair(" 71", "  0"), out.Pair(" 42", " 8.0"), out.Pair(" 3", "txt");
    out.Pair(" 4", "");
    // The loaded drawing's styles its texts are given back under, with the drawing's font files.
    for (const auto& [key, style] : VectorStore.TextStyleNames) {
        StyleHead(out, NextDxfHandle());
        out.Pair(" 2", style.name), out.Pair(" 70", " 0"), out.Pair(" 40", " 0.0"), out.Pair(" 41", " 1.0");
        out.Pair(" 50", " 0.0"), out.Pair(" 71", "  0"), out.Pair(" 42", " 8.0");
        out.Pair(" 3", style.fontFile.empty() ? std::string("txt") : style.fontFile);
        out.Pair(" 4", "");
        ++count;
    }
    int result = 0;
    // TextStringLast is the index of the last entry, not a count, so the loop includes it and a
    // negative value means there are no texts.
    if (DxfExportSettings.DefaultFont == 0 && TextStrings.TextStringLast >= 0) {
        std::set<std::pair<int, int>> written;
        for (int i = 0; i <= TextStrings.TextStringLast; ++i) {
            const TextStringRecord& t = TextStrings.TextStringTable[static_cast<size_t>(i)];
            if (t.Length < 1) continue;
            std::string text;
            TextFontRecord font;
            if (!ReadTextString(i, &text, &font)) {
                ShowMessage(FormatMessage("%s %s", ApplicationDefaults.OcrTextFilePath.c_str(),
                                          "has not been opened"),
                            "OCR Temp File Error");
                result = -1;
                break;
            }
            const TextStyleInfo style = TextStyleFor(font.FaceName, font.Weight, font.Italic);
            // Many strings share a font, so the set lets each pair of font index and kind through
            // once; the insert both tests and records. Texts whose style has no font index get no
            // record.
            if (style.fontIndex < 0 || !written.insert({style.fontIndex, style.kind}).second) continue;
            StyleHead(out, NextDxfHandle());
            out.Pair(" 2", style.styleName), out.Pair(" 70", " 0"), out.Pair(" 40", " 0.0"),
                out.Pair(" 41", " 1.0");
            out.Pair(" 50", " 0.0"), out.Pair(" 71", " 0"), out.Pair(" 42", " 8.0"),
                out.Pair(" 3", style.fontFile);
            out.Pair(" 4", "");
            // These groups are extended data under the ACAD application name: the face name and
            // the font flags, which the plain style fields have no room for.
            out.Pair("1001", "ACAD");
            out.Pair("1000", style.faceName);
            out.IntPair("1071", style.fontFlags);
            ++count;
        }
    }
    FillCount(out, at, count);
    return result;
}

// Declares a record for each planned block, so the plan must be complete before the template copy
// reaches this marker. For a TXF drawing no plan is made and nothing is written.
void WriteBlockRecords(DxfOutput& out, const DxfBlockPlan& plan) {
    ProgressSteps steps(static_cast<int64_t>(plan.blocks.size()));
    int64_t i = 0;
    for (const DxfPlannedBlock& block : plan.blocks) {
        steps.Record(i++);
        out.Pair(" 0", "BLOCK_RECORD");
        out.Pair(" 5", NextDxfHandle());
        out.Pair("100", "AcDbSymbolTableRecord");
        out.Pair("100", "AcDbBlockTableRecord");
        out.Pair(" 2", block.name);
    }
}

std::string UpperAscii(std::string text) {
    // The lambda takes unsigned char because toupper is undefined for negative values, which bytes
    // above 127 become where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Draws the handles of the raster variables and the image dictionary and writes the references to
// them. WriteRasterObjects later defines both objects under these same handles, so this marker has
// to come first.
void WriteRasterEntries(DxfOutput& out, R14WriterContext& ctx) {
    if (!ctx.attachRaster) return;
    ctx.variablesHandle = NextDxfHandle();
    ctx.dictionaryHandle = NextDxfHandle();
    out.Pair(" 3", "ACAD_IMAGE_VARS");
    out.Pair(" 350", ctx.variablesHandle);
    out.Pair(" 3", "ACAD_IMAGE_DICT");
    out.Pair(" 350", ctx.dictionaryHandle);
}

// Writes the four objects behind an attached raster, tied together by handles: the dictionary
// points to the image definition, the reactor to the image, and the definition back to the
// dictionary and the reactor. Without an image handle there is nothing to tie to, and nothing is
// written.
void WriteRasterObjects(DxfOutput& out, const R14WriterContext& ctx) {
    if (!ctx.attachRaster || ctx.imageHandle.empty()) return;
    out.Pair(" 0", "RASTERVARIABLES"), out.Pair(" 5", ctx.variablesHandle);
    out.Pair(" 102", "{ACAD_REACTORS"), out.Pair(" 330", "19"), out.Pair(" 102", "}");
    out.Pair("100", "AcDbRasterVariables"), out.Pair(" 90", "  0"), out.Pair(" 70", "  0");
    out.Pair(" 71", "  0"), out.Pair(" 72", "  0");
    std::string entry = RasterDocumentNames.RasterFileTitle;
    // The dictionary key is the title up to its first dot, in capitals: "scan.01.tif" gives
    // "SCAN". A title that is empty or begins with a dot leaves no key, so "RASTER" stands in.
    const size_t dot = entry.find('.');
    if (dot != std::string::npos) entry.resize(dot);
    if (entry.empty()) entry = "RASTER";
    out.Pair(" 0", "DICTIONARY"), out.Pair(" 5", ctx.dictionaryHandle);
    out.Pair(" 102", "{ACAD_REACTORS"), out.Pair(" 330", "19"), out.Pair(" 102", "}");
    out.Pair("100", "AcDbDictionary"), out.Pair(" 3", UpperAscii(entry)),
        out.Pair(" 350", ctx.imageDefHandle);
    out.Pair(" 0", "IMAGEDEF_REACTOR"), out.Pair(" 5", ctx.reactorHandle);
    out.Pair("100", "AcDbRasterImageDefReactor"), out.Pair(" 90", "  2"), out.Pair(" 330", ctx.imageHandle);
    out.Pair(" 0", "IMAGEDEF"), out.Pair(" 5", ctx.imageDefHandle);
    out.Pair(" 102", "{ACAD_REACTORS"), out.Pair(" 330", ctx.dictionaryHandle),
        out.Pair(" 330", ctx.reactorHandle);
    out.Pair(" 102", "}"), out.Pair("100", "AcDbRasterImageDef"), out.Pair(" 90", "  0");
    out.Pair(" 1", RasterDocumentNames.RasterFileName);
    out.Line(" 10"), out.G(RasterWidthPixels());
    out.Line(" 20"), out.G(RasterHeightPixels());
    out.Line(" 11"), out.G(ExportScaleSettings.ScalAdjustX * 25.4);
    out.Line(" 21"), out.G(ExportScaleSettings.ScalAdjustY * 25.4);
    out.Pair(" 280", "  1"), out.Pair(" 281", "  5");
}

// Names the raster beside the drawing and has the shell save it there. A raster whose file lies in
// another folder is written beside the drawing under its own name, never over that file: a batch
// reads its scans from one folder and writes only into its target. A raster that a DXF's image link
// opened is left as its file holds it: the drawing links that file, and only the raster's own save,
// at the user's word, writes over it.
void SaveAttachedRaster() {
    RasterDocumentNamesState& names = RasterDocumentNames;
    if (!VectorFile.DxfLinkedRaster.empty() && names.RasterFileName == VectorFile.DxfLinkedRaster) return;
    // The folder is what precedes the title in the full path. The last occurrence is searched for,
    // since a folder may bear the same name: in "/a.dxf/a.dxf" the first match would cut the path
    // too early.
    const size_t at = VectorFile.VectorFileTitle.empty() ? std::string::npos
                                                         : VectorFile.VectorFileName.rfind(VectorFile.VectorFileTitle);
    if (at != std::string::npos) {
        const std::string drawingFolder = VectorFile.VectorFileName.substr(0, at);
        std::string title = platform::system::FileNamePart(names.RasterFileName);
        if (title.empty()) title = platform::system::FileNamePart(names.RasterFileTitle);
        const bool onFile = platform::system::FileExists(names.RasterFileName);
        // With an error code, the comparison returns false instead of throwing when a folder
        // cannot be examined; the raster then counts as lying elsewhere and is renamed into the
        // drawing's folder.
        std::error_code error;
        const std::string rasterFolder = platform::system::DirectoryPart(names.RasterFileName);
        const bool besideDrawing =
            onFile && std::filesystem::equivalent(rasterFolder.empty() ? "." : rasterFolder,
                                                  drawingFolder.empty() ? "." : drawingFolder, error);
        if (!title.empty() && !besideDrawing) {
            names.RasterFileName = drawingFolder + title;
            names.RasterFileTitle = title;
        }
    }
    if (Shell.MainWindowHandle)
        (void)platform::ui::SendMessage(Shell.MainWindowHandle, platform::ui::WM_COMMAND, SaveRasterCommand,
                                        0);
}

// Both marking calls report through the same table, so the result is added up after each one.
// WriteLayers asks only whether a count is above zero.
void CountColours(int counts[257]) {
    std::fill(counts, counts + 257, 0);
    (void)MarkVectorAciColours(0);
    for (int i = 0; i < 256; ++i)
        counts[i] += AciColourMarks.AciColourUsed[i];
    if (TextStrings.TextStringLast >= 0) {
        (void)MarkTextAciColours();
        for (int i = 0; i < 256; ++i)
            counts[i] += AciColourMarks.AciColourUsed[i];
    }
}

void ShowTemplateIncomplete(const std::string& path) {
    ShowMessage(FormatMessage("%s %s", path.c_str(), "is not a complete R14 template"),
                "R14 Data File Error");
}

} // namespace

// Tries the configured path, the work folder, its parent and finally the installed data folder.
// The last path is returned without a test, so a missing template shows up only when WriteDxfR14
// opens it. The work folders are joined without a separator and must already end in one.
std::string R14TemplatePath() {
    if (platform::system::FileExists(ApplicationDefaults.R14FilePath)) return ApplicationDefaults.R14FilePath;
    const std::string inWork = Shell.WorkDirectory + "R14.DAT";
    if (platform::system::FileExists(inWork)) return inWork;
    // The run's work files lie in a private folder of the one the user named; a template kept
    // there is the user's.
    if (!Shell.WorkParentDirectory.empty()) {
        const std::string inNamed = Shell.WorkParentDirectory + "R14.DAT";
        if (platform::system::FileExists(inNamed)) return inNamed;
    }
    std::string dir = InstalledDataDirectory();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + "R14.DAT";
}

// Everything the early tables depend on is gathered before the first output line, because the
// template asks for line types, layers and block records ahead of the entities that use them. A
// failure while writing returns at once with what has been written so far left in the output.
int WriteDxfR14(platform::gdi::DcHandle) {
    if (!VectorWorkFileOpen()) return 0;
    if (VectorStream.VectorFileStream == nullptr) return -1;
    R14WriterContext ctx;
    ctx.attachRaster = DxfExportSettings.AttachRasterImage == 1 && Shell.RasterOpen == 1;
    // Has to come before the raster objects are written: it may change RasterFileName, which the
    // image definition stores as its path.
    if (ctx.attachRaster) SaveAttachedRaster();
    ResetFontFileCache();
    // Emptied before collecting, as the table is global and would still hold the patterns of an
    // earlier export.
    DashPatternTable.DashPatternCount = 0;
    (void)CollectDashPatterns();
    ctx.largestWidth = GetLargestLineWidth();
    int colourCounts[257];
    CountColours(colourCounts);
    ctx.typeLayers = DxfExportSettings.VectorTypeLayers == 1 && DxfExportSettings.TextTypeLayers == 1;
    ctx.txf = UpperAscii(VectorFile.VectorTypeTag).find("TXF") != std::string::npos;
    ctx.tf = ExportTransform::Current();
    // Generated handles begin around 80 hex, above the small fixed ones written as literals here,
    // such as 5, 17 and 19. The counter is reset for each export and supplies the seed at the end.
    DxfWriter.DxfHandleCounter = 128;
    const Extents extents = ComputeExtents();

    const std::string templatePath = R14TemplatePath();
    TemplateReader reader(templatePath);
    if (!reader.IsOpen()) {
        ShowMessage(FormatMessage("%s %s", templatePath.c_str(), "has not been opened"),
                    "R14 Data File Error");
        return -1;
    }
    try {
        if (!ctx.txf) ctx.plan = PlanDxfBlocks(false);
    } catch (const std::bad_alloc&) {
        ShowMessage("Unable to allocate Image memory", "Allocate Error");
        return -1;
    }
    ShowStatusMessage("Writing Vector File ..");
    DxfOutput out(VectorStream.VectorFileStream);
    ctx.out = &out;
    WriteDxfScaleHeader(out);

    std::string line;
    int64_t seedAt = -1;
    // Copies template lines until one holds the marker; false when the template ends first.
    auto copyUntil = [&](const char* marker) {
        while (reader.Next(line)) {
            // The marker line itself is swallowed; the line stays in the shared variable, so a
            // step that needs it can still write it.
            if (Contains(line, marker)) return true;
            // The reader drops empty lines, so a template asks for one with this marker.
            if (Contains(line, "<INSERT CR>"))
                out.Line("");
            else
                out.Line(line);
        }
        return false;
    };
    static const char* const kMarkers[] = {
        "<INSERT $LIMITS>",        "$HANDSEED",       "<INSERT $PLIMITS>", "<INSERT VPORT>",
        "<INSERT NUMBEROFLTYPES>", "<INSERT LTYPES>", "<INSERT LAYERS>",   "<INSERT STYLES>",
        "<INSERT BLOCK_RECORDS>",  "<INSERT BLOCKS>", "<INSERT RASTER1>",  "<INSERT RASTER2>"};
    int result = 0;
    // The list order must be the template's order. A marker standing too early is copied out as
    // ordinary text, and the search for it then runs to the end and reports the template as
    // incomplete.
    for (const char* marker : kMarkers) {
        if (!copyUntil(marker)) {
            ShowTemplateIncomplete(templatePath);
            return -1;
        }
        // A std::string makes the comparisons below compare text; two const char pointers would be
        // compared by address.
        const std::string m = marker;
        if (m == "<INSERT $LIMITS>") {
            WriteLimits(out, extents, false);
        } else if (m == "$HANDSEED") {
            // This marker is a real header variable, so its line is kept. The two lines after it
            // are the group code and the value.
            out.Line(line);
            std::string code, value;
            if (!reader.Next(code) || !reader.Next(value)) {
                ShowTemplateIncomplete(templatePath);
                return -1;
            }
            out.Line(code);
            // Padding and then cutting makes the value exactly 8 characters, the room the final
            // seed needs. The position is taken just before the value is written, so it points at
            // its first character.
            value.resize(std::max<size_t>(value.size(), 8), ' ');
            seedAt = out.Position();
            out.Line(value.substr(0, 8));
        } else if (m == "<INSERT $PLIMITS>") {
            WriteLimits(out, extents, true);
        } else if (m == "<INSERT VPORT>") {
            (void)WriteDxfViewport(out, extents.extMaxX, extents.extMaxY, extents.extMinX, extents.extMinY);
        } else if (m == "<INSERT NUMBEROFLTYPES>") {
            // Four built-in types plus the collected ones: three patterns give 7, the number of
            // records WriteLtypes puts out.
            out.Int(DashPatternTable.DashPatternCount + 4);
        } else if (m == "<INSERT LTYPES>") {
            WriteLtypes(out);
        } else if (m == "<INSERT LAYERS>") {
            WriteLayers(out, ctx.attachRaster, ctx.typeLayers, colourCounts);
        } else if (m == "<INSERT STYLES>") {
            if (WriteStyles(out) != 0) return -1;
        } else if (m == "<INSERT BLOCK_RECORDS>") {
            WriteBlockRecords(out, ctx.plan);
        } else if (m == "<INSERT BLOCKS>") {
            result = WriteR14BlocksAndEntities(ctx);
            if (result != 0) return result;
        } else if (m == "<INSERT RASTER1>") {
            WriteRasterEntries(out, ctx);
        } else if (m == "<INSERT RASTER2>") {
            WriteRasterObjects(out, ctx);
        }
    }
    // Copies the rest of the template through the first line containing EOF and ignores whatever
    // follows. A template that ends without one is reported as incomplete.
    bool ended = false;
    while (reader.Next(line)) {
        if (Contains(line, "<INSERT CR>"))
            out.Line("");
        else
            out.Line(line);
        if (Contains(line, "EOF")) {
            ended = true;
            break;
        }
    }
    if (!ended) {
        ShowTemplateIncomplete(templatePath);
        return -1;
    }
    // Only now have all handles been given out, so the counter can serve as the seed. It is
    // written in hexadecimal, right-aligned in the 8 reserved characters: 300 becomes "12C" after
    // five blanks.
    if (seedAt >= 0) {
        char seed[32];
        std::snprintf(seed, sizeof seed, "%8X", static_cast<unsigned>(DxfWriter.DxfHandleCounter));
        out.Rewrite(seedAt, std::string_view(seed, 8));
    }
    // A failed flush turns the result into -1, so an incomplete output is not reported as success.
    if (!out.Flush()) result = -1;
    ShowProgressStep(2);
    ShowProgressStep(0);
    RewindVectorWorkFile();
    return result;
}
