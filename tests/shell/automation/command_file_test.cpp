// Running command files: each keyword's arguments and the handler or setting it reaches, the end
// of a run, failures and the exit status.
#include "automation_fixture.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/settings/settings_file.h"
#include "platform/headless/scripted_user.h"
#include "platform/system/standard_error.h"
#include "shell/app/command_families.h"
#include "shell/app/command_ids.h"
#include "shell/commands/run_commands.h"
#include "vectorize/driver/state.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace {

struct KeywordCase {
    const char* text;            // the command file
    std::vector<int> sent;       // the commands it must send, in order
    int result;                  // RunCommandFile's result
    std::function<bool()> check; // the settings it must leave; null for none
};

class KeywordTable : public AutomationTest {};

TEST_F(KeywordTable, EachKeywordReachesItsHandlerOrSetting) {
    const KeywordCase cases[] = {
        {"REMARK anything\n* star\n; semi\n", {}, 0, nullptr},
        {"hidewindow\n", {}, 0, [] { return ScriptFlags.ScriptWindowShown == 0; }},
        {"MAXIMIZEWINDOW\n", {}, 0, [] { return ScriptFlags.ScriptWindowShown == 1; }},
        {"MAXIMIZEWINDOW\nMINIMIZEWINDOW\n", {}, 0, [] { return ScriptFlags.ScriptWindowShown == 0; }},
        {"DXFVERSION\n1\n",
         {},
         0,
         [] { return FileDialogs.ExportFormatIndex == 1 && VectorFile.VectorSaveType == 1; }},
        {"DXFVERSION\n3\n", {}, 0, [] { return FileDialogs.ExportFormatIndex == 2; }},
        {"DWGVERSION\n9\n",
         {},
         0,
         [] { return FileDialogs.ExportFileKind == 2 && FileDialogs.ExportFormatIndex == 4; }},
        {"DWGVERSION\n6\n", {}, 0, [] { return FileDialogs.ExportFormatIndex == 6; }},
        {"SVGATTACHRASTER\n1\n", {}, 0,
         [] { return FileCommands.SvgAttachRaster == 1 && SvgExportSettings.SvgAttachRaster == 1; }},
        {"SVGINCLUDEVECTORLINEWIDTHS\n1\n", {}, 0,
         [] { return FileCommands.SvgIncludeLineWidths == 1 && SvgExportSettings.SvgIncludeLineWidths == 1; }},
        {"HPGLMIRRORVERT\n0\n", {}, 0, [] { return FileCommands.HpglMirrorVertical == 0; }},
        {"HPGLMIRRORHORIZ\n1\n", {}, 0, [] { return FileCommands.HpglMirrorHorizontal == 1; }},
        {"TYPESETTINGS\n20 3.5 9 4 5 8 0 1 1 0 7.5 1 1 1 1 1 1 6.5 0 1 0 0 0 1 1 1 0 1 5.5 7 8 65 46 47 "
         "13.5\n",
         {},
         0,
         [] {
             const auto& s = VectorizationSettings;
             return s.LineWidth == 20 && s.DeviationFactor == 3.5 && s.OrthogonalTolerance == 7.5 &&
                    s.AngleTolerance == 6.5 && s.Hatch60 == 1 && s.NodeAdjustDeviation == 0 &&
                    s.CornerAngleTolerance == 5.5 && s.ArcMinRadius == 7 && s.MaxGapLength == 47 &&
                    s.HatchAngleTolerance == 13.5;
         }},
        {"OCRSETTINGS\n40 5 12 6 1 0 -1 0 1 1 0.8\n",
         {},
         0,
         [] {
             const auto& d = ApplicationDefaults;
             return d.OcrMaxCharSize == 40 && d.OcrWorkingMaxCharSize2 == 40 && d.OcrMinCharSize == 5 &&
                    d.OcrRotation == -1 && d.OcrDisplayMode == 0 && d.OcrSplitRatio == 0.8;
         }},
        {"OCRSPLITSTRINGSONSPACE\n1\n",
         {},
         0,
         [] { return ApplicationDefaults.OcrSplitStringsOnSpace == 1; }},
        // A net file that is not there fails the line and leaves the nets in use.
        {"LOADNEURALNET\nnets/mine.net\n",
         {},
         CommandFileFailed,
         [] {
             return ApplicationDefaults.UserNetFile == "User.net" &&
                    ApplicationDefaults.OcrUserSetOn == 0 && ApplicationDefaults.OcrStandardSetOn == 1;
         }},
        {"BATCHSETTINGSEXTENDED\nin\\scans  \nout\n1 200 1 9 1 8 1 1 3 1 0 1 0 1\n",
         {},
         0,
         [] {
             const auto& b = BatchOptions;
             return ApplicationDefaults.BatchSourceDirectory == "in/scans" &&
                    ApplicationDefaults.BatchDestinationDirectory == "out" && b.ThresholdOn == 1 &&
                    b.ThresholdLimit == 200 && b.SpeckleSize == 9 && b.HoleSize == 8 &&
                    b.ThickenProximity == 3 && b.SmoothOn == 1 && b.PdfLoadRaster == 1 &&
                    b.PdfVectorizeRaster == 1;
         }},
        {"BATCHSETTINGS\nin\nout\n1 9 1 8 1 1 3 1 0 1 0 1\n",
         {},
         0,
         [] {
             return BatchOptions.ThresholdOn == 0 && BatchOptions.SpeckleSize == 9 &&
                    BatchOptions.SmoothOn == 1;
         }},
        {"PDFIMPORTSETTINGS\n5 5000 1 1 1 1 0\n",
         {},
         0,
         [] {
             const auto& d = ApplicationDefaults;
             return d.PdfColorRasterAs == 1 && d.PdfRasterMaxDpi == 2400 && d.PdfPointScale == 2400 / 72.0 &&
                    d.PdfMakeArcs + d.PdfMakeBeziers == 1;
         }},
        {"PDFEXPORTSETTINGS\n1\n", {}, 0, [] { return PdfExportSettings.SaveTypeColors == 1; }},
        {"DXFEXPORTSETTINGS\n1 1 1 0 0 2 1 1 1 1 300 0\n",
         {},
         0,
         [] {
             const auto& d = DxfExportSettings;
             return d.BezierToSplines == 0 && d.BezierSegments == 4 && d.CadColorIndex == 255 &&
                    d.VectorTrueColor == 0 && d.AttachRasterImage == 0 && d.DefaultFont == 1;
         }},
        {"DXFDWGEXPORTSETTINGS\n2 0 1 0 0 500 1 1 1 1 7 0\n",
         {},
         0,
         [] {
             const auto& d = DxfExportSettings;
             return FileDialogs.ExportFormatIndex == 2 && d.BezierToSplines == 1 && d.BezierSegments == 200 &&
                    d.DefaultFont == 0 && d.CadColorIndex == 7;
         }},
        {"KESTREL\n1\nKESTRELMAXCHARS\n12\nKESTRELDOGLEGANGLE\n22.5\nKESTRELDOGLEGRECTANGLE\n30\n",
         {},
         0,
         [] {
             const auto& k = KestrelSettings;
             return k.Enabled == 1 && k.MaxChars == 12 && k.DogLegAngle == 22.5 &&
                    k.DogLegRectangleAngle == 30;
         }},
        {"KESTRELNOSUCHVARIANT\nEXIT\n", {}, 0, [] { return ScriptFlags.ScriptExitRequested == 1; }},
        {"PICTUREPHOTO\n3 1 0 2 4\n",
         {},
         0,
         [] { return ScriptSettings.PictureDefinition == 3 && ScriptSettings.PictureVectorsType == 4; }},
        {"RUNALL\n", {}, 0, [] { return Shell.VectorOpen == 0; }}, // no raster: nothing to run
        {"RUNOCRVECTOR\n", {OcrRunVectorCommand}, 0, nullptr},
        {"COMMANDBEEP\n", {}, 0, nullptr},
        {"EXIT\nHELLO\n", {}, 0, [] { return ScriptFlags.ScriptExitRequested == 1; }},
        {"PROMPTKEYBOARD\n5\nPROMPTKEYBOARD\n0\n",
         {},
         0,
         [] { return Timers.PromptKeyboardTimer.RunningId == 0 && Timers.PromptKeyboardMinutes == 0; }},
        {"PROMPTKEYBOARD\n5\n",
         {},
         0,
         [] { return Timers.PromptKeyboardTimer.RunningId == 0; }}, // the end stops it
        // Keywords that need a document end the run when there is none.
        {"NEGATE\nEXIT\n", {}, 1, [] { return ScriptFlags.ScriptExitRequested == 0; }},
        {"SAVERASTERBMP\n", {}, 1, nullptr},
        {"SAVEASRASTER\nx.bmp\n", {}, 1, nullptr},
        {"MAKEPOLYLINES\n", {}, 1, nullptr},
        {"REPEATEND\n", {}, 1, nullptr},
        {"LOADTEMPLATE\nplan.txf\n", {}, 1, nullptr},
        // A SAVEVECTOR without vectors is passed over and the run goes on.
        {"SAVEVECTORDXF\nEXIT\n", {}, 1, [] { return ScriptFlags.ScriptExitRequested == 1; }},
    };
    for (const KeywordCase& c : cases) {
        ResetCaseRecords();
        sent_.clear();
        for (int id : std::initializer_list<int>{OcrRunVectorCommand, OcrRunCommand, RunVectorizationCommand,
                                                 RunAllCommand, NegateCommand, SaveVectorCommand,
                                                 SaveRasterAsCommand, MakePolylinesCommand})
            Record(id);
        EXPECT_EQ(Run(c.text), c.result) << c.text;
        EXPECT_EQ(sent_, c.sent) << c.text;
        if (c.check) {
            EXPECT_TRUE(c.check()) << c.text;
        }
        EXPECT_EQ(Shell.CommandFileRunning, 1) << "CommandLineCommand clears it after the run";
    }
}

// The raster and vector operations with a raster and a drawing open: the menu command each sends,
// or, for a filter not in the build yet, a failed keyword after its arguments were read.
TEST_F(KeywordTable, KestrelSettingsStartAtTheirDefaultsAndTakeWords) {
    const KestrelSettingsRecord& k = KestrelSettings;
    EXPECT_EQ(k.Enabled, 0);
    EXPECT_EQ(k.HeightAdjustShape, 2.0);
    EXPECT_EQ(k.HeightAdjustSpace, 0.65);
    EXPECT_EQ(k.MaxChars, 12);
    EXPECT_EQ(k.GapJump, 3);
    EXPECT_EQ(k.DogLegAngle, 90.0);
    EXPECT_EQ(k.DogLegRectangleAngle, 120.0);
    EXPECT_EQ(k.SlantAngle, 110.0);
    // Whole-line keywords keep their longer relatives apart; a word that is no number gives 0.0.
    EXPECT_EQ(Run("KESTRELDOGLEG\n1\nKESTRELDOGLEGRECTANGLES\n1\nKESTRELDOGLEGANGLE\nsteep\n"
                  "KESTRELSLANTANGLE\n95.5\nKESTRELHALFSLANTRECTANGLES\n1\nKESTRELWHATEVER\nEXIT\n"),
              0);
    EXPECT_EQ(k.DogLeg, 1);
    EXPECT_EQ(k.DogLegRectangles, 1);
    EXPECT_EQ(k.HalfDogLegRectangles, 0);
    EXPECT_EQ(k.DogLegAngle, 0.0);
    EXPECT_EQ(k.SlantAngle, 95.5);
    EXPECT_EQ(k.HalfSlantRectangles, 1);
    EXPECT_EQ(k.SlantRectangles, 0);
    EXPECT_EQ(k.DogLegRectangleAngle, 120.0);
}

TEST_F(KeywordTable, OperationsReachTheirMenuCommands) {
    struct OperationCase {
        const char* text;
        std::vector<int> sent;
        int result;
    };
    const OperationCase cases[] = {
        {"NEGATE\n", {NegateCommand}, 0},
        {"MIRRORVERT\n", {472}, 0},
        {"MIRRORHORIZ\n", {473}, 0},
        {"AUTODESKEW\n", {AutoDeskewCommand}, 0},
        {"REDUCECOLORSAUTO256\nREDUCECOLORSAUTO2\n", {322, 329}, 0},
        {"REDUCECOLORDEPTH8BIT\nREDUCECOLORDEPTH4BIT\nREDUCECOLORDEPTH1BIT\n", {336, 337, 338}, 0},
        {"MAKEPOLYLINES\nUNMAKEPOLYLINES\n", {MakePolylinesCommand, UnMakePolylinesCommand}, 0},
        {"CHANGEVECTORCOLORSTORASTERCOLORS\n", {553}, 0},
        {"LOADPALETTE\nmy colours.pal\n", {LoadPaletteCommand}, 0},
        {"ROTATE\n0\nROTATERASTER\n0\nROTATEVECTOR\n0\n", {}, 0}, // an angle of 0 does nothing
        {"ROTATE\n90\nROTATERASTER\n-3.5\n", {}, 0}, // the raster turns; no menu command is sent
        {"ROTATEVECTOR\n90\nEXIT\n", {}, 0}, // the drawing turns; no menu command is sent
        {"THINSTANDARD\n2\nTHINSTANDARD\n0\nTHINORTHO\n2\nOUTLINE\n1\nOUTLINE\n3\n", {}, 0},
        {"REMOVESPECKLES\n4\nREMOVEHOLES\n4\n", {452, 182}, 0},
        {"REMOVESPECKLES\n0\nREMOVEHOLES\n64\n", {}, 0}, // sizes outside 1..63 do nothing
        {"THICKENPIXELS\n3\nTHICKENPIXELS\n9\n", {}, 0}, // a proximity outside 2..8 does nothing
        {"THICKENLINES\nSMOOTH\n", {}, 0},
        {"DETECTEDGES\n", {}, 0},
        {"THRESHOLDSIMPLE\n128\nFORCETOWHITE\n10\n", {}, 0}, // the 1-bit raster: stored, nothing near white
        {"THRESHOLDADAPTIVE\n20\n17\n", {}, 0}, // the 1-bit raster is left as it is
        // The raster is resized by each method in turn; no menu command is sent.
        {"SCALENEAREST\n2 2\nSCALETILE\n2 2\n", {}, 0},
        // The kernel methods need 24 bits: on the 1-bit raster they are refused, as the menu
        // refuses them, rather than leaving a blank page reported as done.
        {"SCALEBICUBIC\n0.5 0.5\n", {}, 1},
        {"SCALEBILINEAR\n2 2\n", {}, 1},
        {"SCALEBSPLINE\n0.5 0.5\n", {}, 1},
        {"SCALE\n1.5\n1.5\nSCALEVECTOR\n2 2\nEXIT\n", {}, 0}, // raster and drawing scaled
        {"SCALESETTINGS\n0.5 0.5 300 6\n", {}, 0},
        {"RASTERIZE8BIT\nEXIT\n", {}, 1},
        {"COLORLAYERSON\nCOLORSEPARATIONOFF\n", {}, 0},
        {"PICTUREPHOTO\n3 1 0 2 4\n", {}, 0}, // the 1-bit raster is widened and vectorized
        {"SAVEPDFPAGE\n", {}, 0}, // writes plan.pdf: the raster with the drawing over it
    };
    for (const OperationCase& c : cases) {
        ResetCaseRecords();
        sent_.clear();
        for (int id : std::initializer_list<int>{NegateCommand, 472, 473, AutoDeskewCommand, 322, 329, 336,
                                                 337, 338, MakePolylinesCommand, UnMakePolylinesCommand, 553,
                                                 LoadPaletteCommand, 452, 182})
            Record(id);
        OpenPatternRaster(16, 8, 1, work_ / "plan.tif");
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Shell.VectorOpen = 1;
        EXPECT_EQ(Run(c.text), c.result) << c.text;
        EXPECT_EQ(sent_, c.sent) << c.text;
    }
    EXPECT_EQ(FileDialogs.PaletteFile.Path, "");
}

TEST_F(KeywordTable, DocumentKeywordsOpenAndCloseThroughTheDocuments) {
    RegisterFileRasterCommands();
    RegisterFileVectorCommands();
    const std::string raster = work_ / "plan.bmp";
    WriteRasterFile(raster, 40, 20, 1);
    // Loaded with a Windows separator and a trailing blank; written under another name.
    std::string windowsName = raster;
    for (char& ch : windowsName)
        if (ch == '/') ch = '\\';
    EXPECT_EQ(Run("LOADRASTER\n" + windowsName + " \nSAVEASRASTER\n" + work_ / "copy.tif" + "\n"), 0);
    EXPECT_EQ(Shell.RasterOpen, 1);
    EXPECT_TRUE(std::filesystem::exists(work_ / "copy.tif"));
    EXPECT_EQ(Run("CLOSERASTER\n"), 0);
    EXPECT_EQ(Shell.RasterOpen, 0);
    EXPECT_EQ(ScriptRunState.ClosedRasterName, work_ / "copy.tif");
    // A file the type lookup refuses ends the run; one that fails to load fails and the run goes on.
    EXPECT_EQ(Run("LOADRASTER\n" + work_ / "plan.xyz" + "\nEXIT\n"), CommandFileFailed);
    EXPECT_EQ(ScriptFlags.ScriptExitRequested, 0);
    morvanta::test::WriteFileText(work_ / "bad.bmp", "not a bitmap");
    EXPECT_EQ(Run("LOADRASTER\n" + work_ / "bad.bmp" + "\nEXIT\n"), CommandFileFailed);
    EXPECT_EQ(ScriptFlags.ScriptExitRequested, 1);
    EXPECT_EQ(Shell.RasterOpen, 0);
    // SAVERASTER after a failed load has no raster: the run ends there.
    EXPECT_EQ(Run("SAVERASTER\nEXIT\n"), CommandFileFailed);
    EXPECT_EQ(ScriptFlags.ScriptExitRequested, 0);
}

TEST_F(KeywordTable, VectorDocumentKeywords) {
    RegisterFileVectorCommands();
    Record(RunAllCommand);
    OpenPatternRaster(16, 8, 1, work_ / "plan.tif");
    EXPECT_EQ(Run("RUNALL\nSAVEASVECTOR\n" + work_ / "drawing.dxf" + "\n"), 0);
    EXPECT_TRUE(std::filesystem::exists(work_ / "drawing.dxf"));
    // Whether or not the build reads DXF yet, the result says what happened and the run goes on.
    const int loaded = Run("LOADVECTOR\n" + work_ / "drawing.dxf" + "\nEXIT\n");
    EXPECT_EQ(loaded == CommandFileCompleted, Shell.VectorOpen == 1);
    EXPECT_EQ(ScriptFlags.ScriptExitRequested, 1);
    EXPECT_EQ(Run("ONEXITSAVEASVECTOR\n" + work_ / "atexit.dxf" + "\n"), 0);
    EXPECT_EQ(ScriptFlags.OnExitSaveVector, 1);
    EXPECT_EQ(VectorFile.VectorFileName, work_ / "atexit.dxf");
    EXPECT_EQ(Run("SAVEASVECTOR\n" + work_ / "drawing.xyz" + "\nEXIT\n"), CommandFileFailed);
    EXPECT_EQ(Run("LOADFROMTWAIN\nEXIT\n"), CommandFileFailed); // no scanner in this build
}

TEST_F(KeywordTable, LoadFromTwainSuspendsAndResumes) {
    RegisterCommandHandler(LoadFromTwainCommand, [](platform::ui::WindowHandle) { return 0; });
    EXPECT_EQ(Run("LOADFROMTWAIN\nKESTRELMAXCHARS\n9\nEXIT\n"), CommandFileCompleted);
    EXPECT_EQ(ScriptFlags.CommandFileSuspended, 1);
    EXPECT_EQ(KestrelSettings.MaxChars, 12);
    EXPECT_EQ(ResumeCommandFile(), CommandFileCompleted);
    EXPECT_EQ(ScriptFlags.CommandFileSuspended, 0);
    EXPECT_EQ(KestrelSettings.MaxChars, 9);
    EXPECT_EQ(ScriptFlags.ScriptExitRequested, 1);
}

TEST_F(KeywordTable, PresetsLoadAfterTheirValues) {
    // TYPEARCHITECT replaces what TYPESETTINGS has just read with the preset's file.
    VectorizationSettings = BuiltInSettings(Preset::Architectural);
    VectorizationSettings.LineWidth = 17;
    ApplicationDefaults.PresetFilePaths[0] = work_ / "arch.set";
    SettingsFiles.CurrentSettingsPath = ApplicationDefaults.PresetFilePaths[0];
    ASSERT_EQ(WriteSettingsFile(), 0);
    VectorizationSettings = {};
    const std::string text =
        "TYPESETTINGS\n20 3.5 9 4 5 8 0 1 1 0 7.5 1 1 1 1 1 1 6.5 0 1 0 0 0 1 1 1 0 1 5.5 7 8 65 46 47 13.5\n"
        "TYPEARCHITECT\n";
    (void)Run(text);
    EXPECT_EQ(VectorizationSettings.LineWidth, 17);
    EXPECT_EQ(VectorizationSettings.DeviationFactor, BuiltInSettings(Preset::Architectural).DeviationFactor);
    EXPECT_EQ(VectorizationType.Architectural, 1);
}

TEST_F(KeywordTable, RunAllWithARasterOpensUntitledVectorsAndSendsTheCommand) {
    Record(RunAllCommand);
    Record(RunVectorizationCommand);
    Record(OcrRunCommand);
    OpenPatternRaster(16, 8, 1, work_ / "plan.tif");
    EXPECT_EQ(Run("RUNALL\nRUNVECTOR\nRUNOCR\nRUNOCRRASTER\n"), 0);
    EXPECT_EQ(sent_,
              (std::vector<int>{RunAllCommand, RunVectorizationCommand, OcrRunCommand, OcrRunCommand}));
    EXPECT_EQ(Shell.VectorOpen, 1);
    EXPECT_EQ(VectorFile.VectorFileName, "Untitled.dxf");
    EXPECT_EQ(BatchOptions.PdfVectorizeRaster, 0);
}

TEST_F(KeywordTable, CommandsWithoutAHandlerOrThatFailCountAsFailed) {
    OpenPatternRaster(16, 8, 1, work_ / "plan.tif");
    EXPECT_EQ(Run("RUNALL\n"), CommandFileFailed); // nothing registered for 212
    EXPECT_NE(Status.MessageText.find("not available"), std::string::npos);
    Record(RunAllCommand, -1);
    EXPECT_EQ(Run("RUNALL\n"), CommandFileFailed);
    Record(RunAllCommand, 0);
    EXPECT_EQ(Run("RUNALL\n"), CommandFileCompleted);
}

TEST_F(KeywordTable, SaveVectorNamesTheDrawingAfterTheRaster) {
    Record(RunAllCommand);
    std::vector<std::string> saved;
    RegisterCommandHandler(SaveVectorCommand, [&](platform::ui::WindowHandle) {
        saved.push_back(VectorFile.VectorFileName + "|" + VectorFile.VectorTypeTag + "|" +
                        std::to_string(VectorFile.VectorSaveType));
        return 0;
    });
    const std::string raster = work_ / "dir.v2/plan.tif";
    OpenPatternRaster(16, 8, 1, raster);
    // A CNC program's ".nc" gives way to the next keyword's extension like a drawing type's does.
    EXPECT_EQ(Run("RUNALL\nSAVEVECTORDXF\nSAVEVECTORHPGL\nSAVEVECTORSVGZ \nDXFVERSION\n1\nSAVEVECTOR\n"
                  "SAVEVECTORNC\nSAVEVECTORPLT\n"),
              0);
    const std::string base = work_ / "dir.v2/plan";
    EXPECT_EQ(saved, (std::vector<std::string>{base + ".dxf|DXF|2", base + ".hpgl|HPGL|2", base + ".svg|SVG|2",
                                               base + ".dxf|DXF|1", base + ".nc|NC|1", base + ".plt|PLT|1"}));
}

TEST_F(KeywordTable, SaveRasterVariantsReplaceTheExtension) {
    std::vector<std::string> saved;
    RegisterCommandHandler(SaveRasterAsCommand, [&](platform::ui::WindowHandle) {
        saved.push_back(RasterFormats.RasterSaveName + "|" + RasterFormats.RasterSaveExtension + "|" +
                        std::to_string(RasterDocumentNames.RasterSaveType) + "|" +
                        std::to_string(WorkingRaster.RasterCompression));
        return 0;
    });
    OpenPatternRaster(16, 8, 1, "/data/scans.v1/.plan");
    EXPECT_EQ(Run("SAVERASTERTIFCCITT4\nSAVERASTERJPEG\nSAVERASTERJPE\nSAVERASTERTIF\nSAVERASTERGP3\n"), 0);
    EXPECT_EQ(saved, (std::vector<std::string>{
                         "/data/scans.v1/.plan.tif|tif|6|4", "/data/scans.v1/.plan.jpeg|jpeg|6|4",
                         "/data/scans.v1/.plan.jpe|jpe|6|4", "/data/scans.v1/.plan.tif|tif|6|4",
                         "/data/scans.v1/.plan.gp4|gp4|6|4"}));
}

TEST_F(KeywordTable, UnrecognisedLineShowsTheMessageAndEndsTheRun) {
    Record(OcrRunVectorCommand);
    EXPECT_EQ(Run("runall'comment\nRUNOCRVECTOR\n"), CommandFileFailed);
    EXPECT_TRUE(Logged("Unrecognised Command:-"));
    EXPECT_TRUE(Logged("COMMENT"));
    EXPECT_TRUE(sent_.empty()) << "the run ends at the unrecognised line";
}

TEST_F(KeywordTable, NumberThatIsNotANumberEndsTheRunNamingTheLine) {
    FileCommands.SvgAttachRaster = 0;
    EXPECT_EQ(Run("REMARK\nSVGATTACHRASTER\nyes\nEXIT\n"), CommandFileFailed);
    EXPECT_EQ(FileCommands.SvgAttachRaster, 0);
    EXPECT_EQ(ScriptFlags.ScriptExitRequested, 0);
    EXPECT_NE(Status.MessageText.find("SVGATTACHRASTER"), std::string::npos);
}

TEST_F(KeywordTable, EmptyFileAndMissingFile) {
    EXPECT_EQ(Run(""), CommandFileCompleted);
    EXPECT_EQ(Run("\r\n\r\n   \r\n"), CommandFileCompleted);
    EXPECT_EQ(RunCommandFile(work_ / "missing.cmd"), CommandFileUnreadable);
    EXPECT_TRUE(Logged("Command Line file has not been opened"));
}

TEST_F(KeywordTable, LastLineWithoutNewlineStillRuns) {
    EXPECT_EQ(Run("KESTRELMAXCHARS\r\n7\r\nEXIT"), 0);
    EXPECT_EQ(ScriptFlags.ScriptExitRequested, 1);
    EXPECT_EQ(KestrelSettings.MaxChars, 7);
}

TEST_F(KeywordTable, LongLinesAndPathsAreRefused) {
    EXPECT_EQ(Run("REMARK " + std::string(600, 'x') + "\nEXIT\n"), CommandFileFailed);
    EXPECT_EQ(Run("LOADNEURALNET\n" + std::string(300, 'n') + ".net\nEXIT\n"), CommandFileFailed);
    EXPECT_EQ(ScriptFlags.ScriptExitRequested, 0);
}

TEST_F(KeywordTable, SettingsAreRestoredAtTheEnd) {
    ApplicationDefaults.VectResultsOff = 0;
    ApplicationDefaults.ColourWarningOff = 0;
    ApplicationDefaults.TiffWarningsOn = 1;
    EXPECT_EQ(Run("EXIT\n"), 0);
    EXPECT_EQ(ApplicationDefaults.VectResultsOff, 0);
    EXPECT_EQ(ApplicationDefaults.ColourWarningOff, 0);
    EXPECT_EQ(ApplicationDefaults.TiffWarningsOn, 1);
}

TEST_F(KeywordTable, InstalledInterfaceReportsFailuresNegative) {
    InstallCommandFileInterface();
    ASSERT_TRUE(Interfaces().RunCommandFile);
    const std::string ok = work_ / "ok.cmd";
    morvanta::test::WriteFileText(ok, "EXIT\n");
    const std::string bad = work_ / "bad.cmd";
    morvanta::test::WriteFileText(bad, "NOSUCHKEYWORD\n");
    EXPECT_EQ(Interfaces().RunCommandFile(window_, ok), 0);
    EXPECT_EQ(Interfaces().RunCommandFile(window_, bad), -1);
    EXPECT_EQ(Interfaces().RunCommandFile(window_, work_ / "none.cmd"), -3);
    Interfaces() = {};
}

} // namespace

namespace {

TEST_F(AutomationTest, EscEndsTheRunBeforeTheNextLineOrAfterAnOperation) {
    int polls = 0;
    SetEscapeKeyPoller([&] { return ++polls == 2; }); // Esc waits when the second line is due
    EXPECT_EQ(Run("KESTRELMAXCHARS\n4\nKESTRELGAPJUMP\n6\nEXIT\n"), CommandFileFailed);
    EXPECT_EQ(ScriptFlags.ScriptStoppedByEsc, 1);
    EXPECT_EQ(KestrelSettings.MaxChars, 4);
    EXPECT_EQ(KestrelSettings.GapJump, 3);
    SetEscapeKeyPoller({});

    // Esc pressed during a long operation: that operation finishes, then the run ends.
    RegisterCommandHandler(OcrRunVectorCommand, [](platform::ui::WindowHandle) {
        Shell.CancelRequested = 1;
        return 0;
    });
    EXPECT_EQ(Run("RUNOCRVECTOR\nEXIT\n"), CommandFileFailed);
    EXPECT_EQ(ScriptFlags.ScriptStoppedByEsc, 1);
    EXPECT_EQ(ScriptFlags.ScriptExitRequested, 0);
}

} // namespace

namespace {

// The sample's road: load, save a copy, then the same name as Group 4, read back by libtiff's tool.
TEST_F(AutomationTest, SaveRasterTifCcitt4WritesGroup4) {
    RegisterFileRasterCommands();
    const std::string scan = work_ / "scan.bmp";
    WriteRasterFile(scan, 64, 32, 1);
    const std::string text =
        "LOADRASTER\n" + scan + "\nSAVEASRASTER\n" + work_ / "out.bmp" + "\nSAVERASTERTIFCCITT4\n";
    EXPECT_EQ(Run(text), CommandFileCompleted);
    ASSERT_TRUE(std::filesystem::exists(work_ / "out.tif"));
    EXPECT_TRUE(std::filesystem::exists(work_ / "out.bmp"));
    if (!morvanta::test::HaveTool("tiffinfo")) GTEST_SKIP() << "tiffinfo is not installed";
    std::string info;
    ASSERT_EQ(morvanta::test::RunTool({"tiffinfo", work_ / "out.tif"}, &info), 0);
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    EXPECT_NE(info.find("Image Width: 64 Image Length: 32"), std::string::npos) << info;
}

} // namespace

namespace {

// Under the program's own registration a Picture/Photo run is the picture road's, from either run
// keyword: its dialog opens, and the drawing holds the regions it kept.
TEST_F(AutomationTest, RunsOfThePicturePhotoTypeTakeThePictureRoad) {
    RegisterAllCommandFamilies();
    for (const char* text : {"RUNALL\n", "RUNVECTOR\n"}) {
        SCOPED_TRACE(text);
        OpenPatternRaster(64, 48, 1, work_ / "plan.tif");
        VectorizationType = {};
        VectorizationType.Architectural = 0;
        VectorizationType.PicturePhoto = 1;
        platform::headless::ScriptedUser user;
        user.OnDialog("SEGMENTVECTORS").Press(platform::ui::IDOK);
        platform::system::StandardErrorCapture log;
        EXPECT_EQ(Run(text), CommandFileCompleted) << log.Text();
        EXPECT_EQ(user.OpenedDialogs(), std::vector<std::string>{"SEGMENTVECTORS"});
        EXPECT_GT(VectorStore.VectorRecordCount, 0);
        EXPECT_EQ(log.Text(), "");
        CloseVectorWorkFile(true);
        Shell.VectorOpen = 0;
        ReleaseRasterImageHandle();
    }
}

// The same runs with no one to press OK (a headless command file, or Cancel pressed) made no
// drawing: the keyword fails, saying so, and a save after it writes nothing. It once ended as a
// success with an empty drawing.
TEST_F(AutomationTest, APicturePhotoRunWhoseDialogIsCancelledFailsItsKeyword) {
    RegisterAllCommandFamilies();
    for (const bool scripted : {true, false}) {
        SCOPED_TRACE(scripted ? "Cancel pressed" : "no one to answer");
        OpenPatternRaster(64, 48, 1, work_ / "plan.tif");
        VectorizationType = {};
        VectorizationType.Architectural = 0;
        VectorizationType.PicturePhoto = 1;
        std::optional<platform::headless::ScriptedUser> user;
        if (scripted) user.emplace().OnDialog("SEGMENTVECTORS").Press(platform::ui::IDCANCEL);
        platform::system::StandardErrorCapture log;
        const std::string out = work_ / "regions.dxf";
        EXPECT_EQ(Run("RUNALL\nSAVEASVECTOR\n" + out + "\n"), CommandFileFailed) << log.Text();
        EXPECT_TRUE(Logged("no drawing was made")) << log.Text();
        EXPECT_NE(log.Text().find("line 1: RUNALL: "), std::string::npos) << log.Text();
        EXPECT_FALSE(std::filesystem::exists(out));
        CloseVectorWorkFile(true);
        Shell.VectorOpen = 0;
        ReleaseRasterImageHandle();
    }
}

// A command that throws is stopped where it stood: the run ends there, with its line named, as a
// failure, and the lines after it do not run.
TEST_F(AutomationTest, AKeywordThatThrowsEndsTheRunAsAFailure) {
    RegisterCommandHandler(RunAllCommand, [](platform::ui::WindowHandle) -> int { throw std::bad_alloc(); });
    Record(NegateCommand);
    OpenPatternRaster(16, 8, 1, work_ / "plan.tif");
    platform::system::StandardErrorCapture log;
    EXPECT_EQ(Run("RUNALL\nNEGATE\n"), CommandFileFailed);
    EXPECT_TRUE(sent_.empty());
    EXPECT_NE(log.Text().find("line 1: RUNALL: the command stopped with an internal error"),
              std::string::npos)
        << log.Text();
}

// A grey or colour scan gets the colour warning's advice on the log while a command file runs,
// whatever the dialog's own setting, and the run goes on: it is advice, not a failure.
TEST_F(AutomationTest, ColourScansGetTheWarningsAdviceWithoutFailingTheRun) {
    for (const int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        const std::string scan = work_ / ("scan" + std::to_string(bits) + ".bmp");
        WriteRasterFile(scan, 16, 8, bits);
        ApplicationDefaults.ColourWarningOff = 1; // the dialog is switched off, as by default
        sent_.clear();
        Record(NegateCommand);
        platform::headless::ScriptedUser user;
        platform::system::StandardErrorCapture log;
        EXPECT_EQ(Run("LOADRASTER\n" + scan + "\nNEGATE\n"), CommandFileCompleted);
        EXPECT_EQ(sent_, std::vector<int>{NegateCommand});
        const bool warned = log.Text().find("Warning: Color Image: " + scan) != std::string::npos;
        EXPECT_EQ(warned, bits != 1) << log.Text();
        if (bits != 1) {
            EXPECT_NE(log.Text().find("contains more than two colors"), std::string::npos);
            EXPECT_NE(log.Text().find("reduce it to 1 bit first (REDUCECOLORDEPTH1BIT)"), std::string::npos);
        }
        EXPECT_TRUE(user.OpenedDialogs().empty());
        EXPECT_EQ(Shell.RasterOpen, 1);
        EXPECT_EQ(ApplicationDefaults.ColourWarningOff, 1);
        ReleaseRasterImageHandle();
    }
}

} // namespace

// The raster passes of the vectorizer change the raster itself, on the view.
TEST_F(KeywordTable, RasterPassKeywordsWorkOnTheRaster) {
    struct PassCase {
        const char* text;
        bool centreKept; // the centre of a filled square
        bool edgeKept;   // a pixel of its edge
    };
    for (const PassCase& c : {PassCase{"OUTLINE\n2\n", false, true}, PassCase{"OUTLINE\n1\n", false, true},
                              PassCase{"THICKENLINES\n", true, true}, PassCase{"SMOOTH\n", true, true}}) {
        ResetCaseRecords();
        OpenPatternRaster(60, 60, 1, work_ / "plan.tif");
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                (void)PutRasterPixel(x, y, x >= 15 && x <= 44 && y >= 15 && y <= 44 ? 0 : 1, WorkingRaster.RasterBits);
        PixelAccess.ViewRect = {0, 0, 59, 59};
        EXPECT_EQ(Run(c.text), 0) << c.text;
        EXPECT_EQ(TestRasterPixel(30, 30, WorkingRaster.RasterBits) == 1, c.centreKept) << c.text;
        EXPECT_EQ(TestRasterPixel(30, 16, WorkingRaster.RasterBits) == 1 ||
                      TestRasterPixel(30, 15, WorkingRaster.RasterBits) == 1,
                  c.edgeKept)
            << c.text;
    }
    ResetCaseRecords();
    EXPECT_NE(Run("THINORTHO\n2\n"), 0) << "without a raster the command file stops";
}
