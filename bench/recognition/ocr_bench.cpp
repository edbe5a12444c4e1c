// Text recognition quality and speed on generated drawing sheets: a few hundred labels per sheet in
// faces the standard net was not trained on (URW's Nimbus Sans and URW Gothic) at sizes of their
// own, thinned as a run thins before it recognises, recognised by RecogniseCharacters with the
// shipped standard nets and, beside it, by tesseract (Debian's tesseract-ocr) on the same images
// (as drawn). Prints character accuracy (spaces aside), string recall (whole labels right) and the
// time per sheet.
//
//     bench_ocr [--detail] [--ours-only] [--no-split] [--no-thin] [--dump DIR] [--grids FILE]
//               [--second NET] [--faces A,B] [sheets] [data folder]
//         (default 3 sheets, data/ of the source tree; --detail: what the errors are;
//         --ours-only: without tesseract; --no-split: touching characters left whole, to see
//         what the split costs; --no-thin: recognise the sheet as drawn, where a run thins it
//         first with the run's line width; --dump DIR: the wrong labels as PBM images;
//         --grids FILE: each doubted character's grid as recognition sampled it, with the net's
//         three strongest outputs, to compare with the training set's grids; --second NET: another
//         second standard net in place of data's Standard2.net, the surer of the two answering
//         (data's Standard.net: the first net alone);
//         --faces A,B: two other faces in place of the default ones, for instance training faces
//         such as "Liberation Sans,DejaVu Sans", to see that a rule is not made for two faces)
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "core/vector_store/text_table_state.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/text/text.h"
#include "recognition/nets/net_files.h"
#include "recognition/nets/state.h"
#include "recognition/ocr/recognition.h"
#include "recognition/ocr/state.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"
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
};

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

std::vector<Label> DrawSheet(int seed) {
    std::mt19937 rng{uint32_t(seed)};
    NewRasterRequest.PaletteKind = PaletteKindGreyScale;
    if (CreateBlankRaster(platform::gdi::DcHandle{}, kWidth, kHeight, 1, 0) != 0) return {};
    PixelAccess.ViewRect = {0, 0, kWidth - 1, kHeight - 1};
    const double capsMm[] = {2.0, 3.0};
    std::vector<Label> labels;
    const int columns = 4, rows = 50;
    const int cellW = kWidth / columns, cellH = (kHeight - 100) / rows;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const std::string text = LabelText(rng);
            const char* face = gFaces[(r + c) % 2].c_str();
            const int em = int(capsMm[(r / 2 + c) % 2] * kDotsPerMm / 0.72 + 0.5);
            using namespace platform;
            const gdi::FontHandle font = text::CreateFont(-em, 0, 0, 0, text::FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, face);
            const gdi::DcHandle dc = WorkingRaster.RasterDC;
            const gdi::GdiObject old = gdi::SelectObject(dc, font);
            gdi::SetBkMode(dc, 1);
            gdi::SetTextColor(dc, gdi::Rgb(0, 0, 0));
            text::SetTextAlign(dc, text::TA_BASELINE | text::TA_LEFT);
            const int x = c * cellW + 40, y = 80 + r * cellH + em;
            text::TextOut(dc, x, y, text);
            gdi::SelectObject(dc, old);
            gdi::DeleteObject(font);
            labels.push_back({text, x, y, x - 10, y - em - 5, c * cellW + cellW - 20, y + em / 3, face, em});
            // A frame line between the columns, as on a schedule.
        }
    return labels;
}

// The raster's rectangle [x0, x1] x [y0, y1] as a PBM file.
void WritePbm(const std::string& path, int x0 = 0, int y0 = 0, int x1 = kWidth - 1, int y1 = kHeight - 1) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, kWidth - 1), y1 = std::min(y1, kHeight - 1);
    std::ofstream out(path, std::ios::binary);
    const int width = x1 - x0 + 1;
    out << "P4\n" << width << " " << (y1 - y0 + 1) << "\n";
    const int rowBytes = (width + 7) / 8;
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

std::vector<Word> TesseractWords(const std::string& image, double* seconds) {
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

} // namespace

int main(int argc, char** argv) {
    bool detail = false, oursOnly = false, thin = true;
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
    Score ours, theirs;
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
        (void)RecogniseCharacters({});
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
            found.push_back({text, (b.left + b.right) / 2, (b.top + b.bottom) / 2, b.left});
        }
        std::vector<Word> tess;
        double tessSeconds = 0;
        if (haveTesseract) {
            tess = TesseractWords(image, &tessSeconds);
            theirs.seconds += tessSeconds;
        }
        for (const Label& l : labels) {
            const std::string read = Assemble(l, found);
            if (!dumpDir.empty() && read != l.text && dumped < 60) {
                // What recognition saw of a wrong label, to look at.
                std::filesystem::create_directories(dumpDir);
                const std::string name = dumpDir + "/" + std::to_string(dumped++) + ".pbm";
                WritePbm(name, l.left, l.top, std::min(l.right, l.left + 400), l.bottom);
                std::printf("dump %s: %s -> %s\n", name.c_str(), l.text.c_str(), read.c_str());
            }
            ours.Add(l.text, read);
            if (haveTesseract) theirs.Add(l.text, Assemble(l, tess));
        }
        std::filesystem::remove(image);
    }
    std::printf("%d sheets of %d x %d pixels (300 dpi), %d labels, faces %s and %s\n", sheets, kWidth,
                kHeight, ours.strings, gFaces[0].c_str(), gFaces[1].c_str());
    std::printf("%-12s %12s %14s %16s\n", "", "characters", "string recall", "seconds/sheet");
    std::printf("%-12s %11.2f%% %13.2f%% %16.2f\n", "Morvanta", ours.Accuracy(), ours.Recall(), ours.seconds / sheets);
    if (haveTesseract)
        std::printf("%-12s %11.2f%% %13.2f%% %16.2f\n", "tesseract", theirs.Accuracy(), theirs.Recall(),
                    theirs.seconds / sheets);
    else if (oursOnly)
        std::printf("tesseract: not run (--ours-only)\n");
    else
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
    std::filesystem::remove_all(dir);
    return 0;
}
