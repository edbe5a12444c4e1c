// Training set files and table operations. A file is read whole and checked before any shape
// reaches the table, so a damaged file never leaves half a set behind.
#include "recognition/training/training_set.h"

#include "platform/system/atomic_file.h"
#include "platform/system/byte_reader.h"
#include "platform/ui/message_box.h"
#include "recognition/training/state.h"
#include "services/services.h"

#include <algorithm>
#include <filesystem>
#include <numeric>

namespace {

// Keeps a 1-based table of character shapes and moves it between memory and ".shp" bytes. Loading
// decodes into a scratch table and swaps it in only on success, while saving sorts an index list
// and leaves the table's own order alone. Sorting and reinforcement rewrite the table in place.
// Count is the last used index, and records above it may hold old data, so loops must stop at
// Count.
constexpr const char* kSetFileError = "Training Set File Error";

// Shifting the unsigned copy gives the same low-byte-first order on every machine: 12 becomes the
// bytes 12, 0, 0, 0.
void PutI32(std::vector<uint8_t>& out, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
}

} // namespace

int TrainingShape::InkCells() const {
    // The sum skips the unused entry 0. It equals the number of ink cells because the cells are
    // stored as 0 or 1.
    return std::accumulate(Cells.begin() + 1, Cells.end(), 0);
}

void GridToShapeCells(const uint8_t* grid, TrainingShape& shape) {
    // Turns column order into row order. Row 2, column 3 is read from grid[3 * 16 + 2] = grid[50]
    // and stored in cell 1 + 2 * 12 + 3 = 28.
    for (int r = 0; r < GridHeight; ++r)
        for (int c = 0; c < GridWidth; ++c) shape.Cells[1 + r * GridWidth + c] = grid[c * GridHeight + r] ? 1 : 0;
}

bool IsUntrainableCharacter(uint8_t c) {
    switch (c) {
    case 0: case '?': case ' ': case '"': case '\'': case ',': case '.': case ':': case ';':
        return true;
    default:
        return false;
    }
}

int AppendTrainingShape(TrainingSetRecords& set, const TrainingShape& shape) {
    if (set.Count >= iNumEntries) return 0;
    set.Count += 1;
    set.Shapes[set.Count] = shape;
    return 1;
}

// Passes on the result of the append, so callers must tell three cases apart: -1 refused
// character, 0 full table, 1 added.
int AddGridToTrainingSet(const uint8_t* grid, uint8_t character) {
    if (IsUntrainableCharacter(character)) return -1;
    TrainingShape shape;
    GridToShapeCells(grid, shape);
    shape.Char = character;
    return AppendTrainingShape(CurrentTrainingSet(), shape);
}

bool DecodeTrainingSet(const std::vector<uint8_t>& bytes, TrainingSetRecords& set, int firstIndex, bool* overflow) {
    if (overflow) *overflow = false;
    platform::system::ByteReader in(bytes);
    const int32_t w = in.I32LE();
    const int32_t h = in.I32LE();
    // Both sides are limited to 192 before they are multiplied, so the product stays far below the
    // int limit. It must also fit the 192 cells of a record.
    if (!in.Ok() || w < 1 || h < 1 || w > GridCells || h > GridCells || w * h > GridCells) return false;
    const size_t cells = static_cast<size_t>(w) * static_cast<size_t>(h);
    // With a 12 x 16 grid each shape takes 193 bytes, so the bytes after the header must be a
    // multiple of 193. A file with only the header passes and holds no shapes.
    if (in.Remaining() % (1 + cells) != 0) return false; // the last shape is cut short
    // Check every shape before the table changes.
    for (size_t at = 8; at < bytes.size(); at += 1 + cells)
        for (size_t n = 0; n < cells; ++n)
            if (bytes[at + 1 + n] > 1) return false;
    int index = std::clamp(firstIndex, 0, iNumEntries);
    for (size_t at = 8; at < bytes.size(); at += 1 + cells) {
        TrainingShape shape;
        shape.Char = bytes[at];
        for (size_t n = 0; n < cells; ++n) shape.Cells[1 + n] = bytes[at + 1 + n];
        // Tested before the capacity, so blank grids behind a full table do not count as overflow.
        if (shape.InkCells() == 0) continue; // an empty grid is no shape
        if (index >= iNumEntries) {
            if (overflow) *overflow = true;
            break;
        }
        index += 1;
        set.Shapes[index] = shape;
    }
    set.Count = index;
    return true;
}

int LoadTrainingSet(TrainingSetRecords& set, const std::string& path, int firstIndex) {
    std::vector<uint8_t> bytes;
    // Allows 64 times the bytes of 16000 full records, 197,632,008 in all, so a file with more
    // shapes than fit can still be read and cut at the capacity.
    const uint64_t limit = 8 + static_cast<uint64_t>(iNumEntries + 1) * (1 + GridCells) * 64;
    if (!platform::system::ReadWholeFile(path, bytes, limit)) {
        ShowMessage2(path, "has not been opened", kSetFileError);
        return set.Count;
    }
    WaitCursorScope wait;
    ShowProgressStep(0);
    ShowProgressStep(1);
    auto decoded = std::make_unique<TrainingSetRecords>();
    // Carries over record 0 and the shapes up to firstIndex, because the swap below replaces the
    // whole vector. Without this a merge would lose the existing shapes, and even a replacing load
    // would lose the copy buffer.
    std::copy(set.Shapes.begin(), set.Shapes.begin() + 1 + std::clamp(firstIndex, 0, iNumEntries),
              decoded->Shapes.begin());
    bool overflow = false;
    if (!DecodeTrainingSet(bytes, *decoded, firstIndex, &overflow)) {
        ShowProgressStep(0);
        ShowMessage2(path, "is damaged and has not been loaded", kSetFileError);
        return set.Count;
    }
    set.Shapes.swap(decoded->Shapes);
    set.Count = decoded->Count;
    ShowProgressStep(2);
    ShowProgressStep(0);
    if (overflow) {
        ShowMessage("Too many iNumEntries", "Net File Error");
        return set.Count;
    }
    ShowStatusMessage("Training Set Loaded");
    return set.Count;
}

std::vector<uint8_t> EncodeTrainingSet(const TrainingSetRecords& set, int first, int last) {
    // Holds table indexes, not shapes. Characters B, A, B in records 1 to 3 give the order 2, 1,
    // 3, so positions 2 to 3 write records 1 and 3. Left-out characters still use up a position.
    std::vector<int> order(static_cast<size_t>(std::max(set.Count, 0)));
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return set.Shapes[a].Char < set.Shapes[b].Char; });
    std::vector<uint8_t> out;
    PutI32(out, GridWidth);
    PutI32(out, GridHeight);
    first = std::max(first, 1);
    last = std::min(last, set.Count);
    for (int pos = first; pos <= last; ++pos) {
        const TrainingShape& shape = set.Shapes[order[pos - 1]];
        if (shape.Char == 0 || shape.Char == '?') continue;
        out.push_back(shape.Char);
        for (int n = 1; n <= GridCells; ++n) out.push_back(shape.Cells[n] ? 1 : 0);
    }
    return out;
}

int SaveTrainingSet(const TrainingSetRecords& set, const std::string& path, bool askFirst, int first, int last) {
    std::error_code ec;
    if (askFirst && std::filesystem::exists(path, ec)) {
        const std::string text = FormatMessage("%s\n%s.\n%s", path.c_str(),
                                               "Destination Shapes File contains existing data that will be overwritten",
                                               "Do you wish to continue ?");
        if (AskQuestion(text, "Shapes File Existing Data", platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION) !=
            platform::ui::IDYES)
            return -1;
    }
    platform::system::AtomicFileWriter out;
    if (!out.Open(path)) {
        ShowMessage2(path, "has not been opened", "OCR File Error");
        return -1;
    }
    WaitCursorScope wait;
    ShowProgressStep(0);
    ShowProgressStep(1);
    const std::vector<uint8_t> bytes = EncodeTrainingSet(set, first, last);
    out.Write(bytes.data(), bytes.size());
    // Success is judged here alone, as the result of Write is not looked at.
    const bool ok = out.Commit();
    ShowProgressStep(2);
    ShowProgressStep(0);
    if (!ok) {
        ShowMessage2(path, "has not been written", "OCR File Error");
        return -1;
    }
    return 0;
}

void SortTrainingShapes(TrainingSetRecords& set, bool removeDuplicates) {
    if (set.Count <= 0) return;
    // Works on a copy, so writing results back from record 1 cannot overwrite a shape still to be
    // compared.
    std::vector<TrainingShape> kept;
    kept.reserve(static_cast<size_t>(set.Count));
    for (int i = 1; i <= set.Count; ++i) {
        const TrainingShape& s = set.Shapes[i];
        if (s.Char == 0 || s.Char == '?' || s.InkCells() == 0) continue;
        kept.push_back(s);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const TrainingShape& a, const TrainingShape& b) { return a.Char < b.Char; });
    int count = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (removeDuplicates) {
            bool duplicate = false;
            // Equal codes are neighbours after the sort, so the backward search ends at the first
            // different code. Because the sort is stable, the copy that survives is the earliest
            // in the table, with its own counters. For i = 0 the test fails at once.
            for (size_t j = i; j-- > 0 && kept[j].Char == kept[i].Char;)
                if (kept[j].SameCells(kept[i])) {
                    duplicate = true;
                    break;
                }
            if (duplicate) continue;
        }
        set.Shapes[++count] = kept[i];
    }
    set.Count = count;
}

void SortTrainingSet() {
    TrainingSetRecords& set = CurrentTrainingSet();
    if (set.Count <= 0) return;
    WaitCursorScope wait;
    ShowStatusMessage("Sorting Training Set");
    SortTrainingShapes(set, true);
}

void ReinforceWeakShapes(TrainingSetRecords& set) {
    if (set.Count <= 0) return;
    WaitCursorScope wait;
    // The starting count is fixed so that the new copies are not themselves copied in this pass.
    const int start = set.Count;
    for (int i = 1; i <= start && set.Count < iNumEntries; ++i) {
        const TrainingShape& s = set.Shapes[i];
        // The divisor of at least 1 avoids dividing by zero, and a shape never tried scores 0 and
        // is copied. 1 right of 10 is exactly 0.1 and is skipped; 1 of 11 is about 0.09 and is
        // copied. Copies keep the counters, so a second call before they change copies them too.
        if (static_cast<double>(s.Correct) / std::max(s.Tries, 1) >= 0.1) continue;
        for (int copy = 0; copy < 5 && set.Count < iNumEntries; ++copy) set.Shapes[++set.Count] = set.Shapes[i];
    }
}
