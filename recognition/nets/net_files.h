// The ".net" file: reading, writing, the recognition nets loaded before a run, and the text of the
// Details box.
//
// Layout (little-endian, no padding): int16 NumInput, NumHidden, NumOutput (an optional negative
// int16 may lead), NumOutput character bytes, then NumHidden hidden and NumOutput output node
// records, each int16 WeightCount, WeightCount float64 weights and the float64 bias.
#pragma once

#include "recognition/nets/neural_net.h"

#include <cstdint>
#include <string>
#include <vector>

// The exact size of a file written for these counts.
uint64_t NetFileSize(int numInput, int numHidden, int numOutput);

// The file image of a net (what SaveNeuralNet writes).
std::vector<uint8_t> EncodeNeuralNet(const NeuralNet& net);

// Why a file image was refused.
enum class NetFileFault { None, Counts, NodeCount, Truncated, TrailingBytes, BadNumber };

// Decodes a whole file image into net. On any fault net is left exactly as it was; *readCounts gets
// the three counts as read (for the count message) when given.
NetFileFault DecodeNeuralNet(const std::vector<uint8_t>& bytes, NeuralNet& net, int* readCounts = nullptr);

// Loads a file into net: 1 on success, 0 on failure (reported in a "Net File Error" box, the net
// unchanged). A damaged file (counts out of range, a node of the wrong size, ended early, bytes
// beyond the last node, a weight that is not a finite number) is refused whole.
int LoadNeuralNet(const std::string& path, NeuralNet& net);

// Writes net to path through a temporary file that replaces the target only when complete:
// 1 on success, 0 on failure (reported; an existing file stays as it was).
int SaveNeuralNet(const std::string& path, const NeuralNet& net);

// A recognition net's path as it is opened: a relative name missing from the current folder is
// taken from the installed data files when they hold it (the shipped "Standard.net").
std::string ResolveRecognitionNetPath(const std::string& path);

// Loads the recognition nets that the flags ask for and have not been loaded yet (paths from the
// application defaults). A failed user net load switches useUserNet off. Returns -1 ("No OCR Net
// File Loaded") when neither flag is left on, else 0.
int EnsureOcrNetsLoaded(int& useStandardNets, int& useUserNet);

// The command-file keyword LOADNEURALNET: the user net comes from path at the next
// EnsureOcrNetsLoaded, alone.
void SelectUserNetFile(const std::string& path, int& useStandardNets, int& useUserNet);

// The Details box text of a net with the given title.
std::string FormatNeuralNetDetails(const std::string& title, const NeuralNet& net);
// Shows it in the "Neural Network Details" box owned by the main window.
void ShowNeuralNetDetails();

// The file name part of a path ("C:\a\b.net" and "/a/b.net" give "b.net").
std::string NetFileTitle(const std::string& path);
