// The text tool's character and string editors, driven through their dialogs, and the string side
// of the area action.
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/undo/pending_vector_edits.h"
#include "core/vector_store/pending_undo_store.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/headless/scripted_user.h"
#include "platform/text/text.h"
#include "recognition/ocr/state.h"
#include "recognition/text_drawing/text_area_tools.h"
#include "recognition/text_drawing/text_editors.h"
#include "view/painter/state.h"
#include "core/vector_store/state.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ui = platform::ui;

namespace {

// "Char Edit" has its OK hidden: Enter sends it.
void PressEnter(ui::WindowHandle dialog) {
    (void)ui::SendMessage(dialog, ui::WM_COMMAND, ui::MakeWParam(ui::IDOK, 0), 0);
}

// Each test runs an editor against tables it fills itself. A ScriptedUser answers the dialogs, and
// the test then compares the table entries, the text store and the pending undo counts with what
// the edit should leave. The global tables are shared with the code under test, so entries are
// copied before an edit whenever the old state is needed later.
class TextEditorsTest : public morvanta::test::CleanStateTest {
  protected:
    // As a member it outlives TearDown, so the work file, text store and undo files have their
    // folder for the whole test.
    morvanta::test::TempDir dir;
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.WorkDirectory = dir.Path().string() + "/";
        // The undo steps the editors file go beside the test's work file, never into the current folder.
        Shell.UndoDirectory = Shell.WorkDirectory;
        ApplicationDefaults.OcrTextFilePath = Shell.WorkDirectory + "OCRTEMP.TXT";
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a work file
        // that could not be reset.
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        // The picture is large enough for the picks below, such as the one at (700, 600) that has
        // to miss the text.
        WorkingRaster.BitMapInfo.bmiHeader.biWidth = 1000;
        WorkingRaster.BitMapInfo.bmiHeader.biHeight = 800;
    }
    // Tests that pick text by its measured box skip without the font. The character and area tests
    // set their boxes by hand and run anyway.
    static bool HaveFonts() { return !platform::text::FindFontFile("Arial", 400, false).empty(); }
    static TextStringRecord& Entry(int i) { return TextStrings.TextStringTable[size_t(i)]; }
    // EXPECT is used because ASSERT needs a function returning void. After a failed read the test
    // goes on with whatever text was filled in.
    static std::string TextOf(int i) {
        std::string text;
        TextFontRecord font;
        EXPECT_TRUE(ReadTextString(i, &text, &font));
        return text;
    }
    // One string "Hello" at (100, 200), 20 pixels high, at the given stored angle; a point inside it.
    static void AddHello(double angleTenths = 0) {
        ASSERT_EQ(AddTextString("Hello", 20, 100, 200, 0), 0);
        // The angle is written straight into the entry, in tenths of a degree, after the string
        // was added at 0. The box fields therefore stay those of the unturned text.
        Entry(0).Angle = angleTenths;
    }
    // The middle of the stored box lies on the text while the angle is 0. The box turns about its
    // lower left corner, so a turned string needs a point from MeasureTextStrings instead.
    static double InsideX() { return (Entry(0).BoxLeft + Entry(0).BoxRight) / 2; }
    static double InsideY() { return (Entry(0).BoxTop + Entry(0).BoxBottom) / 2; }
    // A store that does not exist counts as 0 bytes. Comparing sizes before and after a cancelled
    // edit shows whether any text was appended.
    static std::uintmax_t StoreSize() {
        std::error_code ec;
        const auto size = std::filesystem::file_size(TextStorePath(), ec);
        return ec ? 0 : size;
    }
    // Three recognised characters "a", "b", "c" in 10-pixel boxes side by side.
    static void AddCharacters() {
        const char chars[] = "abc";
        for (int i = 0; i < 3; ++i) {
            // Both edges are inclusive: entry 1 covers x 30 to 39 and y 10 to 19, which the pick
            // at (35, 15) hits. Ten free pixels separate neighbours.
            Ocr.ObjectBox[size_t(i)] = {10 + 20 * i, 10, 19 + 20 * i, 19};
            CharacterRecord& c = Ocr.Characters[size_t(i)];
            c.Char = uint8_t(chars[i]);
            c.Class = 2;
            c.Confidence = 90;
            c.OrderKey = i;
        }
        // This is the index of the last object, not a count: 2 stands for three characters.
        TextStrings.RasterObjectLast = 2;
    }
};

TEST_F(TextEditorsTest, CharacterEditorReplacesKeepsOrDeletesTheCharacter) {
    AddCharacters();
    {
        // Beside every character: no dialog, nothing changed.
        platform::headless::ScriptedUser user;
        // A dialog opened without a scripted answer would show up in this list, so it is emptied
        // first to keep entries of earlier tests out.
        platform::headless::ClearUnansweredDialogs();
        EXPECT_EQ(EditCharacterAtPoint({}, {}, 300, 300, 300, 300), 0);
        EXPECT_TRUE(platform::headless::UnansweredDialogs().empty());
        EXPECT_EQ(TextStrings.RasterObjectLast, 2);
    }
    // A result of 1 means the character changed, 0 that it stayed as it was.
    struct Case {
        const char* typed;
        int result;
        uint8_t ch, cls;
    };
    // Only the first character of an entry is taken; the typed one's kind gives the class.
    for (const Case c : {Case{"ab", 1, 'a', 2}, Case{"a", 0, 'a', 2}, Case{"B", 1, 'B', 1}, Case{"7", 1, '7', 3},
                         Case{"%", 1, '%', 4}}) {
        platform::headless::ScriptedUser user;
        // The text is typed before PressEnter runs, so the field already holds the new value when
        // IDOK arrives.
        user.OnDialog("OCRCharIn").Type(1000, c.typed).Inspect(PressEnter);
        EXPECT_EQ(EditCharacterAtPoint({}, {}, 35, 15, 35, 15), c.result) << c.typed;
        EXPECT_EQ(Ocr.Characters[1].Char, c.ch) << c.typed;
        EXPECT_EQ(Ocr.Characters[1].Class, c.cls) << c.typed;
        // An edit replaces the character and its class but leaves the confidence from
        // AddCharacters.
        EXPECT_EQ(Ocr.Characters[1].Confidence, 90);
        for (const std::string& p : user.Problems()) ADD_FAILURE() << p;
    }
    // An emptied field deletes the character and closes the tables up.
    {
        platform::headless::ScriptedUser user;
        user.OnDialog("OCRCharIn").Type(1000, "").Inspect(PressEnter);
        EXPECT_EQ(EditCharacterAtPoint({}, {}, 35, 15, 35, 15), 1);
    }
    // Deleting entry 1 moves "c" down from index 2, so the box now at index 1 starts at 10 + 20 x
    // 2 = 50.
    EXPECT_EQ(TextStrings.RasterObjectLast, 1);
    EXPECT_EQ(Ocr.ObjectBox[1].left, 50);
}

TEST_F(TextEditorsTest, AnEditChangesExactlyTheStringAndUndoGivesItBack) {
    if (!HaveFonts()) GTEST_SKIP() << "no Arial";
    AddHello();
    ASSERT_EQ(AddTextString("Other", 20, 400, 500, 0), 0);
    // These are copies, not references, because the edit and the undo both write into the table
    // itself.
    const TextStringRecord before = Entry(0), other = Entry(1);
    {
        platform::headless::ScriptedUser user;
        user.OnDialog("OCRStringIn")
            .Inspect([](ui::WindowHandle d) {
                // Field 1000 holds the text, 1004 the angle in degrees, 1002 and 1003 the
                // insertion point with five decimals.
                EXPECT_EQ(ui::GetDlgItemText(d, 1000), "Hello");
                EXPECT_EQ(ui::GetDlgItemText(d, 1004), "0");
                EXPECT_EQ(ui::GetDlgItemText(d, 1002), "100.00000");
                EXPECT_EQ(ui::GetDlgItemText(d, 1003), "200.00000");
            })
            .Type(1000, "World!")
            .Press(ui::IDOK);
        EXPECT_EQ(EditTextStringAtPoint({}, {}, InsideX(), InsideY(), InsideX(), InsideY()), 1);
        EXPECT_TRUE(user.Problems().empty());
    }
    EXPECT_EQ(TextOf(0), "World!");
    EXPECT_EQ(Entry(0).Length, 6);
    // The string keeps its index and its insertion point (100, 200). Only the text and what
    // depends on it may differ.
    EXPECT_EQ(Entry(0).BoxLeft, 100);
    EXPECT_EQ(Entry(0).OriginY, 200);
    EXPECT_EQ(Entry(1), other);
    EXPECT_EQ(TextStrings.TextStringLast, 1);
    // A changed string is kept for undo as a copy of its old entry. After the undo that entry
    // reads "Hello" again, so the old text must remain readable in the store after an edit.
    ASSERT_EQ(PendingUndoStore.TextEntryCount, 1);
    ASSERT_EQ(UndoPendingTextEdits(), 0);
    EXPECT_EQ(Entry(0), before);
    EXPECT_EQ(TextOf(0), "Hello");
    EXPECT_EQ(Entry(1), other);
}

TEST_F(TextEditorsTest, CancelAndAPickBesideTheTextChangeNothing) {
    if (!HaveFonts()) GTEST_SKIP() << "no Arial";
    AddHello();
    const TextStringRecord before = Entry(0);
    // Taken after AddHello, so the store already holds "Hello" and any growth would come from the
    // cancelled edits.
    const auto size = StoreSize();
    // Cancel on the string itself, and a new string typed beside it and cancelled.
    for (const bool onString : {true, false}) {
        platform::headless::ScriptedUser user;
        user.OnDialog("OCRStringIn")
            .Inspect([onString](ui::WindowHandle d) {
                EXPECT_EQ(ui::GetDlgItemText(d, 1000), onString ? "Hello" : "");
            })
            .Type(1000, "gone")
            .Type(1004, "45")
            .Press(ui::IDCANCEL);
        const double x = onString ? InsideX() : 700, y = onString ? InsideY() : 600;
        EXPECT_EQ(EditTextStringAtPoint({}, {}, x, y, x, y), 0);
        EXPECT_TRUE(user.Problems().empty());
        EXPECT_EQ(TextStrings.TextStringLast, 0);
        EXPECT_EQ(Entry(0), before);
        // Neither the typed "gone" nor the 45 degrees may leave a trace: not in the table, the
        // store or the two undo lists.
        EXPECT_EQ(StoreSize(), size);
        EXPECT_EQ(PendingUndoStore.TextEntryCount, 0);
        EXPECT_EQ(PendingUndoStore.TextIndexCount, 0);
    }
    // OK without a change is no change either.
    platform::headless::ScriptedUser user;
    // Nothing is typed, so the values come back as the dialog showed them and must compare equal
    // to the stored ones.
    user.OnDialog("OCRStringIn").Press(ui::IDOK);
    EXPECT_EQ(EditTextStringAtPoint({}, {}, InsideX(), InsideY(), InsideX(), InsideY()), 0);
    EXPECT_EQ(Entry(0), before);
    EXPECT_EQ(PendingUndoStore.TextEntryCount, 0);
}

TEST_F(TextEditorsTest, AnOverLongEntryIsCutAtTheLimit) {
    if (!HaveFonts()) GTEST_SKIP() << "no Arial";
    platform::headless::ScriptedUser user;
    user.OnDialog("OCRStringIn").Type(1000, std::string(300, 'x')).Press(ui::IDOK);
    // The table is empty, so the pick at (50, 100) hits nothing and starts a new string there.
    EXPECT_EQ(EditTextStringAtPoint({}, {}, 50, 100, 50, 100), 1);
    ASSERT_EQ(TextStrings.TextStringLast, 0);
    // Of the 300 characters typed, 254 are kept, both in the stored text and in the editor's own
    // field.
    EXPECT_EQ(Entry(0).Length, 254);
    EXPECT_EQ(TextOf(0), std::string(254, 'x'));
    EXPECT_LE(TextEditors.TextEditFields.EditedText.size(), 254u);
    // The new string's undo deletes it again.
    ASSERT_EQ(PendingUndoStore.TextIndexCount, 1);
    ASSERT_EQ(UndoPendingTextEdits(), 0);
    EXPECT_LT(Entry(0).Length, 0);
}

TEST_F(TextEditorsTest, AnglesAndNewLinesFollowTheTypedValues) {
    if (!HaveFonts()) GTEST_SKIP() << "no Arial";
    AddHello(-900);
    {
        // -900 opens as 90; OK stores it as 2700, which is a change.
        platform::headless::ScriptedUser user;
        user.OnDialog("OCRStringIn")
            .Inspect([](ui::WindowHandle d) { EXPECT_EQ(ui::GetDlgItemText(d, 1004), "90"); })
            .Press(ui::IDOK);
        // The middle of the turned box lies on the turned text.
        double box[4];
        // The box is measured around the turned text, since the table's own box would give a point
        // beside it.
        MeasureTextStrings(box, {}, 0, 0, 1);
        const double x = (box[0] + box[2]) / 2, y = (box[1] + box[3]) / 2;
        EXPECT_EQ(EditTextStringAtPoint({}, {}, x, y, x, y), 1);
        // 2700 is 3600 - 900, the same direction as -900, but the stored number differs and so the
        // call reports a change.
        EXPECT_EQ(Entry(0).Angle, 2700);
    }
    struct Case {
        const char* typed;
        double stored;
    };
    // The sign is flipped on the way in, so -90 is stored as 900. 360 is stored as 3600 and counts
    // as a change from 0, although the direction is the same.
    for (const Case c : {Case{"360", 3600}, Case{"-90", 900}, Case{"0", 0}}) {
        // The reset gives each case the same start and puts the InsideX and InsideY pick back on
        // the text.
        Entry(0).Angle = 0;
        platform::headless::ScriptedUser user;
        user.OnDialog("OCRStringIn").Type(1004, c.typed).Press(ui::IDOK);
        EXPECT_EQ(EditTextStringAtPoint({}, {}, InsideX(), InsideY(), InsideX(), InsideY()), c.stored != 0 ? 1 : 0);
        EXPECT_EQ(Entry(0).Angle, c.stored) << c.typed;
    }
    {
        // New Line at angle 0 and height 20 from (100, 300) goes on at (100, 324).
        platform::headless::ScriptedUser user;
        // Button 3 is New Line: it takes the first string and opens the dialog again, so two
        // answers are queued for one call. The step of 24 is 1.2 times the height of 20. The angle
        // is typed so that the step does not depend on what the dialog opens with.
        user.OnDialog("OCRStringIn").Type(1004, "0").Type(1000, "One").Press(3);
        user.OnDialog("OCRStringIn")
            .Inspect([](ui::WindowHandle d) {
                EXPECT_EQ(ui::GetDlgItemText(d, 1000), "");
                EXPECT_EQ(ui::GetDlgItemText(d, 1002), "100.00000");
                EXPECT_EQ(ui::GetDlgItemText(d, 1003), "324.00000");
            })
            .Type(1000, "Two")
            .Press(ui::IDOK);
        EXPECT_EQ(EditTextStringAtPoint({}, {}, 100, 300, 100, 300), 1);
        EXPECT_TRUE(user.Problems().empty());
    }
    // "Hello" is entry 0, so the two lines typed in one call become entries 1 and 2.
    ASSERT_EQ(TextStrings.TextStringLast, 2);
    EXPECT_EQ(TextOf(1), "One");
    EXPECT_EQ(TextOf(2), "Two");
    EXPECT_EQ(Entry(2).OriginY, 324);
}

} // namespace

namespace {

// Three strings for the area tool: A wholly inside the area (50..150, 50..150), B with its
// insertion point inside but its ink box sticking out, C with only part of its ink box inside.
class TextAreaToolsTest : public TextEditorsTest {
  protected:
    // The ink boxes are overwritten after the strings are added, so the selection does not depend
    // on how a font measures them. B is the only red string, which lets the colour filter case
    // tell it from A.
    void AddTable() {
        ASSERT_EQ(AddTextString("A", 10, 60, 80, 0), 0);
        ASSERT_EQ(AddTextString("BBBBBB", 10, 140, 140, 0), 0);
        ASSERT_EQ(AddTextString("C", 10, 160, 60, 0), 0);
        TextStrings.TextInkBoxTable[0] = {60, 70, 70, 80};
        TextStrings.TextInkBoxTable[1] = {140, 130, 170, 140};
        TextStrings.TextInkBoxTable[2] = {140, 50, 170, 60};
        Entry(1).Red = 255;
    }
};

TEST_F(TextAreaToolsTest, TheModesSelectDeleteOrRecolourTheStringsInside) {
    struct Case {
        const char* name;
        // Going by the cases below, the first value selects by polygon, the third erases and the
        // fourth recolours. The second is 0 only in the erase window case.
        TextAreaModes modes;
        int drawColour; // -1 none, else the red of the drawing colour
        // A mark of 1 is untouched, -1 selected and 255 erased. The sign is that of Length,
        // negative for a deleted string.
        int marks[3], signs[3];
        int pendingDeletions, pendingCopies;
    };
    // Both erase cases delete A and B, but only the erase mode records them for undo. The drawing
    // colour is a filter when selecting and the new colour when recolouring, which is why red B is
    // recoloured under a black drawing colour. C is left out each time: part of its ink box is
    // inside the rectangle, but its insertion point is not.
    const Case cases[] = {
        {"select", {0, 1, 0, 0}, -1, {-1, -1, 1}, {1, 1, 1}, 0, 0},
        {"erase window", {0, 0, 0, 0}, -1, {255, 255, 1}, {-1, -1, 1}, 0, 0},
        {"erase mode", {0, 1, 1, 0}, -1, {255, 255, 1}, {-1, -1, 1}, 2, 0},
        {"recolour", {0, 1, 0, 1}, 0, {1, 1, 1}, {1, 1, 1}, 0, 2},
        {"colour filter", {0, 1, 0, 0}, 255, {1, -1, 1}, {1, 1, 1}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTextStringTable();
        // The lists would otherwise carry over, and the counts checked below must belong to one
        // case alone.
        PendingUndoStore.TextIndexCount = PendingUndoStore.TextEntryCount = 0;
        AddTable();
        DrawColourFilter.DrawColorIndex = c.drawColour < 0 ? -1 : 5;
        // The max keeps the -1 for "no colour" from turning into 255 in the cast.
        DrawColourFilter.DrawColorCustom = platform::gdi::Rgb(uint8_t(std::max(c.drawColour, 0)), 0, 0);
        // The corners are passed lower right first; the box still comes back with 50 as its left
        // and top.
        const std::array<double, 4> box = SelectTextStringsInArea({}, {}, 150, 150, 50, 50, c.modes);
        EXPECT_EQ(box[0], 50);
        EXPECT_EQ(box[1], 50);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Entry(i).Mark, c.marks[i]) << i;
            EXPECT_EQ(Entry(i).Length > 0 ? 1 : -1, c.signs[i]) << i;
        }
        EXPECT_EQ(PendingUndoStore.TextIndexCount, c.pendingDeletions);
        EXPECT_EQ(PendingUndoStore.TextEntryCount, c.pendingCopies);
        if (c.modes.VectorRecolourMode == 1) {
            EXPECT_EQ(Entry(0).ColourIndex, 5);
            EXPECT_EQ(Entry(2).ColourIndex, 0);
        }
        // A selected string widens the box over the string that sticks out.
        if (c.marks[1] == -1) EXPECT_GT(box[2], 150);
        // UnDo gives the deleted and recoloured strings back.
        if (c.pendingDeletions + c.pendingCopies > 0) {
            ASSERT_EQ(UndoPendingTextEdits(), 0);
            for (int i = 0; i < 3; ++i) EXPECT_GT(Entry(i).Length, 0) << i;
            EXPECT_EQ(Entry(0).ColourIndex, 0);
        }
    }
}

TEST_F(TextAreaToolsTest, APolygonTakesStringsByTheirInkBoxOrInsertionPoint) {
    AddTable();
    // A quadrilateral holding the corners of A's and C's ink boxes, but nothing of B.
    AreaMark.DrawnPolygon = {{55, 45}, {175, 45}, {175, 65}, {55, 100}, {55, 45}};
    // Five points make four edges because the first point is repeated to close the outline.
    AreaMark.DrawnPolygonEdges = 4;
    // With the polygon mode on, the tiny rectangle (0, 0, 1, 1) does not limit the selection. It
    // is only the start of the returned box, which grows to take in the strings found.
    const std::array<double, 4> box = SelectTextStringsInArea({}, {}, 0, 0, 1, 1, {1, 1, 0, 0});
    EXPECT_EQ(Entry(0).Mark, -1);
    EXPECT_EQ(Entry(1).Mark, 1);
    EXPECT_EQ(Entry(2).Mark, -1);
    EXPECT_GE(box[2], 160);
    // Nothing inside: nothing selected, and the box stays the rectangle.
    AreaMark.DrawnPolygon = {{500, 500}, {600, 500}, {600, 600}, {500, 500}};
    // The marks of the first selection are cleared, so a -1 found afterwards could only come from
    // the second call.
    Entry(0).Mark = Entry(2).Mark = 1;
    const std::array<double, 4> none = SelectTextStringsInArea({}, {}, 0, 0, 1, 1, {1, 1, 0, 0});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Entry(i).Mark, 1);
    EXPECT_EQ(none, (std::array<double, 4>{0, 0, 1, 1}));
}

} // namespace

namespace {

TEST_F(TextAreaToolsTest, AFullPendingListIsFiledOrLeftAloneNeverOverrun) {
    AddTable();
    // Only the counts are set to the limit; the next record would land one place past the end.
    PendingUndoStore.TextIndexCount = kPendingTextCapacity;
    PendingUndoStore.TextEntryCount = kPendingTextCapacity;
    RecordPendingTextDeletion({}, 0);
    RecordPendingTextCopy({}, 0, Entry(0));
    // The checks allow a lower count, since filing the full list may empty it before the new
    // record goes in.
    EXPECT_LE(PendingUndoStore.TextIndexCount, kPendingTextCapacity);
    EXPECT_LE(PendingUndoStore.TextEntryCount, kPendingTextCapacity);
}

} // namespace
