// tools/run_sample.sh, the README's main job, on the built program in a copy of the tree's layout:
// each command file writes names of its own, so the TIFF left is the one the drawing came from.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using morvanta::test::MorvantaProgram;
using morvanta::test::HaveTool;
using morvanta::test::ReadFileBytes;
using morvanta::test::RunTool;
using morvanta::test::SourceDir;
using morvanta::test::TempDir;

namespace {

} // namespace

TEST(RunSample, MainJobKeepsItsTiffBesideItsDrawing) {
    TempDir tree;
    // The script runs from the top of the tree it lies in and writes into its out/ folder.
    fs::create_directories(tree / "tools");
    fs::create_directories(tree / "samples");
    fs::copy_file(SourceDir() / "tools" / "run_sample.sh", tree / "tools/run_sample.sh");
    for (const char* name : {"convert_to_dxf.cmd", "sample.cmd", "drawing.tif"})
        fs::copy_file(SourceDir() / "samples" / name, tree / ("samples/" + std::string(name)));
    std::string said;
    ASSERT_EQ(RunTool({"env", "HOME=" + (tree / "home"), "XDG_CONFIG_HOME=" + (tree / "config"),
                       "XDG_CACHE_HOME=" + (tree / "cache"), "ASAN_OPTIONS=detect_leaks=1",
                       tree / "tools/run_sample.sh", MorvantaProgram()},
                      &said),
              0)
        << said;
    for (const char* name : {"drawing.tif", "drawing.dxf", "raster_road.bmp", "raster_road.tif"})
        EXPECT_GT(fs::file_size(tree / ("out/" + std::string(name))), 1000u) << name;
    // The main job's TIFF is the cleaned scan; the raster road's is the scan as loaded.
    EXPECT_NE(ReadFileBytes(tree / "out/drawing.tif"), ReadFileBytes(tree / "out/raster_road.tif"));
    if (HaveTool("tiffinfo")) {
        std::string info;
        ASSERT_EQ(RunTool({"tiffinfo", tree / "out/drawing.tif"}, &info), 0);
        EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    }
    // Only the named outputs and the private folders appear: no stray file in the start folder.
    for (const fs::directory_entry& e : fs::directory_iterator(tree.Path()))
        EXPECT_TRUE(e.path().filename() == "tools" || e.path().filename() == "samples" ||
                    e.path().filename() == "out" || e.path().filename() == "home" ||
                    e.path().filename() == "config" || e.path().filename() == "cache")
            << e.path();
}
