// Net files: a whole file is read and checked before any of it reaches the net, so a damaged file
// never leaves a half-loaded net behind; writes go through a temporary file.
#include "recognition/nets/net_files.h"

#include "core/settings/program_data.h"
#include "core/settings/state.h"
#include "platform/system/atomic_file.h"
#include "platform/system/byte_reader.h"
#include "platform/ui/message_box.h"
#include "recognition/nets/state.h"
#include "services/services.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// Turns neural nets into a compact binary form and back, and manages the nets that character
// recognition uses. Loading reads the whole file into memory, decodes it into a copy of the net
// and assigns that copy only when every check has passed. Saving checks the net, encodes it in
// memory and commits the bytes through an atomic writer. The recognition setup loads nets on
// demand, keeping loaded flags in the shared Nets state and taking file names from
// ApplicationDefaults. The remaining functions prepare net details and file titles as text.
constexpr const char* kNetFileError = "Net File Error";

// Low byte first whatever the host's byte order: 258 becomes 02 01, and -2 becomes FE FF.
void PutI16(std::vector<uint8_t>& out, int value) {
    const auto v = static_cast<uint16_t>(static_cast<int16_t>(value));
    out.push_back(static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// The bit pattern is copied unchanged and written from the lowest byte up, so a value survives a
// save and load exactly. 1.0 becomes six zero bytes, then F0 3F.
void PutF64(std::vector<uint8_t>& out, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int b = 0; b < 8; ++b) out.push_back(static_cast<uint8_t>(bits >> (8 * b)));
}

// Weights are numbered from 1, so slot 0 is not written. The record takes 10 + 8 * count bytes: 2
// for the count, 8 for each weight and 8 for the bias. NetFileSize and ReadNode depend on this
// layout.
void PutNode(std::vector<uint8_t>& out, const NetNode& node, int count) {
    PutI16(out, count);
    for (int i = 1; i <= count; ++i) PutF64(out, node.Weights[i]);
    PutF64(out, node.Bias);
}

// One node record, checked against the count its layer reads.
NetFileFault ReadNode(platform::system::ByteReader& in, NetNode& node, int expected) {
    if (in.Remaining() < 2) return NetFileFault::Truncated;
    const int count = in.I16LE();
    // The decoder has already range-checked the expected count, so this equality also keeps the
    // weight loop inside the array and rules out a negative count before the size_t cast below.
    if (count != expected) return NetFileFault::NodeCount;
    if (in.Remaining() < 8u * static_cast<size_t>(count) + 8u) return NetFileFault::Truncated;
    node.WeightCount = static_cast<int16_t>(count);
    for (int i = 1; i <= count; ++i) {
        node.Weights[i] = in.F64LE();
        // A NaN or infinity would spread through every sum it enters, so one such weight rejects
        // the whole file.
        if (!std::isfinite(node.Weights[i])) return NetFileFault::BadNumber;
    }
    node.Bias = in.F64LE();
    if (!std::isfinite(node.Bias)) return NetFileFault::BadNumber;
    // The activation is not stored in the file; it starts from zero after a load.
    node.Activation = 0.0;
    return NetFileFault::None;
}

// The progress steps of a load or save: one at the start, one before every step-th node of each
// layer.
void ShowNodeProgress(int numHidden, int numOutput) {
    ShowProgressStep(0);
    ShowProgressStep(1);
    // Adding 10 before dividing keeps the step at 1 or more, so the modulo never divides by zero.
    // With 30 hidden and 10 output nodes the step is 5, giving six steps for the hidden layer and
    // two for the output layer.
    const int step = (numHidden + numOutput + 10) / 10;
    for (int j = 1; j <= numHidden; ++j)
        if (j % step == 0) ShowProgressStep(1);
    for (int k = 1; k <= numOutput; ++k)
        if (k % step == 0) ShowProgressStep(1);
}

} // namespace

// Three 2-byte counts, one character byte per output node, then the node records. For 2 inputs, 3
// hidden nodes and 1 output: 6 + 1 + 3 * 26 + 1 * 34 = 119 bytes. The optional leading field that
// the decoder accepts is not included.
uint64_t NetFileSize(int numInput, int numHidden, int numOutput) {
    return 6u + static_cast<uint64_t>(numOutput) + static_cast<uint64_t>(numHidden) * (10u + 8u * numInput) +
           static_cast<uint64_t>(numOutput) * (10u + 8u * numHidden);
}

// The order written here must match DecodeNeuralNet: counts, output characters, hidden nodes,
// output nodes. The counts are used unchecked, so the net must be consistent beforehand, as
// SaveNeuralNet ensures.
std::vector<uint8_t> EncodeNeuralNet(const NeuralNet& net) {
    std::vector<uint8_t> out;
    out.reserve(NetFileSize(net.NumInput, net.NumHidden, net.NumOutput));
    PutI16(out, net.NumInput);
    PutI16(out, net.NumHidden);
    PutI16(out, net.NumOutput);
    for (int k = 1; k <= net.NumOutput; ++k) out.push_back(net.OutputChars[k]);
    for (int j = 1; j <= net.NumHidden; ++j) PutNode(out, net.Hidden[j], net.NumInput);
    for (int k = 1; k <= net.NumOutput; ++k) PutNode(out, net.Output[k], net.NumHidden);
    return out;
}

NetFileFault DecodeNeuralNet(const std::vector<uint8_t>& bytes, NeuralNet& net, int* readCounts) {
    platform::system::ByteReader in(bytes);
    int counts[3] = {0, 0, 0};
    // A negative first value is skipped and the next one taken as the input count, so -1, 20, 10,
    // 5 reads as 20 inputs, 10 hidden and 5 output nodes. Counts that cannot be read stay 0.
    if (in.Remaining() >= 2) {
        counts[0] = in.I16LE();
        if (counts[0] < 0 && in.Remaining() >= 2) counts[0] = in.I16LE(); // the reserved leading field
    }
    if (in.Remaining() >= 4) {
        counts[1] = in.I16LE();
        counts[2] = in.I16LE();
    }
    // Handed out before any check can return, so that the caller can show the counts even when
    // they are refused.
    if (readCounts) {
        readCounts[0] = counts[0];
        readCounts[1] = counts[1];
        readCounts[2] = counts[2];
    }
    if (!in.Ok() || bytes.size() < 6) return NetFileFault::Truncated;
    const int numInput = counts[0], numHidden = counts[1], numOutput = counts[2];
    if (numInput < 1 || numInput > MaxNetInputs || numHidden < 1 || numHidden > MaxNetHidden || numOutput < 1 ||
        numOutput > MaxNetOutputs)
        return NetFileFault::Counts;
    if (in.Remaining() < static_cast<size_t>(numOutput)) return NetFileFault::Truncated;

    // Work goes on in a copy, so each early return below leaves the caller's net as it was.
    // Whatever the file does not cover, such as weights beyond the new counts, keeps its former
    // value.
    auto loaded = std::make_unique<NeuralNet>(net);
    loaded->NumInput = static_cast<int16_t>(numInput);
    loaded->NumHidden = static_cast<int16_t>(numHidden);
    loaded->NumOutput = static_cast<int16_t>(numOutput);
    loaded->OutputChars[0] = 0;
    for (int k = 1; k <= numOutput; ++k) loaded->OutputChars[k] = in.U8();
    for (int j = 1; j <= numHidden; ++j)
        if (NetFileFault f = ReadNode(in, loaded->Hidden[j], numInput); f != NetFileFault::None) return f;
    for (int k = 1; k <= numOutput; ++k)
        if (NetFileFault f = ReadNode(in, loaded->Output[k], numHidden); f != NetFileFault::None) return f;
    // The counts fix the exact length, so even one extra byte means the file and its counts
    // disagree.
    if (in.Remaining() != 0) return NetFileFault::TrailingBytes;
    net = *loaded;
    return NetFileFault::None;
}

// Returns 1 on success and 0 after showing a message. Impossible counts get a message listing
// them; every other fault shares one text.
int LoadNeuralNet(const std::string& path, NeuralNet& net) {
    std::vector<uint8_t> bytes;
    // Twice the largest net file is far more than any sound file; a bigger one is not read at all.
    const uint64_t limit = 2 * NetFileSize(MaxNetInputs, MaxNetHidden, MaxNetOutputs) + 2;
    if (!platform::system::ReadWholeFile(path, bytes, limit)) {
        ShowMessage2(path, "has not been opened", kNetFileError);
        return 0;
    }
    int counts[3] = {0, 0, 0};
    WaitCursorScope wait;
    const NetFileFault fault = DecodeNeuralNet(bytes, net, counts);
    if (fault == NetFileFault::Counts) {
        ShowMessage(FormatMessage("Error in %s\nNumInput = %d\nNumHidden = %d\nNumOutput = %d", path.c_str(),
                                  counts[0], counts[1], counts[2]),
                    kNetFileError);
        return 0;
    }
    if (fault != NetFileFault::None) {
        ShowMessage2(path, "is damaged and has not been loaded", kNetFileError);
        return 0;
    }
    // Decoding is already finished here, so the steps are shown in one run and only for a net that
    // was accepted.
    ShowNodeProgress(net.NumHidden, net.NumOutput);
    ShowProgressStep(2);
    ShowProgressStep(0);
    return 1;
}

int SaveNeuralNet(const std::string& path, const NeuralNet& net) {
    if (!IsNetConsistent(net)) {
        // Never write a file the reader would refuse.
        ShowMessage2(path, "has not been saved: the net is not complete", kNetFileError);
        return 0;
    }
    platform::system::AtomicFileWriter out;
    if (!out.Open(path)) {
        ShowMessage2(path, "has not been opened", kNetFileError);
        return 0;
    }
    WaitCursorScope wait;
    const std::vector<uint8_t> bytes = EncodeNeuralNet(net);
    ShowNodeProgress(net.NumHidden, net.NumOutput);
    out.Write(bytes.data(), bytes.size());
    const bool ok = out.Commit();
    ShowProgressStep(2);
    ShowProgressStep(0);
    if (!ok) {
        ShowMessage2(path, "has not been written", kNetFileError);
        return 0;
    }
    return 1;
}

// A relative path that exists from the current directory wins over one in the installed data
// directory. If neither exists, the path comes back unchanged, so a later load error names what
// the user configured.
std::string ResolveRecognitionNetPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p(path);
    if (path.empty() || p.is_absolute() || std::filesystem::exists(p, ec)) return path;
    const std::filesystem::path shipped = std::filesystem::path(InstalledDataDirectory()) / p;
    return std::filesystem::exists(shipped, ec) ? shipped.string() : path;
}

int EnsureOcrNetsLoaded(int& useStandardNets, int& useUserNet) {
    if (useStandardNets == 1 && Nets.StandardNetsLoaded == 0) {
        // Both files are tried even if the first fails, and the flag is set only when both load;
        // otherwise the next call tries both again.
        const int first = LoadNeuralNet(ResolveRecognitionNetPath(ApplicationDefaults.StandardNetFile1), StandardNet1());
        const int second = LoadNeuralNet(ResolveRecognitionNetPath(ApplicationDefaults.StandardNetFile2), StandardNet2());
        if (first == 1 && second == 1) Nets.StandardNetsLoaded = 1;
    }
    if (useUserNet == 1 && Nets.UserNetLoaded == 0) {
        Nets.UserNetLoaded = LoadNeuralNet(ResolveRecognitionNetPath(ApplicationDefaults.UserNetFile), UserNet());
        // A failed load also clears the caller's choice of the user net, which the check below
        // then sees.
        useUserNet = Nets.UserNetLoaded;
    }
    if (useUserNet + useStandardNets == 0) {
        ShowMessage("No OCR Net File Loaded", "OCR Net File Error");
        return -1;
    }
    return 0;
}

// Nothing is read here. Clearing the loaded flag makes the next EnsureOcrNetsLoaded read the new
// file; otherwise the net loaded earlier would stay in use.
void SelectUserNetFile(const std::string& path, int& useStandardNets, int& useUserNet) {
    ApplicationDefaults.UserNetFile = path;
    useStandardNets = 0;
    useUserNet = 1;
    Nets.UserNetLoaded = 0;
}

std::string FormatNeuralNetDetails(const std::string& title, const NeuralNet& net) {
    char head[512];
    std::snprintf(head, sizeof head, "%s\n\n%s\t%d\n%s\t%d\n%s\t%d\n\n%s\n", title.substr(0, 260).c_str(),
                  "Input Nodes", net.NumInput, "Hidden Nodes", net.NumHidden, "Output Nodes", net.NumOutput,
                  "Output Node Character Assignments");
    std::string text = head;
    // The count is clamped because this also accepts a net that has not been checked, and the loop
    // indexes OutputChars with it.
    const int outputs = net.NumOutput < 0 ? 0 : (net.NumOutput > MaxNetOutputs ? MaxNetOutputs : net.NumOutput);
    for (int k = 1; k <= outputs; ++k) {
        char number[8];
        std::snprintf(number, sizeof number, k < 10 ? "%02d" : "%d", k);
        // A zero character would end the formatted entry early and lose its closing bracket, so a
        // blank is shown instead.
        const char c = net.OutputChars[k] == 0 ? ' ' : static_cast<char>(net.OutputChars[k]);
        char entry[24];
        // Seven entries to a row: the 7th, 14th and so on end with a line break, the others with a
        // tab.
        std::snprintf(entry, sizeof entry, k % 7 == 0 ? "%s [ %c ]\n" : "%s [ %c ]\t", number, c);
        text += entry;
    }
    return text;
}

void ShowNeuralNetDetails() {
    platform::ui::MessageBox(Shell.MainWindowHandle, FormatNeuralNetDetails(Nets.TrainingNetTitle, TrainingNet()),
                             "Neural Network Details", platform::ui::MB_OK);
}

// Cuts after the last slash or backslash, whichever comes later: "nets/a\b.net" gives "b.net". A
// path ending in a separator gives an empty title.
std::string NetFileTitle(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}
