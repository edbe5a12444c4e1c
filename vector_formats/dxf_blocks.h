// Which records of the drawing go into the arrow, hatch and solid blocks of a DXF file, and under
// which names. Both dialects and every pass (block records, block definitions, inserts) take the
// blocks from one plan, so the names always agree and no two blocks share one.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

enum class DxfBlockKind { Arrow, Hatch, Solid };

struct DxfPlannedBlock {
    DxfBlockKind kind = DxfBlockKind::Arrow;
    int32_t groupId = 0;
    int type = 0;
    std::string name;
    std::vector<int64_t> records; // work-file indexes of the block's records, in file order
};

struct DxfBlockPlan {
    std::vector<DxfPlannedBlock> blocks; // in the order the blocks are met
    // Arrow and hatch records that belong to no block (group id 0, or the kind's list is full):
    // the entity pass writes them as plain entities.
    std::unordered_set<int64_t> directRecords;
};

// The most blocks of one kind a drawing's lists hold.
inline constexpr int kDxfBlockListCapacity = 15999;

// Walks the work file once. withSolids adds a block per CIRCLE-SOLID and POLYGON-SOLID (pre-R14);
// a solid record also closes an open hatch block then.
[[nodiscard]] DxfBlockPlan PlanDxfBlocks(bool withSolids);
