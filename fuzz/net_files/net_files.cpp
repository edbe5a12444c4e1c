// Fuzzes the readers of ".net" files, ".shp" training sets and character data files: the first
// byte picks the reader, the rest is the file. What a reader takes must write back as it came.
#include "recognition/nets/net_files.h"
#include "recognition/nets/neural_net.h"
#include "recognition/training/character_data.h"
#include "recognition/training/training_set.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// Takes the first byte modulo 3 to choose a decoder and hands it the remaining bytes. A refusal
// ends the run quietly, while an accepted file has its result checked, and a broken check aborts
// so that the input is reported. The net and the training set are static, so one allocation of
// each serves later runs too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    switch (data[0] % 3) {
    case 0: {
        static auto net = std::make_unique<NeuralNet>();
        if (DecodeNeuralNet(bytes, *net) == NetFileFault::None) {
            if (!IsNetConsistent(*net)) std::abort();
            std::vector<uint8_t> again = EncodeNeuralNet(*net);
            // The encoding may match the input's length or be two bytes shorter, those two then
            // being skipped at the front: 102 in and 100 out gives 2. A longer encoding wraps this
            // unsigned difference and aborts.
            const size_t lead = bytes.size() - again.size();
            if (lead != 0 && lead != 2) std::abort();
            if (!std::equal(again.begin(), again.end(), bytes.begin() + static_cast<std::ptrdiff_t>(lead))) std::abort();
            RunNeuralNet(*net);
        }
        break;
    }
    case 1: {
        static auto set = std::make_unique<TrainingSetRecords>();
        // The set outlives the run, so the last input's count must not carry over.
        set->Count = 0;
        bool overflow = false;
        if (DecodeTrainingSet(bytes, *set, 0, &overflow)) {
            if (set->Count < 0 || set->Count > iNumEntries) std::abort();
            for (int i = 1; i <= set->Count; ++i)
                if (set->Shapes[i].InkCells() == 0) std::abort();
            (void)EncodeTrainingSet(*set, 1, set->Count);
        }
        break;
    }
    default:
        if (DecodeCharacterData(bytes)) {
            // Joins the first four bytes low byte first, so 2, 1, 0, 0 gives 258.
            const std::vector<uint8_t> again = EncodeCharacterData(static_cast<int>((bytes[0]) | (bytes[1] << 8) |
                                                                                    (bytes[2] << 16) | (bytes[3] << 24)));
            if (again.size() != bytes.size()) std::abort();
        }
        break;
    }
    return 0;
}
