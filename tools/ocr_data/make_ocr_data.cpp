// Makes the shipped recognition data from fonts of Debian packages: the training set "Init.shp"
// (characters rendered with FreeType, as drawn and thinned as a run thins them, and sampled into
// the grid) and the standard net "Standard.net" trained on it with a fixed seed (with
// --second-seeds, "Standard2.net" too: the second standard net, chosen by the validation faces).
// The same fonts and seeds give the same bytes.
//
//   make_ocr_data --out DIR [--fonts DIR] [--seed N] [--seeds N | --second-seeds N] [--nets DIR] [--steps N]
//                 [--chars TEXT] [--drawn STYLES] [--thinned STYLES]
//   make_ocr_data --evaluate NET [--with NET] [--fonts DIR] [--chars TEXT]
//   make_ocr_data --show FONT [--evaluate NET] [--chars TEXT] [--drawn STYLES] [--thinned STYLES]
//   (STYLES: em sizes in pixels, each with an optional pen, "32,60t2"; --seeds N: trains the seeds
//   N from --seed on and keeps the net that reads the validation faces best, --nets DIR puts every
//   seed's net there as seedN.net; --second-seeds N: --seed's net is Standard.net and, of the N
//   seeds after it, the one whose net read with it reads the validation faces best is
//   Standard2.net; --evaluate: only the figures of a net file on the training
//   shapes, the validation faces and the faces kept out, --with: of two nets read as recognition
//   reads with two standard nets, the surer answering; --show: the grids of one font file with the
//   net's strongest answers)
#include "core/settings/state.h"
#include "recognition/nets/net_files.h"
#include "recognition/nets/state.h"
#include "recognition/training/trainer.h"
#include "recognition/training/training_set.h"
#include "tools/ocr_data/glyph_shapes.h"
#include "tools/ocr_data/thinned_glyphs.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The characters of the standard net. Pieces of characters drawn in several parts are left out
// by the renderer; "?" and 0 never name an output. The full stop is not trained either (a training
// set refuses it): sampled, a dot is stretched to the grid's height and reads as the stem of an
// "I" or "l", which then came out as "."; context correction finds full stops by their size. Nor
// are "[" and "]": thinned, they are a stem with hooks of a pixel or two, and the far more common
// I, l and 1 were read as brackets (and then doubted to "?" by their shape).
const std::string kCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789()+-/\\#&*<>@$";

// Training fonts: upright faces of fonts-liberation and fonts-dejavu.
const char* const kTrainingFonts[] = {
    "truetype/liberation/LiberationSans-Regular.ttf",   "truetype/liberation/LiberationSans-Bold.ttf",
    "truetype/liberation/LiberationSerif-Regular.ttf",  "truetype/liberation/LiberationSerif-Bold.ttf",
    "truetype/liberation/LiberationMono-Regular.ttf",   "truetype/liberation/LiberationMono-Bold.ttf",
    "truetype/liberation/LiberationSansNarrow-Regular.ttf", "truetype/dejavu/DejaVuSans.ttf",
    "truetype/dejavu/DejaVuSans-Bold.ttf",              "truetype/dejavu/DejaVuSansCondensed.ttf",
    "truetype/dejavu/DejaVuSerif.ttf",                  "truetype/dejavu/DejaVuSansMono.ttf",
    "truetype/dejavu/DejaVuSans-ExtraLight.ttf",
};

// More upright faces of other Debian font packages (fonts-osifont, the ISO 3098 lettering of
// technical drawings; fonts-open-sans, fonts-lato, fonts-go, fonts-crosextra-carlito,
// fonts-roboto-unhinted, fonts-cantarell): a net that has seen many designs of each character
// reads designs it has not seen far better.
const char* const kMoreTrainingFonts[] = {
    "truetype/osifont/osifont.ttf",
    "truetype/open-sans/OpenSans-Regular.ttf",
    "truetype/open-sans/OpenSans-Bold.ttf",
    "truetype/open-sans/OpenSans-CondBold.ttf",
    "truetype/lato/Lato-Regular.ttf",
    "truetype/lato/Lato-Bold.ttf",
    "fonts-go/Go-Regular.ttf",
    "fonts-go/Go-Mono.ttf",
    "truetype/crosextra/Carlito-Regular.ttf",
    "truetype/crosextra/Carlito-Bold.ttf",
    "truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
    "truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf",
    "truetype/roboto/unhinted/RobotoCondensed-Regular.ttf",
    "opentype/cantarell/Cantarell-Regular.otf",
    // fonts-inter, fonts-cabin, fonts-oxygen, fonts-b612, fonts-league-spartan, fonts-quicksand,
    // fonts-jura, fonts-hack: more sans designs, the kind drawings are lettered in.
    "opentype/inter/Inter-Regular.otf",
    "opentype/cabin/Cabin-Regular.otf",
    "truetype/oxygen/Oxygen-Sans.ttf",
    "opentype/b612/B612-Regular.otf",
    "opentype/b612/B612Mono-Regular.otf",
    "opentype/league-spartan/LeagueSpartan-Regular.otf",
    "truetype/quicksand/Quicksand-Regular.ttf",
    "truetype/quicksand/Quicksand-Bold.ttf",
    "opentype/jura/Jura-Regular.otf",
    "opentype/jura/Jura-Medium.otf",
    "truetype/hack/Hack-Regular.ttf",
    // fonts-sil-andika, fonts-linuxlibertine, fonts-cmu, fonts-comfortaa, fonts-mplus,
    // fonts-manrope, fonts-paratype, fonts-clear-sans, fonts-firacode, fonts-inconsolata.
    "truetype/andika/Andika-Regular.ttf",
    "opentype/linux-libertine/LinBiolinum_R.otf",
    "truetype/cmu/cmunss.ttf",
    "truetype/comfortaa/Comfortaa-Regular.ttf",
    "opentype/mplus/Mplus1-Regular.otf",
    "truetype/manrope/Manrope-Regular.ttf",
    "truetype/paratype/PTS55F.ttf",
    "truetype/paratype/PTN57F.ttf",
    "truetype/clear-sans/ClearSans-Regular.ttf",
    "truetype/firacode/FiraCode-Regular.ttf",
    "truetype/inconsolata/Inconsolata.otf",
};

// Fonts kept out of training, to measure how the net does on faces it has never seen
// (fonts-urw-base35).
const char* const kCheckFonts[] = {
    "opentype/urw-base35/NimbusSans-Regular.otf",
    "opentype/urw-base35/NimbusRoman-Regular.otf",
    "opentype/urw-base35/NimbusMonoPS-Regular.otf",
    "opentype/urw-base35/URWGothic-Book.otf",
};

// Faces neither trained on nor among the faces kept out above (fonts-noto-core, fonts-karla,
// fonts-play, fonts-adf-gillius, fonts-millimetre, fonts-dosis, fonts-monofur; and the geometric and
// drafting lettering, with a single-storey "a", of fonts-beteckna, fonts-routed-gothic,
// fonts-comic-neue and fonts-eurofurence): with --seeds, the net of the seed that reads these best
// is kept. A net's seed decides much of how surely it reads designs it has not seen, and faces of
// their own tell that without fitting the net to the faces used to measure it.
const char* const kValidationFonts[] = {
    "truetype/noto/NotoSans-Regular.ttf",
    "truetype/karla/Karla-Regular.otf",
    "opentype/play/Play-Regular.otf",
    "truetype/adf/GilliusADF-Regular.otf",
    "opentype/millimetre/millimetreA light 01.otf",
    "opentype/dosis/Dosis-Book.otf",
    "truetype/monofur/monof55.ttf",
    "truetype/beteckna/BetecknaGS.ttf",
    "truetype/beteckna/BetecknaGS-Bold.ttf",
    "truetype/routed-gothic/routed-gothic.ttf",
    "opentype/comic-neue/ComicNeue-Regular.otf",
    "truetype/eurofurence/eurof55.ttf",
};

// A training set holds at most iNumEntries shapes: with many faces there is room for few sizes
// each, and more faces teach a net more than more sizes of the same ones (bench_ocr).
std::vector<ocr_data::RenderStyle> DrawnStyles() {
    // One em size of 2.5 mm text at 300 dpi, as drawn.
    return {{32, 128, 0}};
}

// The sizes thinned as a run thins: after thinning the pen no longer counts, the size does (how
// many cells a one-pixel stroke covers, and whether a narrow character is stretched or centred).
std::vector<ocr_data::RenderStyle> ThinnedStyles() {
    return {{24, 128, 0}, {36, 128, 0}, {52, 128, 0}};
}

// The shapes without exact repeats (same character, same cells), first ones kept: a repeat adds
// nothing to training but takes room in the set.
std::vector<TrainingShape> WithoutRepeats(const std::vector<TrainingShape>& shapes) {
    std::set<std::vector<uint8_t>> seen;
    std::vector<TrainingShape> kept;
    for (const TrainingShape& s : shapes) {
        std::vector<uint8_t> key(s.Cells.begin(), s.Cells.end());
        key.push_back(s.Char);
        if (seen.insert(key).second) kept.push_back(s);
    }
    return kept;
}

// One character for each grid. Thinned, a few characters come out as the same cells in some faces:
// the stems of I, l and 1 are one column of cells, a Q may thin to the ring of an O. A net trained
// on such a grid under several names learns a share of each and answers none of them surely, often
// under the recognition limit (a "?"), and how far under depends on the training seed. Context
// correction tells those characters apart by their neighbours (case, digits), so each grid keeps
// the character most of its shapes name (on a tie the one that comes first in `characters`) and
// loses the others.
std::vector<TrainingShape> WithoutConflicts(const std::vector<TrainingShape>& shapes, const std::string& characters) {
    std::map<std::string, std::map<uint8_t, int>> names;
    auto cells = [](const TrainingShape& s) { return std::string(s.Cells.begin(), s.Cells.end()); };
    for (const TrainingShape& s : shapes) ++names[cells(s)][s.Char];
    auto rank = [&](uint8_t c) {
        const size_t at = characters.find(char(c));
        return at == std::string::npos ? characters.size() : at;
    };
    std::map<std::string, uint8_t> kept;
    for (const auto& [grid, counts] : names) {
        uint8_t best = 0;
        int most = -1;
        for (const auto& [c, n] : counts)
            if (n > most || (n == most && rank(c) < rank(best))) best = c, most = n;
        kept[grid] = best;
    }
    std::vector<TrainingShape> out;
    for (const TrainingShape& s : shapes)
        if (kept[cells(s)] == s.Char) out.push_back(s);
    return out;
}

// A character and those that differ from it only in context: one letter's two cases, the stems I, l
// and 1, the rings O and 0.
int ContextKind(uint8_t c) {
    if (c == 'I' || c == 'l' || c == '1') return 'l';
    if (c == 'O' || c == 'o' || c == '0') return 'o';
    return std::tolower(c);
}

// Shapes answered with their own character; *folded gets those right but for letter case (the
// grid does not keep a character's size, so "o" and "O" differ only in context), and *sure those
// answered at or above the recognition limit (the others a run shows as "?") with their own character
// or one that context correction tells from it by its neighbours (case, I, l and 1, O and 0).
// *misread gets those answered at or above the limit with a character context cannot mend. With
// a second net, each shape is answered by the surer of the two, as recognition does with two
// standard nets.
int Accuracy(NeuralNet& net, const std::vector<TrainingShape>& shapes, int* total, int* folded,
             int* sure = nullptr, int* misread = nullptr, NeuralNet* second = nullptr) {
    int right = 0;
    *folded = 0;
    *total = 0;
    if (sure) *sure = 0;
    if (misread) *misread = 0;
    for (const TrainingShape& s : shapes) {
        bool known = false;
        for (int k = 1; k <= net.NumOutput; ++k) known = known || net.OutputChars[k] == s.Char;
        if (!known) continue;
        ++*total;
        for (int n = 1; n <= GridCells; ++n) net.Input[n] = s.Cells[n];
        RunNeuralNet(net);
        double activation = 0.0;
        int w = NetWinner(net, &activation);
        uint8_t answer = w > 0 ? net.OutputChars[w] : 0;
        if (second) {
            for (int n = 1; n <= GridCells; ++n) second->Input[n] = s.Cells[n];
            RunNeuralNet(*second);
            double a2 = 0.0;
            const int w2 = NetWinner(*second, &a2);
            if (w2 > 0 && (w <= 0 || a2 > activation)) w = w2, activation = a2, answer = second->OutputChars[w2];
        }
        right += (w > 0 && answer == s.Char) ? 1 : 0;
        const bool caseless = w > 0 && std::tolower(answer) == std::tolower(s.Char);
        *folded += caseless ? 1 : 0;
        // The confidence as recognition takes it from the winner's activation.
        const bool limit = w > 0 && int(100.0 * activation) >= ApplicationDefaults.OcrRecognitionLimit;
        const bool mendable = ContextKind(answer) == ContextKind(s.Char);
        if (sure && limit && mendable) ++*sure;
        if (misread && limit && !mendable) ++*misread;
    }
    return right;
}

// The net's three strongest answers for a shape, "R=0.031 Q=0.012 P=0.002".
std::string TopAnswers(NeuralNet& net, const TrainingShape& s) {
    for (int n = 1; n <= GridCells; ++n) net.Input[n] = s.Cells[n];
    RunNeuralNet(net);
    std::vector<std::pair<double, int>> outputs;
    for (int k = 1; k <= net.NumOutput; ++k) outputs.push_back({net.Output[k].Activation, k});
    std::sort(outputs.rbegin(), outputs.rend());
    std::string text;
    char item[32];
    for (size_t k = 0; k < 3 && k < outputs.size(); ++k) {
        std::snprintf(item, sizeof item, " %c=%.3g", net.OutputChars[outputs[k].second], outputs[k].first);
        text += item;
    }
    return text;
}

// --show FONT: each character of one font file as the recipe samples it, drawn and thinned at the
// styles given, with the answers of the net given by --evaluate; to compare a face's grids with
// those of another pipeline (bench_ocr --grids).
int ShowGrids(const std::string& font, const std::string& netPath, const std::string& characters,
              const std::vector<ocr_data::RenderStyle>& drawn,
              const std::vector<ocr_data::RenderStyle>& thinned) {
    if (!std::filesystem::exists(font)) {
        std::fprintf(stderr, "make_ocr_data: no font file %s\n", font.c_str());
        return 1;
    }
    NeuralNet& net = TrainingNet();
    if (!netPath.empty() && LoadNeuralNet(netPath, net) != 1) return 1;
    auto print = [&](const std::vector<ocr_data::RenderStyle>& styles, const char* how, bool thin) {
        for (const ocr_data::RenderStyle& style : styles) {
            const auto shapes =
                thin ? ocr_data::MakeFontShapes({font}, characters, {style}, ocr_data::ThinAsRunsDo)
                     : ocr_data::MakeFontShapes({font}, characters, {style});
            for (const TrainingShape& s : shapes) {
                std::printf("shape %c %s em %d pen %d%s\n", s.Char, how, style.pixelHeight, style.thicken,
                            netPath.empty() ? "" : TopAnswers(net, s).c_str());
                for (int r = 0; r < GridHeight; ++r) {
                    for (int c = 0; c < GridWidth; ++c) std::putchar(s.Cells[1 + r * GridWidth + c] ? '#' : '.');
                    std::putchar('\n');
                }
            }
        }
    };
    print(drawn, "drawn", false);
    print(thinned, "thinned", true);
    return 0;
}

// One line of a net's figures on a set of faces: right, right but for case, sure, and (when given)
// sure but wrong, each as a share of the shapes.
void PrintFigures(const std::string& who, const char* faces, int right, int total, int folded, int sure,
                  int misread = -1) {
    const double all = std::max(total, 1);
    char wrong[48] = "";
    if (misread >= 0) std::snprintf(wrong, sizeof wrong, ", %.1f%% sure and wrong", 100.0 * misread / all);
    std::fprintf(
        stderr,
        "make_ocr_data: %s: %s: %d of %d right (%.1f%%, %.1f%% but for case, %.1f%% of them sure%s)\n",
        who.c_str(), faces, right, total, 100.0 * right / all, 100.0 * folded / all, 100.0 * sure / all,
        wrong);
}

} // namespace

int main(int argc, char** argv) {
    std::string out, fonts = "/usr/share/fonts";
    long seed = 1, seeds = 1, secondSeeds = 0, steps = TrainingStepLimit;
    std::string characters = kCharacters, evaluate, show, netsOut, withNet;
    std::vector<ocr_data::RenderStyle> drawnStyles = DrawnStyles(), thinnedStyles = ThinnedStyles();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--out") out = argv[i + 1];
        else if (key == "--fonts") fonts = argv[i + 1];
        else if (key == "--seed") seed = std::strtol(argv[i + 1], nullptr, 10);
        else if (key == "--seeds") seeds = std::strtol(argv[i + 1], nullptr, 10);
        else if (key == "--second-seeds") secondSeeds = std::strtol(argv[i + 1], nullptr, 10);
        else if (key == "--steps") steps = std::strtol(argv[i + 1], nullptr, 10);
        else if (key == "--chars") characters = argv[i + 1];
        else if (key == "--drawn" || key == "--thinned") {
            const std::vector<ocr_data::RenderStyle> styles = ocr_data::ParseRenderStyles(argv[i + 1]);
            if (styles.empty()) {
                std::fprintf(stderr, "make_ocr_data: %s: not a list of sizes: %s\n", key.c_str(), argv[i + 1]);
                return 2;
            }
            (key == "--drawn" ? drawnStyles : thinnedStyles) = styles;
        } else if (key == "--evaluate") evaluate = argv[i + 1];
        else if (key == "--show") show = argv[i + 1];
        else if (key == "--nets") netsOut = argv[i + 1];
        else if (key == "--with") withNet = argv[i + 1];
        else {
            std::fprintf(stderr, "make_ocr_data: unknown option %s\n", key.c_str());
            return 2;
        }
    }
    if ((out.empty() && evaluate.empty() && show.empty()) || seed < 0 || seeds < 1 || seeds > 100 || steps < 1 ||
        secondSeeds < 0 || secondSeeds > 100 || (secondSeeds > 0 && seeds > 1)) {
        std::fprintf(
            stderr,
            "usage: make_ocr_data --out DIR [--fonts DIR] [--seed N] [--seeds N | --second-seeds N] [--nets DIR] [--steps N] "
            "[--chars TEXT] [--drawn STYLES] [--thinned STYLES]\n"
            "       make_ocr_data --evaluate NET [--with NET] [--fonts DIR] [--chars TEXT]\n"
            "       make_ocr_data --show FONT [--evaluate NET] [--chars TEXT] [--drawn STYLES] [--thinned STYLES]\n");
        return 2;
    }
    if (!show.empty()) return ShowGrids(show, evaluate, characters, drawnStyles, thinnedStyles);
    std::vector<std::string> training;
    for (const char* f : kTrainingFonts) training.push_back(fonts + "/" + f);
    for (const char* f : kMoreTrainingFonts) training.push_back(fonts + "/" + f);
    for (const auto& f : training)
        if (!std::filesystem::exists(f)) {
            std::fprintf(stderr, "make_ocr_data: missing font %s (run tools/setup.sh)\n", f.c_str());
            return 1;
        }

    auto set = std::make_unique<TrainingSetRecords>();
    // Each character as drawn (the training picks of a user's own raster) and as a run's thinning
    // leaves it (what recognition sees in a run).
    std::vector<TrainingShape> shapes = ocr_data::MakeFontShapes(training, characters, drawnStyles);
    for (const TrainingShape& s : ocr_data::MakeFontShapes(training, characters, thinnedStyles, ocr_data::ThinAsRunsDo))
        shapes.push_back(s);
    shapes = WithoutRepeats(shapes);
    const size_t named = shapes.size();
    shapes = WithoutConflicts(shapes, characters);
    std::fprintf(stderr, "make_ocr_data: %zu shapes left out, their grids named otherwise by more shapes\n",
                 named - shapes.size());
    if (static_cast<int>(shapes.size()) > iNumEntries) {
        std::fprintf(stderr, "make_ocr_data: %zu shapes do not fit a training set (%d)\n", shapes.size(), iNumEntries);
        return 1;
    }
    for (const TrainingShape& s : shapes) AppendTrainingShape(*set, s);
    SortTrainingShapes(*set, true);
    std::fprintf(stderr, "make_ocr_data: %d training shapes from %zu fonts\n", set->Count, training.size());

    // The faces kept out of training, as drawn and thinned at two sizes each.
    auto unseenShapes = [&](const char* const* list, size_t n, size_t* found) {
        std::vector<std::string> present;
        for (size_t i = 0; i < n; ++i)
            if (std::filesystem::exists(fonts + "/" + list[i])) present.push_back(fonts + "/" + list[i]);
        *found = present.size();
        auto shapes = ocr_data::MakeFontShapes(present, characters, {{32, 128, 0}, {44, 128, 0}});
        for (const TrainingShape& s : ocr_data::MakeFontShapes(
                 present, characters, {{32, 128, 0}, {44, 128, 0}}, ocr_data::ThinAsRunsDo))
            shapes.push_back(s);
        return shapes;
    };
    size_t validationFaces = 0, checkFaces = 0;
    std::vector<TrainingShape> validation =
        unseenShapes(kValidationFonts, std::size(kValidationFonts), &validationFaces);
    const std::vector<TrainingShape> unseen = unseenShapes(kCheckFonts, std::size(kCheckFonts), &checkFaces);
    if (validationFaces < std::size(kValidationFonts)) {
        // A choice among seeds, or a figure, from some of the faces would not be the recipe's.
        if (seeds > 1 || secondSeeds > 0 || !evaluate.empty()) {
            std::fprintf(stderr, "make_ocr_data: a validation font is missing (run tools/setup.sh)\n");
            return 1;
        }
        validation.clear();
    }

    if (!evaluate.empty()) {
        NeuralNet& net = TrainingNet();
        if (LoadNeuralNet(evaluate, net) != 1) return 1;
        auto secondNet = std::make_unique<NeuralNet>();
        if (!withNet.empty() && LoadNeuralNet(withNet, *secondNet) != 1) return 1;
        NeuralNet* second = withNet.empty() ? nullptr : secondNet.get();
        int total = 0, folded = 0, sure = 0, misread = 0;
        // The training shapes the net does not read surely, by character: the designs of a
        // few faces that it never learnt beside the common ones.
        std::vector<TrainingShape> trained(set->Shapes.begin() + 1, set->Shapes.begin() + 1 + set->Count);
        std::map<uint8_t, std::pair<int, int>> misses; // character: (shapes, doubted or wrong)
        for (const TrainingShape& s : trained) {
            int t = 0, f = 0, ok = 0;
            (void)Accuracy(net, {s}, &t, &f, &ok, nullptr, second);
            ++misses[s.Char].first;
            misses[s.Char].second += t - ok;
        }
        int missed = 0;
        std::string list;
        for (const auto& [c, n] : misses) {
            missed += n.second;
            char item[32];
            std::snprintf(item, sizeof item, " %c %d/%d", c, n.second, n.first);
            if (n.second > 0) list += item;
        }
        std::fprintf(stderr, "make_ocr_data: %s%s%s: training shapes not read surely: %d of %d:%s\n",
                     evaluate.c_str(), second ? " with " : "", withNet.c_str(), missed, set->Count, list.c_str());
        const std::string name = evaluate + (second ? " with " + withNet : "");
        int r = Accuracy(net, validation, &total, &folded, &sure, &misread, second);
        PrintFigures(name, "validation fonts", r, total, folded, sure, misread);
        r = Accuracy(net, unseen, &total, &folded, &sure, &misread, second);
        PrintFigures(name, "fonts not trained on", r, total, folded, sure, misread);
        return 0;
    }

    // One net per seed from `seed` on; with several, the one whose answers on the validation faces
    // are sure and right (but for what context tells apart) most often is kept, the first on a tie.
    // With --second-seeds N, `seed`'s net is the first standard net and the seeds after it, up to
    // N of them, are each read with it as the second; the one whose pair reads most validation
    // shapes surely and rightly becomes the second standard net (on a tie, the pair with fewer sure
    // but wrong answers, then the lower seed). The choice looks at the validation faces only.
    NeuralNet& net = TrainingNet();
    auto best = std::make_unique<NeuralNet>();
    auto first = std::make_unique<NeuralNet>();
    auto bestSecond = std::make_unique<NeuralNet>();
    int bestSure = -1, bestPairSure = -1, bestPairMisread = 0;
    long bestSeed = seed, bestSecondSeed = 0;
    const long last = secondSeeds > 0 ? seed + secondSeeds : seed + seeds - 1;
    const auto all = std::chrono::steady_clock::now();
    for (long s = seed; s <= last; ++s) {
        if (!InitialiseNetFromTrainingSet(net, *set, s)) return 1;
        TrainingOptions options;
        options.Seed = s;
        options.StepLimit = static_cast<int>(steps);
        options.ShowFigures = false;
        options.ShowReport = false;
        options.OnCheck = [](int step, int percentage) {
            if (step % 1000000 == 0) std::fprintf(stderr, "make_ocr_data: step %d, %d%%\n", step, percentage);
            return true;
        };
        const auto t0 = std::chrono::steady_clock::now();
        const TrainingResult result = TrainNeuralNet(net, *set, options);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (result.End == TrainingEnd::NoShapes || result.End == TrainingEnd::Diverged) return 1;

        std::vector<TrainingShape> trained(set->Shapes.begin() + 1, set->Shapes.begin() + 1 + set->Count);
        int total = 0, folded = 0, sure = 0;
        const int right = Accuracy(net, trained, &total, &folded);
        std::fprintf(
            stderr,
            "make_ocr_data: seed %ld: %d steps in %.1f s; training shapes %d of %d right (%.1f%%, %.1f%% "
            "but for case)\n",
            s, result.Steps, seconds, right, total, 100.0 * right / std::max(total, 1),
            100.0 * folded / std::max(total, 1));
        if (!validation.empty()) {
            const int r = Accuracy(net, validation, &total, &folded, &sure);
            PrintFigures("seed " + std::to_string(s), "validation fonts", r, total, folded, sure);
        }
        if ((seeds > 1 || secondSeeds > 0) && !unseen.empty()) {
            int unseenSure = 0;
            const int r = Accuracy(net, unseen, &total, &folded, &unseenSure);
            PrintFigures("seed " + std::to_string(s), "fonts not trained on", r, total, folded, unseenSure);
        }
        if (!netsOut.empty()) {
            // Every seed's net, to look at beside the one kept.
            std::filesystem::create_directories(netsOut);
            if (SaveNeuralNet(netsOut + "/seed" + std::to_string(s) + ".net", net) != 1) return 1;
        }
        if (secondSeeds > 0 && s == seed) *first = net;
        if (secondSeeds > 0 && s > seed) {
            int pairSure = 0, pairMisread = 0;
            const int r = Accuracy(*first, validation, &total, &folded, &pairSure, &pairMisread, &net);
            std::fprintf(stderr,
                         "make_ocr_data: seeds %ld and %ld: validation fonts: %d of %d right (%.1f%%, %.1f%% of "
                         "them sure and right, %.1f%% sure and wrong)\n",
                         seed, s, r, total, 100.0 * r / std::max(total, 1), 100.0 * pairSure / std::max(total, 1),
                         100.0 * pairMisread / std::max(total, 1));
            if (pairSure > bestPairSure || (pairSure == bestPairSure && pairMisread < bestPairMisread))
                bestPairSure = pairSure, bestPairMisread = pairMisread, bestSecondSeed = s, *bestSecond = net;
        }
        if (secondSeeds == 0 && sure > bestSure) bestSure = sure, bestSeed = s, *best = net;
    }
    net = secondSeeds > 0 ? *first : *best;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - all).count();
    if (seeds > 1)
        std::fprintf(stderr, "make_ocr_data: kept the net of seed %ld (%ld seeds in %.0f s)\n", bestSeed, seeds,
                     elapsed);
    if (secondSeeds > 0)
        std::fprintf(stderr, "make_ocr_data: first net seed %ld, second net seed %ld (%ld seeds in %.0f s)\n", seed,
                     bestSecondSeed, secondSeeds + 1, elapsed);
    if (!unseen.empty()) {
        int total = 0, folded = 0;
        const int r = Accuracy(net, unseen, &total, &folded);
        std::fprintf(stderr, "make_ocr_data: fonts not trained on: %d of %d right (%.1f%%, %.1f%% but for case)\n", r,
                     total, 100.0 * r / std::max(total, 1), 100.0 * folded / std::max(total, 1));
        if (secondSeeds > 0) {
            int sure = 0, misread = 0;
            const int p = Accuracy(net, unseen, &total, &folded, &sure, &misread, bestSecond.get());
            std::fprintf(stderr,
                         "make_ocr_data: fonts not trained on, the two nets: %d of %d right (%.1f%%, %.1f%% of them "
                         "sure and right, %.1f%% sure and wrong)\n",
                         p, total, 100.0 * p / std::max(total, 1), 100.0 * sure / std::max(total, 1),
                         100.0 * misread / std::max(total, 1));
        }
    }

    std::filesystem::create_directories(out);
    if (SaveTrainingSet(*set, out + "/Init.shp", false, 1, set->Count) != 0) return 1;
    if (SaveNeuralNet(out + "/Standard.net", net) != 1) return 1;
    if (secondSeeds > 0 && SaveNeuralNet(out + "/Standard2.net", *bestSecond) != 1) return 1;
    std::fprintf(stderr, "make_ocr_data: wrote %s/Init.shp and %s/Standard.net%s\n", out.c_str(), out.c_str(),
                 secondSeeds > 0 ? " and Standard2.net" : "");
    return 0;
}
