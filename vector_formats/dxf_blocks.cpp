// The block plan of the DXF writers.
#include "vector_formats/dxf_blocks.h"

#include "vector_formats/dxf_common.h"

#include <unordered_map>

namespace {

// A name already given gets "_2", "_3", ... so that a group met twice still has two blocks.
std::string UniqueName(std::unordered_map<std::string, int>& used, std::string base) {
    int& uses = used[base];
    ++uses;
    if (uses == 1) return base;
    return base + "_" + std::to_string(uses);
}

} // namespace

// Runs in one pass whose state is lastGroup and openHatch, so the block a hatch line joins depends
// on the records before it. An arrow or solid record makes a block by itself; only hatch lines
// gather into a shared one.
DxfBlockPlan PlanDxfBlocks(bool withSolids) {
    DxfBlockPlan plan;
    std::unordered_map<std::string, int> used;
    int counts[3] = {0, 0, 0};
    RecordCursor cursor;
    VectorRecord r;
    int32_t lastGroup = 0;
    int openHatch = -1; // index of the hatch block still taking records
    while (cursor.Next(r)) {
        const int64_t index = cursor.Index() - 1;
        const bool arrow = r.type >= kVectorArrowLine1 && r.type <= kVectorArrowLine3;
        const bool hatch = r.type == kVectorHatchLine;
        const bool solid =
            withSolids && (r.type == kVectorCircleSolid || (r.type == kVectorPolygonSolid && r.part == 1));
        // Other record types leave openHatch alone, so a hatch block goes on across them. The
        // further records of a polygon solid fail the part test and pass here too.
        if (!arrow && !hatch && !solid) continue;
        if (solid) {
            openHatch = -1;
            lastGroup = r.groupId;
            DxfPlannedBlock block{DxfBlockKind::Solid,
                                  r.groupId,
                                  r.type,
                                  UniqueName(used, "*SOLID" + std::to_string(r.groupId)),
                                  {index}};
            ++counts[2];
            plan.blocks.push_back(std::move(block));
            continue;
        }
        const int kind = arrow ? 0 : 1;
        // The capacity counts blocks, not records: with 15999 hatch blocks the next new group goes
        // direct, while further lines of the block still open are taken.
        if (r.groupId == 0 ||
            (counts[kind] >= kDxfBlockListCapacity && !(hatch && openHatch >= 0 && r.groupId == lastGroup))) {
            plan.directRecords.insert(index);
            continue;
        }
        // Only the open block takes more lines: hatch groups 5, 5, 7, 5 give *HATCH5 with two
        // records, *HATCH7 and *HATCH5_2.
        if (hatch && openHatch >= 0 && r.groupId == lastGroup) {
            plan.blocks[static_cast<size_t>(openHatch)].records.push_back(index);
            continue;
        }
        openHatch = -1;
        lastGroup = r.groupId;
        ++counts[kind];
        if (arrow) {
            plan.blocks.push_back(
                {DxfBlockKind::Arrow,
                 r.groupId,
                 r.type,
                 UniqueName(used, "*ARROW" + std::to_string(r.groupId) + "_" + std::to_string(r.type)),
                 {index}});
        } else {
            plan.blocks.push_back({DxfBlockKind::Hatch,
                                   r.groupId,
                                   r.type,
                                   UniqueName(used, "*HATCH" + std::to_string(r.groupId)),
                                   {index}});
            // Kept as an index because a later push_back may move the blocks in memory.
            openHatch = static_cast<int>(plan.blocks.size() - 1);
        }
    }
    return plan;
}
