// The global records of standard thinning: the rows a pass changed and the bands the next one visits.
#pragma once

#include <cstdint>
#include <vector>

struct RowBand {
    int first = 0; // inclusive raster rows
    int last = 0;
};

struct ThinningState {
    // One flag per raster row, sized to the image on each call so that every row of an image up to
    // 65535 rows tall has its own flag.
    std::vector<uint8_t> RowChangedFlags;
    std::vector<RowBand> RowBandList;
    int RowBandCount = 0;
    int LastPassChangeCount = 0;
};
extern ThinningState Thinning;

// Puts every record of this folder back to its start values, closing the files they hold.
void ResetThinningState();
