// Text recognition quality and speed on generated drawing sheets, beside tesseract (Debian's
// tesseract-ocr) on the same images, and its cost on a drawing without text.
//
// Label sheets: labels in faces the standard nets were not trained on (URW's Nimbus Sans and URW
// Gothic unless --faces), capitals of 2.5, 3.5 and 5 mm at 300 dpi, each free-standing, just above
// a line, touching a line, inside a box, or turned 90 degrees (reading upwards), recognised by
// RecogniseCharacters with the shipped nets and the shipped defaults after the strokes are thinned
// as a run thins them. Tesseract reads each sheet as drawn and, for a second figure, also turned 90
// degrees (the better reading of each label counts). Prints character accuracy (spaces aside) and
// string recall (whole labels right), by condition, and the time per sheet.
//
// Drawing without text: the A0 sheet of bench_vectorize (lines, arcs, circles and clusters of short
// strokes) run as Run > All runs it, with recognition on (RUNALL) and off (RUNVECTOR): the TEXT
// entities Run > All makes, whether its vectors are RUNVECTOR's, and the processor time
// recognition adds (the best of three runs each).
//
// The aims it prints: exact labels at or above tesseract's, free-standing horizontal labels at 98%
// or more, no TEXT and the same vectors without text, recognition's time at most a tenth of the
// vectorization's.
//
//     bench_ocr [--detail] [--trace] [--ours-only] [--no-split] [--no-thin] [--dump DIR] [--grids FILE]
//               [--second NET] [--faces A,B] [--max-size N] [--rotation R] [--no-drawing]
//               [sheets] [data folder]
//         (default 3 sheets, data/ of the source tree; --detail: what the errors are; --trace:
//         for each wrong label, its strings as reading left them before the acceptance and the
//         words accepted near it;
//         --detail also lists the TEXT the drawing without text gave, and --dump DIR writes the
//         sheet round each;
//         --ours-only: without tesseract; --no-split: touching characters left whole, to see
//         what the split costs; --no-thin: recognise the sheet as drawn, where a run thins it
//         first with the run's line width; --dump DIR: the wrong labels as PBM images;
//         --grids FILE: each doubted character's grid as recognition sampled it, with the net's
//         three strongest outputs, to compare with the training set's grids; --second NET: another
//         second standard net in place of data's Standard2.net, the surer of the two answering
//         (data's Standard.net: the first net alone);
//         --faces A,B: two other faces in place of the default ones, for instance training faces
//         such as "Liberation Sans,DejaVu Sans", to see that a rule is not made for two faces;
//         --max-size N, --rotation R: another largest character or reading direction (-1
//         automatic) than the defaults'; --no-drawing: without the drawing that holds no text)
#include "bench/vectorize/bench_sheet.h"
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/settings_file.h"
#include "core/settings/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/gdi_types.h"
#include "platform/gdi/objects.h"
#include "platform/text/text.h"
#include "recognition/nets/net_files.h"
#include "recognition/nets/state.h"
#include "recognition/ocr/install.h"
#include "recognition/ocr/recognition.h"
#include "recognition/ocr/state.h"
#include "recognition/ocr/strings.h"
#include "recognition/ocr/text_acceptance.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"
#include "vectorize/driver/run_driver.h"
#include "vectorize/driver/state.h"
#include "vectorize/thinning/standard_thinning.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 2480, kHeight = 3508; // A4 at 300 dpi
constexpr double kDotsPerMm = 300.0 / 25.4;

struct Label {
    std::string text;
    int x, y; // base line's left end
    int left, top, right, bottom; // the area it may be found in
    std::string face;
    int em = 0; // pixels
    int condition = 0;
};

enum Condition { kFree, kAboveLine, kTouchingLine, kInBox, kTurned, kConditions };
const char* const kConditionNames[kConditions] = {"free-standing", "above a line", "touching a line", "inside a box",
                                                  "turned 90"};

const char* kWords[] = {"DOOR", "WINDOW", "ROOM", "STAIR", "WALL", "PLAN", "SECTION", "LEVEL", "BEAM", "COLUMN",
                        "KITCHEN", "BATH", "HALL", "STORE", "DUCT", "PIPE", "VALVE", "PUMP", "TANK", "DRAIN",
                        "Door", "Window", "Room", "Section", "Level", "Detail", "Scale", "North", "Garage", "Office"};

std::string LabelText(std::mt19937& rng) {
    std::uniform_int_distribution<int> word(0, int(std::size(kWords)) - 1), kind(0, 3), digits(1, 999);
    const std::string w = kWords[word(rng)];
    switch (kind(rng)) {
    case 0: return w;
    case 1: return w + " " + std::to_string(digits(rng));
    case 2: return std::string(1, char('A' + digits(rng) % 26)) + std::to_string(digits(rng));
    default: return std::to_string(digits(rng)) + "." + std::to_string(digits(rng) % 100);
    }
}

std::string gFaces[2] = {"Nimbus Sans", "URW Gothic"};

void Line(int x1, int y1, int x2, int y2, int width) {
    using namespace platform::gdi;
    const PenHandle pen = CreatePen(0, width, Rgb(0, 0, 0));
    const GdiObject old = SelectObject(WorkingRaster.RasterDC, pen);
    MoveToEx(WorkingRaster.RasterDC, x1, y1, nullptr);
    LineTo(WorkingRaster.RasterDC, x2, y2);
    SelectObject(WorkingRaster.RasterDC, old);
    DeleteObject(pen);
}

// Draws the text with its base line's left end at x, y (turned: reading upwards from x, y); the
// width it takes along its base line.
int DrawText(const std::string& text, const char* face, int em, int x, int y, bool turned) {
    using namespace platform;
    const int escapement = turned ? 900 : 0;
    const gdi::FontHandle font =
        text::CreateFont(-em, 0, escapement, escapement, text::FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, face);
    const gdi::DcHandle dc = WorkingRaster.RasterDC;
    const gdi::GdiObject old = gdi::SelectObject(dc, font);
    gdi::SetBkMode(dc, 1);
    gdi::SetTextColor(dc, gdi::Rgb(0, 0, 0));
    text::SetTextAlign(dc, text::TA_BASELINE | text::TA_LEFT);
    text::TextOut(dc, x, y, text);
    gdi::Size size{};
    (void)text::GetTextExtentPoint32(dc, text, &size);
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(font);
    return size.cx;
}

// One sheet: 16 rows of three horizontal labels, each free-standing, above a line, touching a line
// or inside a box in turn, and below them a row of 14 labels turned 90 degrees; the sizes and the
// faces go round.
std::vector<Label> DrawSheet(int seed) {
    std::mt19937 rng{uint32_t(seed)};
    NewRasterRequest.PaletteKind = PaletteKindGreyScale;
    if (CreateBlankRaster(platform::gdi::DcHandle{}, kWidth, kHeight, 1, 0) != 0) return {};
    PixelAccess.ViewRect = {0, 0, kWidth - 1, kHeight - 1};
    const double capsMm[] = {2.5, 3.5, 5.0};
    std::vector<Label> labels;
    const int columns = 3, rows = 16, cellW = kWidth / columns, cellH = 160;
    int k = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c, ++k) {
            const std::string text = LabelText(rng);
            const char* face = gFaces[k % 2].c_str();
            const int em = int(capsMm[(k / 2) % 3] * kDotsPerMm / 0.72 + 0.5);
            const int condition = (r + c) % 4;
            const int x = c * cellW + 60, y = 80 + r * cellH + em;
            const int w = DrawText(text, face, em, x, y, false);
            const int cap = int(em * 0.72);
            switch (condition) {
            case kAboveLine: Line(x - 40, y + 8, x + w + 60, y + 8, 4); break;
            case kTouchingLine: Line(x - 40, y + 2, x + w + 60, y + 2, 4); break;
            case kInBox: {
                const int l = x - 20, t = y - cap - 20, rr = x + w + 20, b = y + em / 4 + 12;
                Line(l, t, rr, t, 3), Line(rr, t, rr, b, 3), Line(rr, b, l, b, 3), Line(l, b, l, t, 3);
                break;
            }
            default: break;
            }
            labels.push_back({text, x, y, x - 10, y - em - 5, c * cellW + cellW - 20, y + em / 3, face, em, condition});
        }
    const int turnedColumns = 14, columnW = kWidth / turnedColumns, bottom = kHeight - 60;
    for (int c = 0; c < turnedColumns; ++c, ++k) {
        const std::string text = LabelText(rng);
        const char* face = gFaces[k % 2].c_str();
        const int em = int(capsMm[(k / 2) % 3] * kDotsPerMm / 0.72 + 0.5);
        const int x = c * columnW + 40 + em, y = bottom;
        (void)DrawText(text, face, em, x, y, true);
        labels.push_back({text, x, y, x - em - 5, 80 + rows * cellH + 20, x + em / 3, bottom + 10, face, em, kTurned});
    }
    return labels;
}

// The whole raster turned 90 degrees clockwise (text reading upwards comes out upright) as a PBM
// file: the pixel at (x, y) goes to (kHeight - 1 - y, x).
void WriteTurnedPbm(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << kHeight << " " << kWidth << "\n";
    const int rowBytes = (kHeight + 7) / 8;
    std::vector<unsigned char> row(static_cast<size_t>(rowBytes));
    for (int v = 0; v < kWidth; ++v) {
        std::fill(row.begin(), row.end(), 0);
        for (int u = 0; u < kHeight; ++u)
            if (TestRasterPixel(v, kHeight - 1 - u, WorkingRaster.RasterBits) == 1)
                row[size_t(u / 8)] |= uint8_t(0x80 >> (u % 8));
        out.write(reinterpret_cast<const char*>(row.data()), rowBytes);
    }
}

// The raster's rectangle [x0, x1] x [y0, y1] as a PBM file.
void WritePbm(const std::string& path, int x0 = 0, int y0 = 0, int x1 = kWidth - 1, int y1 = kHeight - 1,
              int width = kWidth, int height = kHeight) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width - 1), y1 = std::min(y1, height - 1);
    std::ofstream out(path, std::ios::binary);
    const int w = x1 - x0 + 1;
    out << "P4\n" << w << " " << (y1 - y0 + 1) << "\n";
    const int rowBytes = (w + 7) / 8;
    std::vector<unsigned char> row(static_cast<size_t>(rowBytes));
    for (int y = y0; y <= y1; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = x0; x <= x1; ++x)
            if (TestRasterPixel(x, y, WorkingRaster.RasterBits) == 1)
                row[size_t((x - x0) / 8)] |= uint8_t(0x80 >> ((x - x0) % 8));
        out.write(reinterpret_cast<const char*>(row.data()), rowBytes);
    }
}

struct Word {
    std::string text;
    int cx, cy, left;
};

// The words found in the label's area, in reading order (Word.left is the position along the
// base line).
std::string Assemble(const Label& l, std::vector<Word> words) {
    std::vector<Word> in;
    for (const Word& w : words)
        if (w.cx >= l.left && w.cx <= l.right && w.cy >= l.top && w.cy <= l.bottom) in.push_back(w);
    std::sort(in.begin(), in.end(), [](const Word& a, const Word& b) { return a.left < b.left; });
    std::string s;
    for (const Word& w : in) s += (s.empty() ? "" : " ") + w.text;
    return s;
}

int EditDistance(const std::string& a, const std::string& b) {
    std::vector<int> d(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) d[j] = int(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int prev = d[0];
        d[0] = int(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int keep = d[j];
            d[j] = std::min({d[j] + 1, d[j - 1] + 1, prev + (a[i - 1] == b[j - 1] ? 0 : 1)});
            prev = keep;
        }
    }
    return d[b.size()];
}

std::string NoSpaces(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

struct Score {
    long chars = 0, errors = 0;
    int strings = 0, right = 0;
    int misread = 0; // read as something else, not left unread
    double seconds = 0;
    // With --detail: what went wrong, by kind.
    int spacingOnly = 0, lengthWrong = 0;
    long sameLengthErrors = 0, lengthErrors = 0; // character errors in labels of the right / wrong length
    std::map<std::string, int> confusions;
    std::vector<std::string> samples;
    void Add(const std::string& truth, const std::string& found) {
        const std::string t = NoSpaces(truth), f = NoSpaces(found);
        chars += long(t.size());
        const long e = std::min<long>(long(t.size()), EditDistance(t, f));
        errors += e;
        (t.size() == f.size() ? sameLengthErrors : lengthErrors) += e;
        ++strings;
        right += truth == found ? 1 : 0;
        misread += truth != found && !f.empty() ? 1 : 0;
        if (truth != found && t == f) ++spacingOnly;
        if (t.size() != f.size()) {
            ++lengthWrong;
            if (samples.size() < 40) samples.push_back(truth + " -> " + found);
        } else {
            for (size_t i = 0; i < t.size(); ++i)
                if (t[i] != f[i]) ++confusions[std::string(1, t[i]) + ">" + f[i]];
        }
    }
    void PrintDetail(const char* who) const {
        std::printf("%s: %d labels wrong only in their spaces, %d with characters split, joined or lost\n", who,
                    spacingOnly, lengthWrong);
        std::printf("  character errors: %ld in labels of the right length (classification), %ld in the others "
                    "(segmentation, lost or extra characters)\n",
                    sameLengthErrors, lengthErrors);
        std::vector<std::pair<int, std::string>> top;
        for (const auto& [pair, n] : confusions) top.push_back({n, pair});
        std::sort(top.rbegin(), top.rend());
        std::printf("  most read as another (same length):");
        for (size_t i = 0; i < top.size() && i < 30; ++i) std::printf(" %s %d", top[i].second.c_str(), top[i].first);
        std::printf("\n");
        for (const std::string& s : samples) std::printf("  %s\n", s.c_str());
    }
    double Accuracy() const { return chars ? 100.0 * double(chars - errors) / double(chars) : 0; }
    double Recall() const { return strings ? 100.0 * right / strings : 0; }
};

std::vector<Word> TesseractWords(const std::string& image, double* seconds, bool turned = false) {
    const std::string base = image + ".out";
    const std::string command = "tesseract " + image + " " + base + " -l eng --psm 11 tsv >/dev/null 2>&1";
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::vector<Word> words;
    if (rc != 0) return words;
    std::ifstream in(base + ".tsv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, '\t')) f.push_back(cell);
        if (f.size() < 12 || f[0] != "5" || f[11].empty()) continue;
        const int left = std::atoi(f[6].c_str()), top = std::atoi(f[7].c_str());
        const int w = std::atoi(f[8].c_str()), h = std::atoi(f[9].c_str());
        if (turned) // back from the turned page: (u, v) was the pixel (v, kHeight - 1 - u)
            words.push_back({f[11], top + h / 2, kHeight - 1 - (left + w / 2), left});
        else
            words.push_back({f[11], left + w / 2, top + h / 2, left});
    }
    return words;
}

// One doubted object: a line "object SHEET INDEX CHAR WxH FACE EM" with the net's three strongest
// outputs and their activations, the grid as 16 rows of 12 cells, and the object's ink as the grid
// was sampled from it.
void WriteDoubtedGrid(std::ofstream& out, int sheet, int object, const std::vector<Label>& labels) {
    const ObjectBoxRecord& b = Ocr.ObjectBox[size_t(object)];
    std::string face = "?";
    int em = 0;
    for (const Label& l : labels)
        if (b.left >= l.left && b.right <= l.right && b.top >= l.top && b.bottom <= l.bottom) {
            face = l.face, em = l.em;
            break;
        }
    GatherObjectPoints({}, object);
    const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
    std::vector<std::string> ink(size_t(h), std::string(size_t(w), '.'));
    for (int k = 0; k < Ocr.ObjectPointCount; ++k) {
        const ObjectPoint& p = Ocr.ObjectPointList[size_t(k)];
        if (p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom)
            ink[size_t(p.y - b.top)][size_t(p.x - b.left)] = '#';
    }
    CharacterGrid grid;
    SampleCharacterGrid({}, object, b, grid);
    NeuralNet& net = StandardNet1();
    for (int r = 0; r < kGridHeight; ++r)
        for (int c = 0; c < kGridWidth; ++c) net.Input[size_t(1 + r * kGridWidth + c)] = grid[size_t(c * 16 + r)];
    RunNeuralNet(net);
    std::vector<std::pair<double, int>> outputs;
    for (int k = 1; k <= net.NumOutput; ++k) outputs.push_back({net.Output[size_t(k)].Activation, k});
    std::sort(outputs.rbegin(), outputs.rend());
    for (char& ch : face)
        if (ch == ' ') ch = '_';
    out << "object " << sheet << " " << object << " " << char(Ocr.Characters[size_t(object)].Char) << " "
        << (b.right - b.left + 1) << "x" << (b.bottom - b.top + 1) << " " << face << " " << em;
    for (size_t k = 0; k < 3 && k < outputs.size(); ++k)
        out << " " << char(net.OutputChars[size_t(outputs[k].second)]) << "=" << outputs[k].first;
    out << "\n";
    for (int r = 0; r < kGridHeight; ++r) {
        for (int c = 0; c < kGridWidth; ++c) out << (grid[size_t(c * 16 + r)] ? '#' : '.');
        out << "\n";
    }
    for (const std::string& row : ink) out << "  " << row << "\n";
}

// One object as reading left it, before the acceptance.
struct ReadObject {
    ObjectBoxRecord box;
    CharacterRecord c;
};

std::vector<ReadObject> ReadObjects() {
    std::vector<ReadObject> objects;
    for (int p = Ocr.FirstRunObject; p <= TextStrings.RasterObjectLast; ++p) {
        const int o = Ocr.Order[size_t(p)];
        objects.push_back({Ocr.ObjectBox[size_t(o)], Ocr.Characters[size_t(o)]});
    }
    return objects;
}

// --trace: the objects read in a wrong label's area, in reading order, each as character,
// confidence, width x height, the gap after the one before and its word state.
void PrintTrace(const Label& l, const std::vector<ReadObject>& objects, const std::string& found,
                const std::vector<Word>& words) {
    std::printf("trace %s, %s %d px: %s -> %s\n ", kConditionNames[l.condition], l.face.c_str(), l.em,
                l.text.c_str(), found.c_str());
    // The whole strings (up to a word state 1) that hold an object of the label's area.
    int from = -1, to = -1;
    for (int i = 0; i < int(objects.size()); ++i) {
        const ObjectBoxRecord& b = objects[size_t(i)].box;
        if (b.left >= l.left && b.right <= l.right && b.top >= l.top && b.bottom <= l.bottom) {
            if (from < 0) from = i;
            to = i;
        }
    }
    for (const Word& w : words)
        if (w.cx >= l.left - 100 && w.cx <= l.right + 100 && w.cy >= l.top - 60 && w.cy <= l.bottom + 60)
            std::printf(" near: \"%s\" at %d,%d", w.text.c_str(), w.cx - l.left, w.cy - l.top);
    std::printf("\n ");
    if (from < 0) return;
    while (from > 0 && objects[size_t(from - 1)].c.WordState != 1) --from;
    while (to + 1 < int(objects.size()) && objects[size_t(to)].c.WordState != 1) ++to;
    int right = -1;
    for (int i = from; i <= to; ++i) {
        const ReadObject& o = objects[size_t(i)];
        const ObjectBoxRecord& b = o.box;
        const char ch = o.c.Char >= 32 && o.c.Char < 127 ? char(o.c.Char) : '~';
        std::printf(" [%c %d %dx%d +%d w%d c%d]", ch, o.c.Confidence, b.right - b.left + 1, b.bottom - b.top + 1,
                    right < 0 ? 0 : b.left - right - 1, o.c.WordState, o.c.Class);
        right = b.right;
    }
    std::printf("\n");
}

struct DrawingRun {
    double seconds = 0, cpu = 0; // wall clock and processor time of the run
    int code = -1;
    int texts = 0;
    std::vector<VectorRecord> records;
    std::vector<std::pair<std::string, TextInkBox>> found; // the TEXT made, with its ink box
};

// Run > All (recognition on) or RUNVECTOR (off) on the vectorization benchmark's A0 sheet: lines,
// arcs, circles and clusters of short strokes, no text.
bool RunDrawing(bool recognise, DrawingRun* run) {
    using bench_sheet::A0;
    NewRasterRequest.PaletteKind = PaletteKindGreyScale;
    if (CreateBlankRaster(platform::gdi::DcHandle{}, A0.width, A0.height, 1, 0) != 0) return false;
    PixelAccess.ViewRect = {0, 0, A0.width - 1, A0.height - 1};
    bench_sheet::DrawSheet(A0);
    Shell.RasterOpen = 1;
    if (ResetVectorWorkFile() != 0) return false;
    TextStrings.TextStringLast = -1;
    TextStrings.RasterObjectLast = -1;
    VectorizationSettings = BuiltInSettings(Preset::Architectural);
    VectorizationSettings.OcrOn = recognise ? 1 : 0;
    RunDriver.VectorizeStepOn = 1;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = bench_sheet::CpuSeconds();
    run->code = RunRecognition({}, {});
    run->cpu = bench_sheet::CpuSeconds() - cpuStart;
    run->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run->texts = TextStrings.TextStringLast + 1;
    for (int i = 0; i <= TextStrings.TextStringLast; ++i) {
        std::string text;
        TextFontRecord font;
        if (ReadTextString(i, &text, &font)) run->found.push_back({text, TextStrings.TextInkBoxTable[size_t(i)]});
    }
    for (int i = 0; i < VectorStore.VectorRecordCount; ++i)
        if (ReadVectorRecord(i) == 0) run->records.push_back(VectorStore.VectorRecordBuffer);
    CloseVectorWorkFile(true);
    ReleaseRasterImageHandle();
    return true;
}

bool SameRecords(const std::vector<VectorRecord>& a, const std::vector<VectorRecord>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type || a[i].x1 != b[i].x1 || a[i].y1 != b[i].y1 || a[i].x2 != b[i].x2 ||
            a[i].y2 != b[i].y2)
            return false;
    return true;
}

// With --detail: each TEXT the drawing without text gave and where; with --dump DIR also the sheet
// round each as drawn.
void ShowDrawingTexts(const DrawingRun& run, const std::string& dumpDir) {
    if (run.found.empty()) return;
    std::printf("  TEXT on the drawing without text (ink box):");
    for (const auto& [text, b] : run.found) std::printf(" \"%s\" %d,%d-%d,%d", text.c_str(), b.left, b.top, b.right, b.bottom);
    std::printf("\n");
    if (dumpDir.empty()) return;
    using bench_sheet::A0;
    NewRasterRequest.PaletteKind = PaletteKindGreyScale;
    if (CreateBlankRaster(platform::gdi::DcHandle{}, A0.width, A0.height, 1, 0) != 0) return;
    PixelAccess.ViewRect = {0, 0, A0.width - 1, A0.height - 1};
    bench_sheet::DrawSheet(A0);
    std::filesystem::create_directories(dumpDir);
    int n = 0;
    for (const auto& [text, b] : run.found)
        WritePbm(dumpDir + "/a0_" + std::to_string(n++) + ".pbm", b.left - 80, b.top - 80, b.right + 80, b.bottom + 80,
                 A0.width, A0.height);
    ReleaseRasterImageHandle();
}

void MeasureDrawingWithoutText(bool detail, const std::string& dumpDir) {
    InstallTextRecognition();
    // The fastest of three runs each, by processor time: the figures least disturbed by the
    // machine's load. The records are the first run's (every run makes the same).
    DrawingRun vectors, all;
    for (int i = 0; i < 3; ++i) {
        DrawingRun v, a;
        if (!RunDrawing(false, &v) || !RunDrawing(true, &a)) {
            std::printf("drawing without text: the A0 sheet could not be made\n");
            return;
        }
        if (i == 0) vectors = std::move(v), all = std::move(a);
        vectors.cpu = std::min(vectors.cpu, v.cpu), vectors.seconds = std::min(vectors.seconds, v.seconds);
        all.cpu = std::min(all.cpu, a.cpu), all.seconds = std::min(all.seconds, a.seconds);
    }
    // Judged on processor time, which other work on the machine disturbs less than the wall clock.
    const double added = all.cpu - vectors.cpu;
    std::printf("\ndrawing without text: the A0 sheet of bench_vectorize (%d x %d), best of 3\n",
                bench_sheet::A0.width, bench_sheet::A0.height);
    std::printf("  RUNVECTOR %.2f s (processor %.2f s), %zu records; Run > All %.2f s (processor %.2f s), %zu "
                "records, %d TEXT\n",
                vectors.seconds, vectors.cpu, vectors.records.size(), all.seconds, all.cpu, all.records.size(),
                all.texts);
    if (detail) ShowDrawingTexts(all, dumpDir);
    std::printf("  aim: no TEXT and the same vectors: %s\n",
                all.texts == 0 && SameRecords(all.records, vectors.records) ? "met" : "NOT MET");
    std::printf("  aim: recognition at most a tenth of the vectorization: processor %.2f s of %.2f s (%.0f%%; wall "
                "%.2f s of %.2f s): %s\n",
                added, vectors.cpu, 100.0 * added / std::max(vectors.cpu, 1e-9), all.seconds - vectors.seconds,
                vectors.seconds, added <= 0.1 * vectors.cpu ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char** argv) {
    bool trace = false, detail = false, oursOnly = false, thin = true, drawing = true;
    std::string dumpDir, gridsPath, secondNet;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-thin")
            thin = false;
        else if (std::string(argv[i]) == "--dump" && i + 1 < argc)
            dumpDir = argv[++i];
        else if (std::string(argv[i]) == "--second" && i + 1 < argc)
            secondNet = argv[++i];
        else if (std::string(argv[i]) == "--grids" && i + 1 < argc)
            gridsPath = argv[++i], detail = true;
        else if (std::string(argv[i]) == "--max-size" && i + 1 < argc) {
            auto& d = ApplicationDefaults;
            d.OcrMaxCharSize = d.OcrWorkingMaxCharSize1 = d.OcrWorkingMaxCharSize2 = std::atoi(argv[++i]);
        } else if (std::string(argv[i]) == "--rotation" && i + 1 < argc)
            ApplicationDefaults.OcrRotation = std::atoi(argv[++i]);
        else if (std::string(argv[i]) == "--no-drawing")
            drawing = false;
        else if (std::string(argv[i]) == "--trace")
            trace = true;
        else if (std::string(argv[i]) == "--detail")
            detail = true;
        else if (std::string(argv[i]) == "--ours-only")
            oursOnly = true;
        else if (std::string(argv[i]) == "--faces" && i + 1 < argc) {
            const std::string faces = argv[++i];
            const size_t comma = faces.find(',');
            gFaces[0] = faces.substr(0, comma);
            gFaces[1] = comma == std::string::npos ? gFaces[0] : faces.substr(comma + 1);
        } else if (std::string(argv[i]) == "--no-split")
            ApplicationDefaults.OcrSplitTouching = 0;
        else
            args.push_back(argv[i]);
    }
    const int sheets = args.size() > 0 ? std::max(1, std::atoi(args[0].c_str())) : 3;
    const std::string data = args.size() > 1 ? args[1] : std::string(MORVANTA_SOURCE_DIR) + "/data";
    char dirTemplate[] = "/tmp/morvanta_ocr_bench_XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir) return 1;
    Shell.WorkDirectory = std::string(dir) + "/";
    Shell.UndoDirectory = Shell.WorkDirectory;
    ApplicationDefaults.OcrTextFilePath = Shell.WorkDirectory + "OCRTEMP.TXT";
    if (LoadNeuralNet(data + "/Standard.net", StandardNet1()) != 1 ||
        LoadNeuralNet(data + "/Standard.net", StandardNet2()) != 1) {
        std::fprintf(stderr, "bench_ocr: cannot read %s/Standard.net\n", data.c_str());
        return 1;
    }
    // The shipped pair as the shipped defaults name it.
    if (secondNet.empty() && std::filesystem::exists(data + "/Standard2.net"))
        secondNet = data + "/Standard2.net";
    if (!secondNet.empty()) {
        // Two standard nets: recognition takes the answer of the surer one.
        if (LoadNeuralNet(secondNet, StandardNet2()) != 1) {
            std::fprintf(stderr, "bench_ocr: cannot read %s\n", secondNet.c_str());
            return 1;
        }
        ApplicationDefaults.StandardNetFile2 = secondNet;
    }
    Nets.StandardNetsLoaded = 1;
    const bool haveTesseract = !oursOnly && std::system("tesseract --version >/dev/null 2>&1") == 0;
    Score ours, theirs, theirsTurned;
    Score oursBy[kConditions], theirsBy[kConditions], theirsTurnedBy[kConditions];
    int dumped = 0;
    std::map<std::string, int> doubted;
    std::ofstream grids;
    if (!gridsPath.empty()) grids.open(gridsPath);
    for (int sheet = 0; sheet < sheets; ++sheet) {
        const std::vector<Label> labels = DrawSheet(1000 + sheet);
        if (labels.empty()) return 1;
        const std::string image = Shell.WorkDirectory + "sheet" + std::to_string(sheet) + ".pbm";
        if (haveTesseract) WritePbm(image);
        TextStrings.TextStringLast = -1;
        TextStrings.RasterObjectLast = -1;
        const auto t0 = std::chrono::steady_clock::now();
        // As a run does before it recognises: the strokes thinned with the run's line width.
        if (thin) (void)ThinRasterStandard({}, {}, (VectorizationSettings.LineWidth + 1) / 2, 2, 0);
        // RecogniseCharacters in its steps, so that --trace sees what reading left before the
        // acceptance chose the text.
        std::vector<ReadObject> read;
        if (ReadRunCharacters({}) > 0) {
            if (trace) read = ReadObjects();
            int end = TextStrings.RasterObjectLast;
            AcceptTextCharacters(Ocr.FirstRunObject, &end);
            if (ApplicationDefaults.OcrDisplayMode == 1) (void)BuildTextStrings({});
        }
        ours.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // What the net said where the text shows "?" (confidence under the limit, or zeroed by the
        // shape check of context correction), with the object's size.
        for (int o = 0; detail && o <= TextStrings.RasterObjectLast; ++o) {
            const CharacterRecord& c = Ocr.Characters[size_t(o)];
            if (c.Class < 1 || c.Class > 4 || c.Confidence >= ApplicationDefaults.OcrRecognitionLimit) continue;
            const ObjectBoxRecord& b = Ocr.ObjectBox[size_t(o)];
            ++doubted[std::string(1, char(c.Char)) + " " + std::to_string(b.right - b.left + 1) + "x" +
                      std::to_string(b.bottom - b.top + 1)];
            if (grids.is_open()) WriteDoubtedGrid(grids, sheet, o, labels);
        }
        std::vector<Word> found;
        for (int i = 0; i <= TextStrings.TextStringLast; ++i) {
            std::string text;
            TextFontRecord font;
            if (!ReadTextString(i, &text, &font)) continue;
            const TextInkBox& b = TextStrings.TextInkBoxTable[size_t(i)];
            const int angle = int(TextStrings.TextStringTable[size_t(i)].Angle);
            const int along = angle == 900 ? -b.bottom : angle == 2700 ? b.top : angle == 1800 ? -b.right : b.left;
            found.push_back({text, (b.left + b.right) / 2, (b.top + b.bottom) / 2, along});
        }
        std::vector<Word> tess, tessTurned;
        double tessSeconds = 0;
        if (haveTesseract) {
            tess = TesseractWords(image, &tessSeconds);
            theirs.seconds += tessSeconds;
            theirsTurned.seconds += tessSeconds;
            // The page turned 90 degrees: the labels reading upwards come out upright.
            const std::string turnedImage = Shell.WorkDirectory + "turned" + std::to_string(sheet) + ".pbm";
            WriteTurnedPbm(turnedImage);
            tessTurned = TesseractWords(turnedImage, &tessSeconds, true);
            theirsTurned.seconds += tessSeconds;
            std::filesystem::remove(turnedImage);
        }
        const std::vector<ReadObject>& readObjects = read;
        for (const Label& l : labels) {
            const std::string read = Assemble(l, found);
            if (!dumpDir.empty() && read != l.text && dumped < 200) {
                // What recognition saw of a wrong label, to look at.
                std::filesystem::create_directories(dumpDir);
                const std::string name = dumpDir + "/" + std::to_string(dumped++) + ".pbm";
                WritePbm(name, l.left, l.top, std::min(l.right, l.left + 400), l.bottom);
                std::printf("dump %s: %s, %s %d px: %s -> %s\n", name.c_str(), kConditionNames[l.condition],
                            l.face.c_str(), l.em, l.text.c_str(), read.c_str());
            }
            if (trace && read != l.text) PrintTrace(l, readObjects, read, found);
            ours.Add(l.text, read);
            oursBy[l.condition].Add(l.text, read);
            if (haveTesseract) {
                const std::string upright = Assemble(l, tess), turned = Assemble(l, tessTurned);
                theirs.Add(l.text, upright);
                theirsBy[l.condition].Add(l.text, upright);
                const std::string better = upright == l.text ? upright : turned == l.text ? turned : upright;
                theirsTurned.Add(l.text, better);
                theirsTurnedBy[l.condition].Add(l.text, better);
            }
        }
        std::filesystem::remove(image);
    }
    std::printf("%d sheets of %d x %d pixels (300 dpi), %d labels, faces %s and %s\n", sheets, kWidth,
                kHeight, ours.strings, gFaces[0].c_str(), gFaces[1].c_str());
    std::printf("%-12s %12s %14s %16s\n", "", "characters", "string recall", "seconds/sheet");
    std::printf("%-12s %11.2f%% %13.2f%% %16.2f\n", "Morvanta", ours.Accuracy(), ours.Recall(), ours.seconds / sheets);
    if (haveTesseract) {
        std::printf("%-12s %11.2f%% %13.2f%% %16.2f\n", "tesseract", theirs.Accuracy(), theirs.Recall(),
                    theirs.seconds / sheets);
        std::printf("%-12s %11.2f%% %13.2f%% %16.2f   (also run on the page turned 90 degrees)\n", "tesseract x2",
                    theirsTurned.Accuracy(), theirsTurned.Recall(), theirsTurned.seconds / sheets);
    }
    std::printf("\nstring recall by condition  %10s %8s %10s %13s\n", "Morvanta", "misread", "tesseract",
                "tesseract x2");
    for (int c = 0; c < kConditions; ++c) {
        std::printf("  %-24s %9.1f%% %7.1f%%", kConditionNames[c], oursBy[c].Recall(),
                    oursBy[c].strings ? 100.0 * oursBy[c].misread / oursBy[c].strings : 0.0);
        if (haveTesseract) std::printf(" %9.1f%% %12.1f%%", theirsBy[c].Recall(), theirsTurnedBy[c].Recall());
        std::printf("   (%d labels)\n", oursBy[c].strings);
    }
    std::printf("\naims\n");
    if (haveTesseract)
        std::printf("  exact labels at or above tesseract's: %.1f%% against %.1f%% (%.1f%% turned too): %s\n",
                    ours.Recall(), theirs.Recall(), theirsTurned.Recall(),
                    ours.Recall() >= theirs.Recall() ? "met" : "NOT MET");
    std::printf("  free-standing horizontal labels at 98%% or more: %.1f%%: %s\n", oursBy[kFree].Recall(),
                oursBy[kFree].Recall() >= 98.0 ? "met" : "NOT MET");
    if (!haveTesseract && oursOnly)
        std::printf("tesseract: not run (--ours-only)\n");
    else if (!haveTesseract)
        std::printf("tesseract: not installed (tools/setup.sh installs tesseract-ocr and tesseract-ocr-eng)\n");
    if (detail) {
        ours.PrintDetail("Morvanta");
        std::vector<std::pair<int, std::string>> top;
        for (const auto& [what, n] : doubted) top.push_back({n, what});
        std::sort(top.rbegin(), top.rend());
        std::printf("  shown as \"?\" (the net's character, the object's width x height):");
        for (size_t i = 0; i < top.size() && i < 20; ++i) std::printf(" %s: %d", top[i].second.c_str(), top[i].first);
        std::printf("\n");
        if (haveTesseract) theirs.PrintDetail("tesseract");
    }
    if (drawing) MeasureDrawingWithoutText(detail, dumpDir);
    std::filesystem::remove_all(dir);
    return 0;
}
