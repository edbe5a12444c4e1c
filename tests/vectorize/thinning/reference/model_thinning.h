// The thinning rules written out pixel by pixel, which the word pass must match pixel for pixel,
// in its change count and in the rows it flags as changed.
#pragma once

#include "vectorize/thinning/standard_thinning.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

// Bands in order, each sub-pass deciding on the values at its start, rows a + 2 .. b - 2 of a band
// eligible, columns outside the region paper; the interior removal band by band, each band seeing
// what the one before removed.
struct ModelThinning {
    int width, height, left, top, right, bottom;
    std::vector<uint8_t> ink;   // row-major, whole image
    std::vector<uint8_t> flags; // per image row, changed in the last pass
    // Per pixel: ink the interior removal kept, which flag 1 clears in the work copy.
    std::vector<uint8_t> workCleared;
    uint8_t& At(int x, int y) { return ink[size_t(y) * size_t(width) + size_t(x)]; }
    int Get(const std::vector<uint8_t>& g, int x, int y) const {
        if (x < left || x > right) return 0;
        return g[size_t(y) * size_t(width) + size_t(x)];
    }
    std::vector<std::pair<int, int>> Bands(int pass) {
        std::vector<std::pair<int, int>> bands;
        if (pass == 1) {
            std::fill(flags.begin(), flags.end(), 0);
            bands.push_back({top, bottom});
            return bands;
        }
        std::vector<uint8_t> f = flags;
        for (int y = top + 1; y < bottom; ++y)
            if (!flags[y] && flags[y - 1] && flags[y + 1]) f[y] = 1;
        if (bottom > top && flags[top + 1]) f[top] = 1;
        for (int y = top; y <= bottom;) {
            if (!f[y]) {
                ++y;
                continue;
            }
            int e = y;
            while (e + 1 <= bottom && f[e + 1])
                ++e;
            bands.push_back({std::max(top, y - 2), std::min(bottom, e + 2)});
            y = e + 1;
        }
        std::fill(flags.begin(), flags.end(), 0);
        return bands;
    }
    void ThinBand(int a, int b, int* changes) {
        const uint8_t* table = ThinDeleteTable();
        for (int s = 0; s < 4; ++s) {
            const std::vector<uint8_t> start = ink;
            for (int y = a + 2; y <= b - 2; ++y) {
                bool changed = false;
                for (int x = left; x <= right; ++x) {
                    int code = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            code = (code << 1) | Get(start, x + dx, y + dy);
                    if ((code & ThinSubPassMasks[s]) == 0 && table[code]) {
                        At(x, y) = 0;
                        changed = true;
                        ++*changes;
                    }
                }
                if (changed) flags[y] = 1;
            }
        }
    }
    void RemoveInterior(const std::vector<std::pair<int, int>>& bands, int flag) {
        for (auto [a, b] : bands) {
            const std::vector<uint8_t> start = ink; // earlier bands' removals are seen
            for (int y = a + 1; y <= b - 1; ++y)
                for (int x = left + 1; x <= right - 1; ++x) {
                    if (!Get(start, x, y)) continue;
                    if (Get(start, x - 1, y) && Get(start, x + 1, y) && Get(start, x, y - 1) &&
                        Get(start, x, y + 1))
                        At(x, y) = 0;
                    else if (flag == 1)
                        workCleared[size_t(y) * size_t(width) + size_t(x)] = 1;
                }
        }
    }
    // ThinRasterStandard's modes: 1 passes passes; 2 passes + 1, the interior removed after pass
    // `passes`; 3 the interior removed, then one pass over every row; 4 the interior removal alone.
    int Run(int passes, int mode, int flag = 0) {
        const int total = mode == 2 ? passes + 1 : (mode == 3 || mode == 4) ? 2 : passes;
        int changes = 1;
        flags.assign(size_t(height), 0);
        workCleared.assign(ink.size(), 0);
        for (int pass = 1; pass <= total; ++pass) {
            const auto bands = Bands(pass);
            if (!(mode == 4 || (mode == 3 && pass == 1))) {
                changes = 0;
                for (auto [a, b] : bands)
                    ThinBand(a, b, &changes);
            }
            if (changes > 0 && mode >= 2 && pass == total - 1) RemoveInterior(bands, flag);
            if (mode == 3) {
                std::fill(flags.begin() + top, flags.begin() + bottom + 1, uint8_t(1));
                changes += 1;
            }
            if (changes <= 0) break;
        }
        return changes;
    }
};
