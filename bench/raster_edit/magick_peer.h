// What the raster-edit benchmarks share for running ImageMagick beside our own code: the resource
// policy that lets it hold an A0 sheet, and the wall-clock seconds since a start.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench_raster_edit {

// ImageMagick as Debian ships it refuses an A0 sheet ("cache resources exhausted"); the peer runs
// with a policy of its own in the bench folder that lets it hold the sheet.
inline void WriteMagickPolicy(const std::string& folder) {
    if (FILE* f = std::fopen((folder + "/policy.xml").c_str(), "w")) {
        std::fputs("<policymap>\n"
                   "  <policy domain=\"resource\" name=\"memory\" value=\"3GiB\"/>\n"
                   "  <policy domain=\"resource\" name=\"map\" value=\"6GiB\"/>\n"
                   "  <policy domain=\"resource\" name=\"area\" value=\"1GP\"/>\n"
                   "  <policy domain=\"resource\" name=\"disk\" value=\"8GiB\"/>\n"
                   "  <policy domain=\"resource\" name=\"width\" value=\"64KP\"/>\n"
                   "  <policy domain=\"resource\" name=\"height\" value=\"64KP\"/>\n"
                   "</policymap>\n",
                   f);
        std::fclose(f);
    }
    setenv("MAGICK_CONFIGURE_PATH", folder.c_str(), 1);
}

inline double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace bench_raster_edit
