// The template file commands of the Run menu: saving the template outlines to a ".txf" file that an
// independent reader accepts, the refusals and cancels that write nothing, and Load and Merge
// ending cleanly on the reader's failure.
#include "document_fixture.h"

#include "shell/commands/run_commands.h"

#include <fstream>

using platform::headless::ScriptedUser;
namespace ui = platform::ui;

namespace {

// Commands go through the window's dispatcher, as a menu choice would, and results are judged from
// shared state, the message box log and the files in the work folder.
class TemplateCommands : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        // Run expects DispatchCommand to find a handler for its id, so the registration has to be
        // done before a test sends a command.
        RegisterRunCommands();
    }
    int Run(int id) {
        // Starts at 1, which no test here accepts: a handler that leaves the result unset fails
        // both the checks for 0 and the checks for a negative value.
        int result = 1;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
    // A drawing with two lines and one triangular template outline.
    void OpenDrawingWithTemplate() {
        OpenDrawing(work_ / "plan.dxf", 2);
        // The corners are joined in a ring by (i + 1) % 3: (10,10) to (90,10), (90,10) to (50,70),
        // then (50,70) back to (10,10). The first side is marked 1 and the other two 2.
        const double px[3] = {10, 90, 50}, py[3] = {10, 10, 70};
        // The three sides go in behind the two lines of the drawing, which makes the record count
        // of 5 that the tests below compare with.
        SeekVectorWorkFileEnd();
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(AppendVectorRecord(kVectorPolygonTemplate, px[i], py[i], px[(i + 1) % 3],
                                         py[(i + 1) % 3], i == 0 ? 1 : 2),
                      0);
        FlushVectorWorkFile();
    }
    // The ".txf" files now in the work folder.
    int TemplateFilesInWorkFolder() const {
        int count = 0;
        // The iterator does not descend into subfolders, and the extension must match exactly, so
        // "areas.TXF" would not be counted.
        for (const auto& entry : std::filesystem::directory_iterator(work_.Path()))
            if (entry.path().extension() == ".txf") ++count;
        return count;
    }
    static bool HaveEzdxf() {
        // Python ends with a nonzero status when the import fails, so this doubles as the test for
        // a missing interpreter or module.
        return morvanta::test::RunTool({"/usr/bin/python3", "-c", "import ezdxf"}) == 0;
    }
    // What ezdxf finds in the file: "ERRORS n", then "POLYLINE corners closed" per polyline (its
    // distinct vertices) and "OTHER type" per other model-space entity.
    std::string ReadWithEzdxf(const std::string& path) {
        // The corners are collected in a set of rounded positions, so a closing vertex that
        // repeats the first one is counted once: a triangle gives 3 whether it is stored with
        // three vertices or four.
        const std::string script = work_ / "read_txf.py";
        // The stream is a temporary that is destroyed at the end of this statement. That closes
        // and flushes the script before Python is started on it.
        std::ofstream(script) << "import sys, ezdxf\n"
                                 "doc = ezdxf.readfile(sys.argv[1])\n"
                                 "auditor = doc.audit()\n"
                                 "print('ERRORS', len(auditor.errors))\n"
                                 "for e in doc.modelspace():\n"
                                 "    if e.dxftype() == 'POLYLINE':\n"
                                 "        corners = {(round(v.dxf.location.x, 6), round(v.dxf.location.y, "
                                 "6)) for v in e.vertices}\n"
                                 "        print('POLYLINE', len(corners), int(e.is_closed))\n"
                                 "    else:\n"
                                 "        print('OTHER', e.dxftype())\n";
        std::string output;
        EXPECT_EQ(morvanta::test::RunTool({"/usr/bin/python3", script, path}, &output), 0) << output;
        return output;
    }
};

TEST_F(TemplateCommands, SaveWritesTheOutlinesToATemplateFileAndKeepsTheDrawing) {
    OpenDrawingWithTemplate();
    // Copied before the save, since the comparison afterwards must be with the name the drawing
    // had then.
    const std::string keptName = VectorFile.VectorFileName;
    ScriptedUser user;
    // A name typed without an extension gets the dialog's ".txf".
    user.ChooseFileInNextSaveDialog(work_ / "areas");
    EXPECT_EQ(Run(SaveTemplatesCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_TRUE(ui::MessageBoxLog().empty());
    EXPECT_EQ(Status.MessageText, "Template file saved");
    // Saving templates is an export: the drawing stays a "dxf" under its own name, and the new
    // name goes only to the dialog's TxfFile entry.
    EXPECT_EQ(VectorFile.VectorTypeTag, "dxf");
    EXPECT_EQ(VectorFile.VectorFileName, keptName);
    EXPECT_EQ(FileDialogs.TxfFile.Title, "areas.txf");
    EXPECT_EQ(FileDialogs.TxfFile.Extension, "txf");
    // Two lines and three template sides: writing the outlines took nothing out of the drawing.
    EXPECT_EQ(VectorStore.VectorRecordCount, 5);

    const std::string path = work_ / "areas.txf";
    const std::string text = morvanta::test::ReadFileText(path);
    EXPECT_NE(text.find("POLYLINE"), std::string::npos);
    // The line breaks on both sides matter. "POLYLINE" contains "LINE" too, but has "POLY" before
    // it and not a line break, so only a separate LINE entity would match.
    EXPECT_EQ(text.find("\r\nLINE\r\n"), std::string::npos) << "only the template outlines are written";
    EXPECT_EQ(TemplateFilesInWorkFolder(), 1) << "no temporary file is left beside it";
    // The skip leaves the test at once, so the checks that need no outside reader have to stand
    // above it.
    if (!HaveEzdxf()) GTEST_SKIP() << "ezdxf is not installed";
    // No audit errors, one polyline with 3 distinct corners and closed flag 1, and no "OTHER"
    // line, which a stray LINE entity would have added.
    EXPECT_EQ(ReadWithEzdxf(path), "ERRORS 0\nPOLYLINE 3 1\n");
}

TEST_F(TemplateCommands, SaveThatCannotWriteLeavesNoFileAndAnEarlierFileAsItWas) {
    OpenDrawingWithTemplate();
    ScriptedUser user;

    // Cancelled dialog: the error the program has always shown, nothing written.
    user.CancelNextSaveDialog();
    EXPECT_LT(Run(SaveTemplatesCommand), 0);
    // An ASSERT, because the next lines read entry 0 and must not run on an empty log.
    ASSERT_EQ(ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(ui::MessageBoxLog()[0].text, " Error");
    EXPECT_EQ(ui::MessageBoxLog()[0].caption, "Vector File Error");
    EXPECT_EQ(TemplateFilesInWorkFolder(), 0);
    EXPECT_NE(Status.MessageText, "Template file saved");

    // A folder that does not exist.
    ui::ClearMessageBoxLog();
    const std::string missing = work_ / "nowhere/areas.txf";
    user.ChooseFileInNextSaveDialog(missing);
    EXPECT_LT(Run(SaveTemplatesCommand), 0);
    EXPECT_TRUE(Logged(missing + "\nVector File has not been opened"));
    // The refused save must not create the missing folder on the way either.
    EXPECT_FALSE(std::filesystem::exists(work_ / "nowhere"));

    // The writer fails part-way (its log cannot be created): the earlier file survives untouched.
    ui::ClearMessageBoxLog();
    const std::string path = work_ / "areas.txf";
    morvanta::test::WriteFileText(path, "earlier templates");
    // Set only for this last case. The target path itself can be written, so the failure comes
    // from inside the writer, after the file name has been accepted.
    Shell.UndoDirectory = work_ / "gone";
    user.ChooseFileInNextSaveDialog(path);
    EXPECT_LT(Run(SaveTemplatesCommand), 0);
    EXPECT_TRUE(Logged(path + "\nVector File write error\nCheck disk space"));
    // Both checks are needed: the old text shows that the target was not truncated, and the count
    // of 1 that no second ".txf" was left beside it.
    EXPECT_EQ(morvanta::test::ReadFileText(path), "earlier templates");
    EXPECT_EQ(TemplateFilesInWorkFolder(), 1);
    EXPECT_EQ(VectorFile.VectorTypeTag, "dxf");
    EXPECT_TRUE(user.Problems().empty());
}

TEST_F(TemplateCommands, WithoutADrawingSaveAndMergeRefuseBeforeAnyDialog) {
    ScriptedUser user;
    for (const int id : {SaveTemplatesCommand, MergeTemplatesCommand}) {
        // Cleared for each command, so that Merge cannot pass on the box that Save left in the
        // log.
        ui::ClearMessageBoxLog();
        EXPECT_LT(Run(id), 0) << id;
        EXPECT_TRUE(Logged("Vector File not currently opened")) << id;
    }
    // No dialog was scripted and none was opened: the check for an open drawing comes before the
    // user is asked for a file name.
    EXPECT_TRUE(user.OpenedDialogs().empty());
    EXPECT_EQ(TemplateFilesInWorkFolder(), 0);
}

TEST_F(TemplateCommands, LoadEndsOnTheReadersFailureWithNothingOpen) {
    const std::string path = work_ / "areas.txf";
    // A DXF end marker alone, with no sections or entities before it.
    morvanta::test::WriteFileText(path, "  0\r\nEOF\r\n");
    ScriptedUser user;
    user.ChooseFileInNextOpenDialog(path);
    EXPECT_LT(Run(LoadTemplatesCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_TRUE(Logged("Vector File is not compatible"));
    EXPECT_NE(Status.MessageText, "Template file loaded");
    // After a failed load neither the open flag nor the name flag may be left set, or later
    // commands would take a drawing to be there.
    EXPECT_EQ(Shell.VectorOpen, 0);
    EXPECT_EQ(Documents.FileNameGiven, 0);
    EXPECT_EQ(FileDialogs.VectorFileDialogTitle, "Open Template File");
    EXPECT_EQ(morvanta::test::ReadFileText(path), "  0\r\nEOF\r\n");
}

TEST_F(TemplateCommands, LoadOverADrawingAsksFirstAndACancelKeepsIt) {
    OpenDrawingWithTemplate();
    const std::string path = work_ / "areas.txf";
    morvanta::test::WriteFileText(path, "  0\r\nEOF\r\n");
    ScriptedUser user;

    // Cancelled file dialog: the drawing stays as it was.
    user.CancelNextOpenDialog();
    EXPECT_LT(Run(LoadTemplatesCommand), 0);
    EXPECT_TRUE(Logged(" Error"));
    EXPECT_EQ(Shell.VectorOpen, 1);
    EXPECT_EQ(VectorStore.VectorRecordCount, 5);

    // Cancelled save question: the drawing is not emptied for the template file.
    ui::ClearMessageBoxLog();
    user.ChooseFileInNextOpenDialog(path);
    // Queued before the command is sent, because the question is asked and answered inside Run.
    ui::QueueMessageBoxAnswer(ui::IDCANCEL);
    EXPECT_LT(Run(LoadTemplatesCommand), 0);
    EXPECT_TRUE(Logged("Vectors not previously saved will be lost"));
    // The order is file choice, question, then emptying the drawing, so a Cancel at the question
    // still finds all 5 records and the old title.
    EXPECT_EQ(Shell.VectorOpen, 1);
    EXPECT_EQ(VectorStore.VectorRecordCount, 5);
    EXPECT_EQ(VectorFile.VectorFileTitle, "plan.dxf");
    EXPECT_TRUE(user.Problems().empty());
}

TEST_F(TemplateCommands, MergeEndsOnTheReadersFailureAndTheDrawingKeepsItsNames) {
    OpenDrawingWithTemplate();
    // A value set by hand so that the check after the failed merge can tell whether the command
    // put it back or left it alone.
    VectorFile.VectorSaveType = 1;
    const std::string path = work_ / "areas.txf";
    morvanta::test::WriteFileText(path, "  0\r\nEOF\r\n");
    ScriptedUser user;
    user.ChooseFileInNextOpenDialog(path);
    EXPECT_LT(Run(MergeTemplatesCommand), 0);
    EXPECT_TRUE(Logged(path + "\nVector File is not compatible"));
    EXPECT_NE(Status.MessageText, "Template file merged");
    EXPECT_EQ(Shell.VectorOpen, 1);
    EXPECT_EQ(VectorStore.VectorRecordCount, 5);
    EXPECT_EQ(VectorFile.VectorFileName, work_ / "plan.dxf");
    EXPECT_EQ(VectorFile.VectorFileTitle, "plan.dxf");
    // The title is held in two places, VectorFile and RasterDocumentNames, and both have to go on
    // naming the drawing.
    EXPECT_EQ(RasterDocumentNames.VectorFileTitle, "plan.dxf");
    EXPECT_EQ(VectorFile.VectorTypeTag, "dxf");
    EXPECT_EQ(VectorFile.VectorSaveType, 1);

    // A cancelled dialog merges nothing.
    ui::ClearMessageBoxLog();
    user.CancelNextOpenDialog();
    EXPECT_LT(Run(MergeTemplatesCommand), 0);
    // This box still carries the path chosen for the first merge, although the second dialog was
    // cancelled.
    EXPECT_TRUE(Logged(path + " Error"));
    EXPECT_EQ(VectorStore.VectorRecordCount, 5);
    EXPECT_TRUE(user.Problems().empty());
}

} // namespace
