// The training set: example character shapes on the 12 x 16 grid with their codes and training
// counters, the ".shp" file, sorting with duplicate removal and reinforcement of weak shapes.
// Shapes are indexed from 1; record 0 is the viewer's copy buffer.
//
// ".shp" layout (little-endian, no padding): int32 W, int32 H, then shapes to the end of the file,
// each one character byte and W x H cell bytes (0 or 1), cell 1 first, row after row.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int iNumEntries = 15999; // shapes a set holds
constexpr int GridCells = 192;
constexpr int GridWidth = 12;
constexpr int GridHeight = 16;

struct TrainingShape {
    // Cell n (1 .. 192) is row (n - 1) / 12 from the top and column (n - 1) mod 12 from the left.
    std::array<uint8_t, GridCells + 1> Cells{};
    uint8_t Char = 0;    // 0: no character (dropped at the next save)
    int32_t Tries = 0;   // how often the last training run picked it
    int32_t Correct = 0; // how often the net answered it rightly
    // The output node that must win for this shape in the current training run (0: none, the shape
    // is not trained). It stands for the one target of 1 among the node targets.
    int32_t TargetNode = 0;

    bool SameCells(const TrainingShape& other) const { return Cells == other.Cells; }
    int InkCells() const;
};

struct TrainingSetRecords {
    std::vector<TrainingShape> Shapes = std::vector<TrainingShape>(iNumEntries + 1); // 0 .. iNumEntries
    int Count = 0;
};

// The grid bytes recognition samples (column after column: byte c * 16 + r) into a shape's cells.
void GridToShapeCells(const uint8_t* grid, TrainingShape& shape);

// Appends one shape when there is room: 1 when added, 0 when the set is full.
int AppendTrainingShape(TrainingSetRecords& set, const TrainingShape& shape);
// Appends a sampled grid with its character (recognition's "OCR > Training Set" and picks);
// refuses the characters never trained ("?", blank, quotes, ",", ".", ":", ";", 0): -1.
int AddGridToTrainingSet(const uint8_t* grid, uint8_t character);
// The characters never put into a training set from recognised text.
bool IsUntrainableCharacter(uint8_t c);

// Reads a ".shp" file. firstIndex 0 replaces the shapes, the current count merges the file
// behind them. Returns the new count. A file that cannot be read or is damaged (a grid larger than
// a record, a shape cut short, a cell byte other than 0 or 1) is reported and changes nothing: the
// current count is returned. More shapes than the capacity keep the shapes that fit, reported as
// "Too many iNumEntries".
int LoadTrainingSet(TrainingSetRecords& set, const std::string& path, int firstIndex);

// Decodes a file image; false when damaged (set untouched). *overflow is set when shapes were left
// out at the capacity.
bool DecodeTrainingSet(const std::vector<uint8_t>& bytes, TrainingSetRecords& set, int firstIndex, bool* overflow);

// The file image of sorted positions first .. last (ordered by character code, by table position
// within a code; characters 0 and "?" left out).
std::vector<uint8_t> EncodeTrainingSet(const TrainingSetRecords& set, int first, int last);

// Writes positions first .. last; with askFirst an existing file is overwritten only after the
// "Shapes File Existing Data" question. 0, or -1 when cancelled or failed (an existing file then
// stays as it was).
int SaveTrainingSet(const TrainingSetRecords& set, const std::string& path, bool askFirst, int first, int last);

// Sorts by character (stable), drops characters 0 and "?" and empty shapes, and with
// removeDuplicates also every shape equal to an earlier one of the same character.
void SortTrainingShapes(TrainingSetRecords& set, bool removeDuplicates);
// Alt+T.
void SortTrainingSet();
// Ctrl+T: five copies of every shape answered right in less than a tenth of its tries.
void ReinforceWeakShapes(TrainingSetRecords& set);
