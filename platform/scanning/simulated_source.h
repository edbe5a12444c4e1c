// A source manager of our own that scans made-up pages, for the tests of the scanning commands:
// each page is a known pattern at the resolution asked, and a page can be told to fail, stop
// short or announce impossible sizes so that the receivers' guards can be seen working.
#pragma once

#include "platform/scanning/source_manager.h"

#include <array>

namespace platform::scanning {

struct SimulatedSourceSpec {
    SourceIdentity identity{"sim:0", "Morvanta", "Simulated", "Simulated Source"};
    SourceCapabilities capabilities{
        {PixelType::BlackWhite, PixelType::Grey, PixelType::Rgb}, {}, 25, 600, true};
    double widthInches = 1.0;
    double lengthInches = 0.5;
    // Pages the feeder holds; the flatbed gives a page every time.
    int feederPages = 3;
    // Row after which the next read fails (-1: never) and whether the failure is a cancel.
    std::int64_t stopAfterRows = -1;
    bool stopIsCancel = false;
    // When not 0, the announced size instead of the one the page has.
    std::int64_t announcedWidth = 0;
    std::int64_t announcedLength = 0;
};

// The colour the simulated page has at pixel (x, y), top row 0, as red, green, blue.
std::array<std::uint8_t, 3> SimulatedColour(std::int64_t x, std::int64_t y);
// Its grey value and whether it is black in a 1-bit page.
std::uint8_t SimulatedGrey(std::int64_t x, std::int64_t y);
bool SimulatedBlack(std::int64_t x, std::int64_t y);

std::unique_ptr<SourceManager> MakeSimulatedSourceManager(std::vector<SimulatedSourceSpec> sources);

} // namespace platform::scanning
