// The global records of the vector store: the open work file and its shared record buffer, group
// counters, the tool context that decides end-point attachment, and the draw-colour filter.
#pragma once

#include "core/geometry/geometry_types.h"
#include "core/vector_store/vector_record.h"
#include "platform/gdi/gdi_types.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

struct FileCloser {
    void operator()(std::FILE* file) const;
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

struct VectorStoreState {
    FilePointer WorkFile;         // "VECTFILE.DAT", null when none
    int64_t WorkFilePosition = 0; // the stream position in bytes
    int32_t VectorRecordCount = 0;
    VectorRecord VectorRecordBuffer;
    double VectorGroupCounter = 0.0;
    int32_t VectorGroupId = 0;
    // The first record of an arc read from a file under grid snap, rewritten at its second.
    VectorRecord PendingArcFirst;
    int64_t PendingArcPosition = -1;
    // The layer names of a loaded drawing by the ACI colour its entities are written in, where one
    // name stood for one colour: a record carries a colour and no layer, so only such names can be
    // given back. Emptied with the work file.
    std::map<int, std::string> ColourLayerNames;
    // The text style names of a loaded drawing by the font key of their texts (TextFontKey), with
    // the style's font file, where one style stood for one font: a text keeps its font, not its
    // style. Emptied with the work file.
    struct KeptTextStyle {
        std::string name, fontFile;
        bool face = false; // the style named a face of its own
    };
    std::map<std::string, KeptTextStyle> TextStyleNames;
};
extern VectorStoreState VectorStore;

// The mouse-tool state the end-point attachment of hand-drawn entities depends on. The shell sets
// it as the tools change; it lives here because the store below the shell reads it.
struct VectorToolContextState {
    int32_t VectorEditMode = 0;
    int32_t DrawMode = 0;         // the vector Draw mode
    int32_t ModifyToolActive = 0; // one of the Modify Vector tools or Join
    int32_t RectangleToolActive = 0;
    int32_t OrthoLineToolActive = 0;
    int32_t ProbeMode = 0; // Move by cursor and Measure
    int32_t ProbeSnapOption = 0;
    int32_t TextAsVectorsActive = 0; // the text edit dialog's "Text as Vectors" runs
    int32_t AreaEditToolActive = 0;  // vector area-edit tools keep their own undo copies
    int32_t ChangeColorToolActive = 0;
    int32_t SelectionCopyMode = 0; // -3 Duplicate
    PointD CircleFirstPick;        // the circle tool's first pick and last cursor point
    PointD CircleLastCursor;
    // Attachment bookkeeping: the entity being completed.
    VectorRecord AttachFirst;
    int64_t AttachFirstPosition = -1;
    VectorRecord AttachSecond;
    int64_t AttachSecondPosition = -1;
    int32_t AttachContinuations = 0;
};
extern VectorToolContextState VectorToolContext;

// The chosen draw colour as the store passes filter by it: -1 none, 999 the custom colour, else a
// palette index. The colour bar owns the choice and copies it here when it changes.
struct DrawColourFilterState {
    int32_t DrawColorIndex = -1;
    platform::gdi::ColorRef DrawColorCustom = 0;
};
extern DrawColourFilterState DrawColourFilter;

// View options the extents read.
struct VectorViewOptionsState {
    int32_t ShowBezierControls = 0;
};
extern VectorViewOptionsState VectorViewOptions;

// Puts every record of this folder back to its start values, closing the files they hold.
void ResetVectorStoreState();
