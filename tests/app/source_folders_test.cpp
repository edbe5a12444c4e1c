// A batch or a repeat over a folder only reads it: every source file keeps its bytes, no file is
// added beside them, and each output lands in the target folder named after its source. Checked
// through the built program over folders of scans and drawings that other programs made.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using morvanta::test::HaveTool;
using morvanta::test::MorvantaProgram;
using morvanta::test::ReadFileBytes;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileText;

namespace {

using Snapshot = std::map<std::string, std::vector<unsigned char>>;

Snapshot TakeSnapshot(const fs::path& folder) {
    Snapshot s;
    for (const auto& e : fs::directory_iterator(folder))
        s[e.path().filename().string()] = ReadFileBytes(e.path());
    return s;
}

// One raster of the folder: its file name and the ImageMagick options that make it from the picture.
struct RasterKind {
    const char* extension;
    std::vector<std::string> options;
    const char* prefix; // ImageMagick's format prefix where the extension alone picks another variant
};
const RasterKind RasterKinds[] = {
    {".png", {"-monochrome"}, ""},
    {".tif", {"-monochrome", "-compress", "Group4"}, ""},
    {".jpg", {"-colorspace", "Gray", "-quality", "80"}, ""},
    {".bmp", {"-monochrome"}, "BMP3:"},
    {".gif", {"-monochrome"}, ""},
};
// Stems with the dots and blanks real folders hold: a version part must not be taken for a type.
const char* const Stems[] = {"plan", "plan.v1", "sheet 2", "detail.rev.b", "x"};

// A drawing of our own in DXF with its header extents, and one in HPGL.
std::string LineDxf(int size) {
    const std::string s = std::to_string(size);
    return "  0\nSECTION\n  2\nHEADER\n  9\n$EXTMIN\n 10\n0.0\n 20\n0.0\n  9\n$EXTMAX\n 10\n" + s + "\n 20\n" + s +
           "\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n 10\n0.0\n 20\n0.0\n 11\n" + s +
           "\n 21\n" + s + "\n  0\nCIRCLE\n  8\n0\n 10\n" + std::to_string(size / 2) + "\n 20\n" +
           std::to_string(size / 3) + "\n 40\n" + std::to_string(size / 5) + "\n  0\nENDSEC\n  0\nEOF\n";
}
std::string BoxHpgl(int size) {
    const std::string s = std::to_string(size * 40);
    return "IN;SP1;PU0,0;PD" + s + ",0," + s + "," + s + ",0," + s + ",0,0;PU;SP0;\n";
}

class SourceFoldersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        source_ = dir_ / "scans";
        target_ = dir_ / "out";
        fs::create_directories(source_);
        fs::create_directories(target_);
    }

    // A folder from a seed: three rasters of different kinds and sizes, two drawings, each with a
    // stem of its own (the outputs are named after the stems).
    void MakeFolder(unsigned seed) {
        uint32_t state = seed * 2654435761u + 1;
        auto next = [&](uint32_t n) {
            state = state * 1103515245u + 12345u;
            return (state >> 16) % n;
        };
        const int w = 160 + int(next(120)), h = 110 + int(next(80));
        const std::string picture = dir_ / "picture.png";
        const std::string draw = "line 8,8 " + std::to_string(w - 8) + "," + std::to_string(h - 8);
        ASSERT_EQ(RunTool({"convert", "-size", std::to_string(w) + "x" + std::to_string(h), "xc:white", "-fill",
                           "none", "-stroke", "black", "-strokewidth", "3", "-draw", draw, "-draw",
                           "rectangle 16,16 " + std::to_string(w - 30) + "," + std::to_string(h - 20), picture}),
                  0);
        const size_t firstKind = next(std::size(RasterKinds)), firstStem = next(std::size(Stems));
        for (size_t i = 0; i < 3; ++i) {
            const RasterKind& kind = RasterKinds[(firstKind + i * 2) % std::size(RasterKinds)];
            const std::string name = Stems[(firstStem + i) % std::size(Stems)] + std::string(kind.extension);
            std::vector<std::string> argv = {"convert", picture};
            argv.insert(argv.end(), kind.options.begin(), kind.options.end());
            argv.push_back(kind.prefix + (source_ / name).string());
            ASSERT_EQ(RunTool(argv), 0) << name;
            rasters_.push_back(name);
        }
        const std::string dxf = Stems[(firstStem + 3) % std::size(Stems)] + std::string(".dxf");
        const std::string hpgl = Stems[(firstStem + 4) % std::size(Stems)] + std::string(".hpgl");
        WriteFileText(source_ / dxf, LineDxf(w));
        WriteFileText(source_ / hpgl, BoxHpgl(h));
        drawings_ = {dxf, hpgl};
    }

    int Run(const std::string& script) {
        const std::string file = dir_ / "run.cmd";
        WriteFileText(file, script);
        return RunTool({"env", "XDG_CONFIG_HOME=" + (dir_ / "config"), "XDG_CACHE_HOME=" + (dir_ / "cache"),
                        MorvantaProgram(), "--headless", "--program-dir", dir_ / "program", "--work-dir",
                        dir_ / "work", file});
    }

    static std::string Stem(const std::string& name) { return fs::path(name).stem().string(); }

    void ExpectInTarget(const std::string& name) {
        EXPECT_TRUE(fs::exists(target_ / name)) << name << " is missing from the target folder";
        EXPECT_FALSE(fs::exists(source_ / name) && !sourceBefore_.count(name)) << name << " was written beside the sources";
    }

    TempDir dir_;
    fs::path source_, target_;
    std::vector<std::string> rasters_, drawings_;
    Snapshot sourceBefore_;
};

TEST_F(SourceFoldersTest, BatchesAndRepeatsLeaveTheSourceFolderAsItWas) {
    if (!HaveTool("convert") || !HaveTool("identify")) GTEST_SKIP() << "ImageMagick is not installed";
    const std::string src = source_.string(), tgt = target_.string();
    struct Scenario {
        const char* what;
        std::string script;
        bool rasters; // the outputs come from the rasters, else from the drawings
    };
    // The attached raster is on in the batch, as the Batch dialog sets it: the drawing links its
    // scan, which must not be written back over the source.
    const Scenario scenarios[] = {
        {"BATCHBYDIRECTORY, raster attached",
         "BATCHSETTINGS\n" + src + "\n" + tgt +
             "\n0\n0\n0\n0\n0\n0\n0\n0\n0\n1\n0\n0\n"
             "DXFDWGEXPORTSETTINGS\n2\n0\n1\n0\n0\n16\n0\n0\n0\n1\n7\n0\nBATCHBYDIRECTORY\nEXIT\n",
         true},
        {"REPEATFORRASTERSINDIRECTORY",
         "DXFDWGEXPORTSETTINGS\n2\n0\n1\n0\n0\n16\n0\n0\n0\n1\n7\n0\n"
         "REPEATFORRASTERSINDIRECTORY\n" +
             src + "\n" + tgt + "\nRUNALL\nSAVEVECTOR\nSAVERASTER\nSAVERASTERPCX\nREPEATEND\nEXIT\n",
         true},
        {"REPEATFORVECTORSINDIRECTORY",
         "REPEATFORVECTORSINDIRECTORY\n" + src + "\n" + tgt + "\nSAVEVECTORHPGL\nSAVEVECTOR\nREPEATEND\nEXIT\n",
         false},
    };
    for (unsigned seed = 1; seed <= 3; ++seed) {
        for (const Scenario& scenario : scenarios) {
            SCOPED_TRACE(std::string(scenario.what) + ", folder " + std::to_string(seed));
            fs::remove_all(source_);
            fs::remove_all(target_);
            fs::create_directories(source_);
            fs::create_directories(target_);
            rasters_.clear();
            MakeFolder(seed);
            if (HasFatalFailure()) return;
            sourceBefore_ = TakeSnapshot(source_);
            (void)Run(scenario.script);
            const Snapshot after = TakeSnapshot(source_);
            for (const auto& [name, bytes] : sourceBefore_) {
                const auto kept = after.find(name);
                ASSERT_NE(kept, after.end()) << name << " was removed";
                EXPECT_TRUE(kept->second == bytes) << name << " was rewritten (" << bytes.size() << " -> "
                                                   << kept->second.size() << " bytes)";
            }
            for (const auto& entry : after)
                EXPECT_TRUE(sourceBefore_.count(entry.first)) << entry.first << " was written into the source folder";
            if (scenario.rasters) {
                for (const std::string& raster : rasters_) ExpectInTarget(Stem(raster) + ".dxf");
                // The drawing links a raster that is there, and that is not the source rewritten.
                if (scenario.script.find("BATCHBYDIRECTORY") != std::string::npos)
                    for (const std::string& raster : rasters_) {
                        const std::string dxf = morvanta::test::ReadFileText(target_ / (Stem(raster) + ".dxf"));
                        EXPECT_NE(dxf.find((target_ / raster).string()), std::string::npos)
                            << Stem(raster) << ".dxf does not link " << raster << " beside it";
                        ExpectInTarget(raster);
                    }
                if (scenario.script.find("SAVERASTERPCX") != std::string::npos)
                    for (const std::string& raster : rasters_) ExpectInTarget(Stem(raster) + ".pcx");
            } else {
                for (const std::string& drawing : drawings_) {
                    ExpectInTarget(Stem(drawing) + ".hpgl");
                    ExpectInTarget(Stem(drawing) + ".dxf");
                }
            }
        }
    }
}

} // namespace
