// Makes the shipped recognition data from fonts of Debian packages: the training set "Init.shp"
// (characters rendered with FreeType and sampled into the grid) and the standard net
// "Standard.net" trained on it with a fixed seed. The same fonts and seed give the same bytes.
//
//   make_ocr_data --out DIR [--fonts DIR] [--seed N] [--steps N] [--chars TEXT]
#include "recognition/nets/net_files.h"
#include "recognition/nets/state.h"
#include "recognition/training/trainer.h"
#include "recognition/training/training_set.h"
#include "tools/ocr_data/glyph_shapes.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The characters of the standard net. Pieces of characters drawn in several parts are left out
// by the renderer; "?" and 0 never name an output.
const std::string kCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789()[]+-/\\#&*<>@$.";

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
};

// Fonts kept out of training, to measure how the net does on faces it has never seen
// (fonts-urw-base35).
const char* const kCheckFonts[] = {
    "opentype/urw-base35/NimbusSans-Regular.otf",
    "opentype/urw-base35/NimbusRoman-Regular.otf",
    "opentype/urw-base35/NimbusMonoPS-Regular.otf",
    "opentype/urw-base35/URWGothic-Book.otf",
};

std::vector<ocr_data::RenderStyle> TrainingStyles() {
    // Em sizes of 2 to 5 mm text at 300 dpi, and a heavier pen at two of them.
    return {{24, 128, 0}, {32, 128, 0}, {44, 128, 0}, {60, 128, 0}, {32, 128, 1}, {60, 128, 2}};
}

// Shapes answered with their own character; *folded gets those right but for letter case (the
// grid does not keep a character's size, so "o" and "O" differ only in context).
int Accuracy(NeuralNet& net, const std::vector<TrainingShape>& shapes, int* total, int* folded) {
    int right = 0;
    *folded = 0;
    *total = 0;
    for (const TrainingShape& s : shapes) {
        bool known = false;
        for (int k = 1; k <= net.NumOutput; ++k) known = known || net.OutputChars[k] == s.Char;
        if (!known) continue;
        ++*total;
        for (int n = 1; n <= GridCells; ++n) net.Input[n] = s.Cells[n];
        RunNeuralNet(net);
        const int w = NetWinner(net);
        right += (w > 0 && net.OutputChars[w] == s.Char) ? 1 : 0;
        *folded += (w > 0 && std::tolower(net.OutputChars[w]) == std::tolower(s.Char)) ? 1 : 0;
    }
    return right;
}

} // namespace

int main(int argc, char** argv) {
    std::string out, fonts = "/usr/share/fonts";
    long seed = 1, steps = TrainingStepLimit;
    std::string characters = kCharacters;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--out") out = argv[i + 1];
        else if (key == "--fonts") fonts = argv[i + 1];
        else if (key == "--seed") seed = std::strtol(argv[i + 1], nullptr, 10);
        else if (key == "--steps") steps = std::strtol(argv[i + 1], nullptr, 10);
        else if (key == "--chars") characters = argv[i + 1];
        else {
            std::fprintf(stderr, "make_ocr_data: unknown option %s\n", key.c_str());
            return 2;
        }
    }
    if (out.empty() || seed < 0 || steps < 1) {
        std::fprintf(stderr, "usage: make_ocr_data --out DIR [--fonts DIR] [--seed N] [--steps N]\n");
        return 2;
    }
    std::vector<std::string> training, check;
    for (const char* f : kTrainingFonts) training.push_back(fonts + "/" + f);
    for (const char* f : kMoreTrainingFonts) training.push_back(fonts + "/" + f);
    for (const char* f : kCheckFonts) check.push_back(fonts + "/" + f);
    for (const auto& f : training)
        if (!std::filesystem::exists(f)) {
            std::fprintf(stderr, "make_ocr_data: missing font %s (run tools/setup.sh)\n", f.c_str());
            return 1;
        }

    auto set = std::make_unique<TrainingSetRecords>();
    for (const TrainingShape& s : ocr_data::MakeFontShapes(training, characters, TrainingStyles()))
        AppendTrainingShape(*set, s);
    SortTrainingShapes(*set, true);
    std::fprintf(stderr, "make_ocr_data: %d training shapes from %zu fonts\n", set->Count, training.size());

    NeuralNet& net = TrainingNet();
    if (!InitialiseNetFromTrainingSet(net, *set, seed)) return 1;
    TrainingOptions options;
    options.Seed = seed;
    options.StepLimit = static_cast<int>(steps);
    options.ShowFigures = false;
    options.ShowReport = false;
    options.OnCheck = [](int step, int percentage) {
        if (step % 200000 == 0) std::fprintf(stderr, "make_ocr_data: step %d, %d%%\n", step, percentage);
        return true;
    };
    const auto t0 = std::chrono::steady_clock::now();
    const TrainingResult result = TrainNeuralNet(net, *set, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (result.End == TrainingEnd::NoShapes || result.End == TrainingEnd::Diverged) return 1;

    std::vector<TrainingShape> trained(set->Shapes.begin() + 1, set->Shapes.begin() + 1 + set->Count);
    int total = 0, folded = 0;
    const int right = Accuracy(net, trained, &total, &folded);
    std::fprintf(stderr, "make_ocr_data: %d steps in %.1f s; training shapes %d of %d right (%.1f%%, %.1f%% but for case)\n",
                 result.Steps, seconds, right, total, 100.0 * right / std::max(total, 1),
                 100.0 * folded / std::max(total, 1));
    std::vector<std::string> present;
    for (const auto& f : check)
        if (std::filesystem::exists(f)) present.push_back(f);
    if (!present.empty()) {
        const auto unseen = ocr_data::MakeFontShapes(present, characters, {{32, 128, 0}, {44, 128, 0}});
        const int r = Accuracy(net, unseen, &total, &folded);
        std::fprintf(stderr, "make_ocr_data: fonts not trained on: %d of %d right (%.1f%%, %.1f%% but for case)\n", r,
                     total, 100.0 * r / std::max(total, 1), 100.0 * folded / std::max(total, 1));
    }

    std::filesystem::create_directories(out);
    if (SaveTrainingSet(*set, out + "/Init.shp", false, 1, set->Count) != 0) return 1;
    if (SaveNeuralNet(out + "/Standard.net", net) != 1) return 1;
    std::fprintf(stderr, "make_ocr_data: wrote %s/Init.shp and %s/Standard.net\n", out.c_str(), out.c_str());
    return 0;
}
