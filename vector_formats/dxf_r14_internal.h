// The state of one R14 writer call, shared by its frame (template, header, tables) and its blocks
// and entities.
#pragma once

#include "vector_formats/dxf_bezier.h"
#include "vector_formats/dxf_blocks.h"
#include "vector_formats/export_scale.h"

#include <string>

class DxfOutput;

struct R14WriterContext {
    DxfOutput* out = nullptr;
    ExportTransform tf;
    double largestWidth = 0.0;
    bool typeLayers = false;   // vectors on type layers (both type-layer flags set)
    bool txf = false;          // a template file: only POLYGON-TEMPLATE outlines
    bool attachRaster = false; // the raster is attached as an IMAGE
    DxfBlockPlan plan;
    // Handles of the attached raster's objects: the IMAGE entity, its definition and its reactor,
    // the variables and the image dictionary.
    std::string imageHandle, imageDefHandle, reactorHandle, variablesHandle, dictionaryHandle;
};

// What replaces "<INSERT BLOCKS>": the block definitions, the start of ENTITIES, the IMAGE, the
// inserts, every entity and the texts. 0, or -1 after a message (text store, memory).
[[nodiscard]] int WriteR14BlocksAndEntities(R14WriterContext& ctx);
