// The OCR menu's handlers that order the recognition steps: the settings dialog, Build Strings,
// Split Strings on Space, the two character-size picks, Unify String Heights and the dictionary.
#include "shell/commands/ocr_commands.h"

#include "core/settings/state.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "recognition/nets/net_files.h"
#include "recognition/nets/state.h"
#include "recognition/text_strings/text_strings.h"
#include "recognition/ocr/strings.h"
#include "recognition/ocr/text_areas.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/menu_state.h"
#include "shell/commands/about_help_commands.h"
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/vector_store/text_table_state.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/gdi.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/state.h"
#include "recognition/ocr/dictionary.h"
#include "recognition/ocr/labelling.h"
#include "recognition/ocr/proofreading.h"
#include "recognition/ocr/state.h"
#include "recognition/training/character_picks.h"
#include "recognition/training/state.h"
#include "shell/app/state.h"
#include "shell/app/tool_completion.h"
#include "vectorize/templates/run_templates.h"
#include "view/display/view_mapping.h"
#include "view/painter/state.h"
#include "view/painter/tool_cursor.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace ui = platform::ui;
using ui::WindowHandle;

namespace {

enum : int {
    MaxSizeEdit = 2213,
    MinSizeEdit = 2214,
    RecognitionLimitEdit = 1064,
    SpaceLimitEdit = 1065,
    SplitCheck = 1088,
    SplitRatioEdit = 1066,
    StandardRadio = 1059,
    UserRadio = 1062,
    NetList = 2209,
    Rotation0Radio = 1073,
    Rotation90Radio = 1075,
    Rotation180Radio = 1077,
    Rotation270Radio = 1074,
    RotationAutoRadio = 1076,
    StringsRadio = 1083,
    CharsRadio = 1087,
    OcrSettingsHelpContext = 96,
};

// The window is checked first, and the view is repainted without erasing its background.
void Repaint(WindowHandle window) {
    if (ui::IsWindow(window)) (void)ui::InvalidateRect(window, nullptr, false);
}

// The inner block gives the device context back before the repaint is asked for. Display mode 1 is
// the one the settings dialog shows as strings, so the new strings are what the repaint shows.
int BuildStrings(WindowHandle window) {
    {
        const ui::WindowDc dc(window);
        (void)BuildTextStrings(dc.get());
    }
    ApplicationDefaults.OcrDisplayMode = 1;
    Repaint(window);
    return 0;
}

int ToggleSplitStringsOnSpace(WindowHandle window) {
    int& split = ApplicationDefaults.OcrSplitStringsOnSpace;
    split = split == 1 ? 0 : 1;
    SetMenuCheck(window, SplitStringsOnSpaceCommand, split == 1);
    return 0;
}

// The fields the dialog edits, kept on opening for Cancel.
struct OcrSettingsCopy {
    // KeepSettings fills these members by position, so a member added or moved here has to be
    // added or moved at the same place in its list.
    int maxSize, minSize, recognitionLimit, spaceLimit, standard, user, rotation, display, split;
    double ratio;
};

OcrSettingsCopy KeepSettings() {
    const ApplicationDefaultsRecord& d = ApplicationDefaults;
    return {d.OcrMaxCharSize, d.OcrMinCharSize,    d.OcrRecognitionLimit, d.OcrSpaceLimit,
            d.OcrStandardSetOn, d.OcrUserSetOn,    d.OcrRotation,         d.OcrDisplayMode,
            d.OcrSplitTouching, d.OcrSplitRatio};
}

void RestoreSettings(const OcrSettingsCopy& k) {
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    // The largest size lives in three fields that are set together here, in EditChanged and in the
    // two character picks. Restoring one alone would leave the working sizes at the cancelled
    // value.
    d.OcrMaxCharSize = d.OcrWorkingMaxCharSize1 = d.OcrWorkingMaxCharSize2 = k.maxSize;
    d.OcrMinCharSize = k.minSize;
    d.OcrRecognitionLimit = k.recognitionLimit;
    d.OcrSpaceLimit = k.spaceLimit;
    d.OcrStandardSetOn = k.standard;
    d.OcrUserSetOn = k.user;
    d.OcrRotation = k.rotation;
    d.OcrDisplayMode = k.display;
    d.OcrSplitTouching = k.split;
    d.OcrSplitRatio = k.ratio;
}

// The name after the last backslash (or slash) of a path; the whole path when it has none.
std::string SelectionNameOf(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The casts to unsigned char are needed because tolower is undefined for negative values, which a
// plain char gives for accented letters.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The files of a folder matching the extension, then its subfolders in brackets, each sorted.
std::vector<std::string> ListFolder(const std::string& folder, const std::string& extension) {
    std::vector<std::string> files, folders;
    // The error code forms are used so that a folder that cannot be read ends the loop instead of
    // throwing. An empty folder name means the current directory.
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (it->is_directory(error)) {
            folders.push_back("[" + name + "]");
        } else {
            // Equal length together with the prefix test makes this a whole comparison without
            // regard to case: ".NET" matches ".net", but ".nets" does not.
            const std::string ext = it->path().extension().string();
            if (ext.size() == extension.size() && StartsWithNoCase(ext, extension)) files.push_back(name);
        }
    }
    // Files and folders are sorted apart, so the bracketed folders stay together at the end of the
    // list. The order is by character code, with capitals before small letters.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    files.insert(files.end(), folders.begin(), folders.end());
    return files;
}

void FillNetList(WindowHandle dialog, const std::string& selectionName) {
    (void)ui::ResetItems(dialog, NetList);
    for (const std::string& name : ListFolder(Shell.ProgramDirectory, ".net"))
        (void)ui::AddItemString(dialog, NetList, name);
    // With no name to look for, the index stays -1 and the list shows no selection.
    const int found = selectionName.empty() ? -1 : ui::FindItemString(dialog, NetList, selectionName);
    (void)ui::SetCurSel(dialog, NetList, found);
}

// The 0 for an unknown rotation matches none of the buttons, so CheckRotation then clears all
// five.
int RotationButtonOf(int rotation) {
    switch (rotation) {
    case 0: return Rotation0Radio;
    case 90: return Rotation90Radio;
    case 180: return Rotation180Radio;
    case 270: return Rotation270Radio;
    case -1: return RotationAutoRadio;
    default: return 0;
    }
}

// The inverse of RotationButtonOf. Rotation0Radio has no case of its own, as the default already
// gives 0.
int RotationOfButton(int id) {
    switch (id) {
    case Rotation90Radio: return 90;
    case Rotation180Radio: return 180;
    case Rotation270Radio: return 270;
    case RotationAutoRadio: return -1;
    default: return 0;
    }
}

void CheckRotation(WindowHandle dialog, int rotation) {
    for (int id : {Rotation0Radio, Rotation90Radio, Rotation180Radio, Rotation270Radio, RotationAutoRadio})
        (void)ui::CheckDlgButton(dialog, id, id == RotationButtonOf(rotation) ? ui::BST_CHECKED : ui::BST_UNCHECKED);
}

void CheckCharacterSet(WindowHandle dialog) {
    const ApplicationDefaultsRecord& d = ApplicationDefaults;
    (void)ui::CheckDlgButton(dialog, StandardRadio, d.OcrStandardSetOn == 1 ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    (void)ui::CheckDlgButton(dialog, UserRadio, d.OcrUserSetOn == 1 ? ui::BST_CHECKED : ui::BST_UNCHECKED);
}

// The two buttons are tested separately, so a stored mode other than 0 or 1 leaves both unchecked.
void CheckDisplay(WindowHandle dialog) {
    const int display = ApplicationDefaults.OcrDisplayMode;
    (void)ui::CheckDlgButton(dialog, StringsRadio, display == 1 ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    (void)ui::CheckDlgButton(dialog, CharsRadio, display == 0 ? ui::BST_CHECKED : ui::BST_UNCHECKED);
}

unsigned EditValue(WindowHandle dialog, int id) {
    bool translated = false;
    const unsigned value = ui::GetDlgItemInt(dialog, id, &translated, false);
    // An empty field or one that is no number reads as 0. The callers depend on that and replace 0
    // by a default or raise it to their lowest value.
    return translated ? value : 0u;
}

// The cap comes before the conversion, since a large unsigned value could turn negative as an int:
// 3000000000 becomes 1000000.
int ClampedInt(unsigned value) { return int(std::min(value, 1000000u)); }

enum : int { UnifiedHeightEdit = 1000, UnifyHeightHelpContext = 2503, kLowestUnifiedHeight = 6 };

// OCR > Unify String Heights...: one height, at least 6, for every string in the view.
int UnifyStringHeights(WindowHandle window) {
    // The typed height stays in this local until OK, so Cancel and closing the window leave
    // Ocr.UnifiedTextHeight as it was.
    unsigned typed = unsigned(Ocr.UnifiedTextHeight);
    // The flag is shared by the program's dialogs. It is cleared here because the test after the
    // dialog would otherwise read what an earlier one left.
    Shell.DialogCancelled = 0;
    (void)ui::DialogBox("OCRSTRINGUNIFIEDHEIGHT", window,
                        [&](WindowHandle dialog, unsigned message, ui::WPARAM w, ui::LPARAM) -> intptr_t {
                            if (message == ui::WM_INITDIALOG) {
                                (void)ui::SetDlgItemInt(dialog, UnifiedHeightEdit, typed, false);
                                return 1;
                            }
                            if (message == ui::WM_CLOSE) {
                                Shell.DialogCancelled = 1;
                                (void)ui::EndDialog(dialog, ui::IDCANCEL);
                                return 1;
                            }
                            if (message != ui::WM_COMMAND) return 0;
                            switch (int(ui::LoWord(w))) {
                            case UnifiedHeightEdit:
                                // The number is read again on each change of the field and not at
                                // OK. A field emptied by the user makes it 0.
                                if (ui::HiWord(w) == ui::EN_CHANGE) typed = EditValue(dialog, UnifiedHeightEdit);
                                return 1;
                            case ui::IDOK:
                                // The lower limit is applied here and not while typing, so "12"
                                // can be typed through its "1". A height of 4, or an empty field,
                                // is stored as 6.
                                Ocr.UnifiedTextHeight = std::max(ClampedInt(typed), int(kLowestUnifiedHeight));
                                (void)ui::EndDialog(dialog, ui::IDOK);
                                return 1;
                            case ui::IDCANCEL:
                                Shell.DialogCancelled = 1;
                                (void)ui::EndDialog(dialog, ui::IDCANCEL);
                                return 1;
                            case 3:
                                (void)ShowHelpTopic(dialog, UnifyHeightHelpContext);
                                return 1;
                            default:
                                return 0;
                            }
                        });
    if (Shell.DialogCancelled == 1) return 0;
    const platform::gdi::Rect& v = PixelAccess.ViewRect;
    (void)UnifyTextHeights(v.left, v.top, v.right, v.bottom, Ocr.UnifiedTextHeight);
    Repaint(window);
    return 0;
}

// The state behind the OCR settings dialog. Its controls write straight into ApplicationDefaults
// as they change, so OK has little left to do. Cancel and closing the window put back the copy in
// `kept`, which is taken when the object is made, before the dialog opens.
struct OcrSettingsDialog {
    OcrSettingsCopy kept = KeepSettings();
    std::string selectionName = SelectionNameOf(ApplicationDefaults.UserNetFile);
    bool opening = true; // the edits' own filling on opening changes nothing

    void Open(WindowHandle dialog) {
        const ApplicationDefaultsRecord& d = ApplicationDefaults;
        (void)ui::SetDlgItemInt(dialog, MaxSizeEdit, unsigned(d.OcrMaxCharSize), false);
        (void)ui::SetDlgItemInt(dialog, MinSizeEdit, unsigned(d.OcrMinCharSize), false);
        (void)ui::SetDlgItemInt(dialog, RecognitionLimitEdit, unsigned(d.OcrRecognitionLimit), false);
        (void)ui::SetDlgItemInt(dialog, SpaceLimitEdit, unsigned(d.OcrSpaceLimit), false);
        CheckCharacterSet(dialog);
        // The list of nets is filled only while the user set is on. Choosing the standard set
        // empties it and choosing the user set fills it again, so an empty list goes with the
        // standard set.
        if (d.OcrUserSetOn == 1) FillNetList(dialog, selectionName);
        CheckRotation(dialog, d.OcrRotation);
        CheckDisplay(dialog);
        char ratio[32];
        (void)std::snprintf(ratio, sizeof ratio, "%.2f", d.OcrSplitRatio);
        (void)ui::SetDlgItemText(dialog, SplitRatioEdit, ratio);
        (void)ui::CheckDlgButton(dialog, SplitCheck, d.OcrSplitTouching == 1 ? ui::BST_CHECKED : ui::BST_UNCHECKED);
        // This has to stay last. Filling an edit sends EN_CHANGE, and Command passes that to
        // EditChanged once `opening` is false, which would limit a setting against others not yet
        // shown.
        opening = false;
    }

    // Runs on every change of a field, so it also sees half-typed numbers. It limits what is
    // stored and leaves the field's text alone, so the dialog may show a number other than the one
    // in force.
    void EditChanged(WindowHandle dialog, int id) {
        ApplicationDefaultsRecord& d = ApplicationDefaults;
        switch (id) {
        case MaxSizeEdit: {
            int value = ClampedInt(EditValue(dialog, id));
            // Zero or an empty field brings back the default, read from a freshly made settings
            // record.
            if (value == 0) value = ApplicationDefaultsRecord{}.OcrMaxCharSize;
            d.OcrMaxCharSize = d.OcrWorkingMaxCharSize1 = d.OcrWorkingMaxCharSize2 = value;
            break;
        }
        case MinSizeEdit: {
            int value = ClampedInt(EditValue(dialog, id));
            if (value == 0) value = 6;
            // The smallest size may not pass the largest: with a largest size of 40, typing 55
            // stores 40. A largest size of 0 sets no limit.
            if (d.OcrMaxCharSize > 0 && value > d.OcrMaxCharSize) value = d.OcrMaxCharSize;
            d.OcrMinCharSize = value;
            break;
        }
        case RecognitionLimitEdit:
            // Stored within 0..100; the value cannot be negative because the field is read as
            // unsigned.
            d.OcrRecognitionLimit = std::min(ClampedInt(EditValue(dialog, id)), 100);
            break;
        case SpaceLimitEdit:
            // An empty field gives 0 and is stored as 1.
            d.OcrSpaceLimit = std::max(ClampedInt(EditValue(dialog, id)), 1);
            break;
        case SplitRatioEdit: {
            // Six characters are read at most, and the result is held to 0.25..4: "0.1" is stored
            // as 0.25 and "9" as 4.
            const std::string text = ui::GetDlgItemText(dialog, id).substr(0, 6);
            const double ratio = std::strtod(text.c_str(), nullptr);
            // A text that is no number gives 0 and so the lowest ratio; NaN cannot come from strtod
            // of six characters other than "nan", which the clamp below also catches.
            d.OcrSplitRatio = !(ratio >= 0.25) ? 0.25 : ratio > 4.0 ? 4.0 : ratio;
            break;
        }
        default:
            break;
        }
    }

    // Choosing another file loads it at once; an entry in brackets is a folder, not a net.
    void NetChosen(WindowHandle dialog) {
        // The list belongs to the user set, so a choice that arrives while the standard set is on
        // changes nothing.
        if (ApplicationDefaults.OcrUserSetOn != 1) return;
        const int chosen = ui::GetCurSel(dialog, NetList);
        if (chosen < 0) return;
        const std::string name = ui::GetItemString(dialog, NetList, chosen);
        // Choosing the current net again returns here, which saves loading the same file a second
        // time.
        if (name.empty() || name == selectionName || name.front() == '[') return;
        selectionName = name;
        // The directory and the name are joined with nothing between them, so ProgramDirectory has
        // to end in its own separator.
        ApplicationDefaults.UserNetFile = Shell.ProgramDirectory + name;
        // The result of the load goes into UserNetLoaded, while the name and path above are
        // changed whether or not the load succeeds.
        Nets.UserNetLoaded = LoadNeuralNet(ApplicationDefaults.UserNetFile, UserNet());
    }

    // Returns 1 for an id it deals with and 0 for others, which the dialog callback passes on as
    // its own answer.
    intptr_t Command(WindowHandle dialog, int id, unsigned code) {
        ApplicationDefaultsRecord& d = ApplicationDefaults;
        switch (id) {
        case MaxSizeEdit:
        case MinSizeEdit:
        case RecognitionLimitEdit:
        case SpaceLimitEdit:
        case SplitRatioEdit:
            if (code == ui::EN_CHANGE && !opening) EditChanged(dialog, id);
            return 1;
        case SplitCheck:
            d.OcrSplitTouching = d.OcrSplitTouching == 1 ? 0 : 1;
            (void)ui::CheckDlgButton(dialog, SplitCheck, d.OcrSplitTouching == 1 ? ui::BST_CHECKED : ui::BST_UNCHECKED);
            return 1;
        case StandardRadio:
            // Exactly one of the two sets is on after either button, and CheckCharacterSet redraws
            // both buttons from the two flags.
            d.OcrStandardSetOn = 1;
            d.OcrUserSetOn = 0;
            CheckCharacterSet(dialog);
            (void)ui::ResetItems(dialog, NetList);
            return 1;
        case UserRadio:
            d.OcrStandardSetOn = 0;
            d.OcrUserSetOn = 1;
            CheckCharacterSet(dialog);
            FillNetList(dialog, selectionName);
            return 1;
        case NetList:
            NetChosen(dialog);
            return 1;
        case Rotation0Radio:
        case Rotation90Radio:
        case Rotation180Radio:
        case Rotation270Radio:
        case RotationAutoRadio:
            // Both radio groups store the setting first and then set all their buttons from it, so
            // the dialog shows what is stored.
            d.OcrRotation = RotationOfButton(id);
            CheckRotation(dialog, d.OcrRotation);
            return 1;
        case StringsRadio:
        case CharsRadio:
            d.OcrDisplayMode = id == StringsRadio ? 1 : 0;
            CheckDisplay(dialog);
            return 1;
        case ui::IDOK:
            // EditChanged checks the smallest size only when that field changes. If the largest is
            // lowered afterwards the pair can be out of order: with 20 as the smallest and 12
            // typed as the largest, OK stores 12 for both.
            if (d.OcrMinCharSize > d.OcrMaxCharSize) d.OcrMinCharSize = d.OcrMaxCharSize;
            (void)ui::EndDialog(dialog, ui::IDOK);
            return 1;
        case ui::IDCANCEL:
            // The user net chosen meanwhile stays loaded under its name.
            RestoreSettings(kept);
            (void)ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        case 3:
            (void)ShowHelpTopic(dialog, OcrSettingsHelpContext);
            return 1;
        default:
            return 0;
        }
    }
};

int OcrSettingsHandler(WindowHandle window) {
    // The mode is compared after the dialog has ended. Cancel has put it back by then, so the view
    // is repainted only when the mode really changed.
    const int displayBefore = ApplicationDefaults.OcrDisplayMode;
    OcrSettingsDialog state;
    (void)ui::DialogBox("OCRSETTINGS_GDX", window,
                        [&](WindowHandle dialog, unsigned message, ui::WPARAM w, ui::LPARAM) -> intptr_t {
                            if (message == ui::WM_INITDIALOG) {
                                state.Open(dialog);
                                return 1;
                            }
                            if (message == ui::WM_CLOSE) {
                                // Closing by the title bar counts as Cancel and restores the
                                // settings in the same way.
                                RestoreSettings(state.kept);
                                (void)ui::EndDialog(dialog, ui::IDCANCEL);
                                return 1;
                            }
                            if (message != ui::WM_COMMAND) return 0;
                            return state.Command(dialog, int(ui::LoWord(w)), ui::HiWord(w));
                        });
    if (ApplicationDefaults.OcrDisplayMode != displayBefore) Repaint(window);
    return 0;
}


// OCR > Dictionary...: proof-reading the strings of the view one at a time against a word list.
enum : int {
    DictText = 2601,
    DictStringSpin = 2607,
    DictWordSpin = 2608,
    DictStringLabel = 2610,
    DictWordLabel = 2611,
    DictSpellCheck = 2614,
    DictIgnore = 2618,
    DictAddWord = 2619,
    DictSuggestions = 2613,
    DictChange = 2617,
    DictDelete = 2615,
    DictUndoDelete = 2620,
    DictRotation0 = 2621,
    DictRotation90 = 2622,
    DictRotation180 = 2623,
    DictRotation270 = 2624,
    DictZoomIn = 2606,
    DictZoomOut = 2609,
    DictWordLists = 2210,
    DictShowString = 2605,
    DictSelectWord = 2616,
    DictCheckWord = 2625,
    DictionaryHelpContext = 47,
};

constexpr const char* kStoreErrorCaption = "OCR Temp File Error";
constexpr const char* kListErrorCaption = "Dictionary File Error";

// The state of the proof-reading dialog. `visit` lists the string table's indices to go through,
// `position` is a place in that list, and `index` is the table index found there. `text` is the
// stored text of that string, cut into `words`, with `word` the current one. ShowString moves to a
// string and calls SelectWord for its words. A method that can end the dialog sets `closed`, which
// callers have to test before going on.
struct DictionaryDialog {
    WindowHandle main;
    std::vector<int> visit;
    int position = 0;
    int index = -1;
    std::string text;
    TextFontRecord font;
    std::vector<WordSpan> words;
    int word = 0;
    std::string currentWord;
    // Room for one index only, so Undo Delete brings back just the last string deleted, and -1
    // means there is none.
    int lastDeleted = -1;
    // Says that the next look at the text field is to be stored. Without it TakeText ignores the
    // field unless Enter is down, so plain typing does not rewrite the string.
    bool takeEdit = false;
    bool closed = false;
    std::string wordListName = kDefaultWordListName;
    // How much of the raster is fitted into the panel along and across the text. Larger values
    // take in more of it and so show the text smaller.
    double zx = 1.0, zy = 1.0;
    platform::gdi::Rect panel{};       // the image panel in client pixels
    platform::gdi::Rect panelMarker{}; // the red marker round the string's ink, in client pixels

    void Close(WindowHandle dialog) {
        // Set before the dialog is ended, because messages can still arrive afterwards and the
        // callback drops them by this flag.
        closed = true;
        (void)ui::EndDialog(dialog, ui::IDOK);
    }
    // Gives -1 for an empty list, which is why ShowString raises the upper bound to 0 before it
    // clamps.
    int LastPosition() const { return int(visit.size()) - 1; }
    // A string without words still counts as having one, so the label reads "Word 1 of 1" and the
    // up-down gets the range 0..0.
    int LastWord() const { return std::max(0, int(words.size()) - 1); }

    // The visit list again; false (after the message, the dialog closed) when it is empty.
    bool Visit(WindowHandle dialog) {
        // An empty string table is answered here without asking ProofreadStrings. The list is made
        // again after a deletion and its undoing, as both change which strings belong in it.
        visit = TextStrings.TextStringLast < 0 ? std::vector<int>{} : ProofreadStrings(PixelAccess.ViewRect);
        if (!visit.empty()) return true;
        (void)ShowMessage("No strings exist", kStoreErrorCaption);
        Close(dialog);
        return false;
    }

    void ShowString(WindowHandle dialog) {
        // Callers may hand over a position that is out of range. It is brought back into the list
        // here, and an empty list then returns before the table is touched.
        position = std::clamp(position, 0, std::max(0, LastPosition()));
        if (visit.empty()) return;
        index = visit[size_t(position)];
        (void)ui::SendDlgItemMessage(dialog, DictStringSpin, ui::UDM_SETPOS, 0, ui::MakeLParam(position, 0));
        // The store file held in the shared state is dropped before the read, and again after a
        // good one, so the dialog does not hold it while waiting for the user.
        TextStrings.TextStoreFile.reset();
        std::string read;
        if (!ReadTextString(index, &read, &font)) {
            (void)ShowMessage(FormatMessage("%s %s", TextStorePath().c_str(), "has not been opened"),
                              kStoreErrorCaption);
            Close(dialog);
            return;
        }
        TextStrings.TextStoreFile.reset();
        // TakeText cuts the field at the same limit. Without the cut here a longer string would
        // look changed as soon as the field was compared with it.
        text = read.substr(0, kProofreadTextLimit);
        (void)ui::SetDlgItemText(dialog, DictText, text);
        (void)ui::SetDlgItemText(dialog, DictStringLabel,
                                 FormatMessage("String %d of %d\n", position + 1, LastPosition() + 1));
        const int direction = ReadingDirectionOf(TextStrings.TextStringTable[size_t(index)].Angle);
        const int checked = direction == 90    ? DictRotation90
                            : direction == 180 ? DictRotation180
                            : direction == 270 ? DictRotation270
                                               : DictRotation0;
        for (int id : {DictRotation0, DictRotation90, DictRotation180, DictRotation270})
            (void)ui::CheckDlgButton(dialog, id, id == checked ? ui::BST_CHECKED : ui::BST_UNCHECKED);
        DrawImage(dialog);
        // Showing a string starts again at its first word, also when it is merely redrawn after a
        // zoom or a turn.
        word = 0;
        SelectWord(dialog);
    }

    // The piece of the raster round the current string, turned so that its text reads from left to
    // right, stretched into the panel with the string's ink marked in red.
    void DrawImage(WindowHandle dialog) {
        namespace gdi = platform::gdi;
        // Cleared first, so that an early return does not leave the marker of the string shown
        // before.
        panelMarker = {};
        if (index < 0 || panel.right <= panel.left || panel.bottom <= panel.top) return;
        const gdi::DcHandle dc = ui::GetDC(dialog);
        if (!dc) return;
        const int panelWidth = panel.right - panel.left, panelHeight = panel.bottom - panel.top;
        // The whole panel is made white first, so it is blank and not stale when there is no
        // raster to show or the bitmap cannot be made.
        const gdi::BrushHandle white = gdi::CreateSolidBrush(gdi::Rgb(255, 255, 255));
        (void)gdi::FillRect(dc, panel, white);
        (void)gdi::DeleteObject(white);
        const auto& header = WorkingRaster.BitMapInfo.bmiHeader;
        // A negative height in the header means rows stored from the top down, so the size is
        // taken without its sign.
        const int rasterWidth = std::abs(header.biWidth), rasterHeight = std::abs(header.biHeight);
        const TextStringRecord& s = TextStrings.TextStringTable[size_t(index)];
        const TextInkBox ink = TextStrings.TextInkBoxTable[size_t(index)];
        const int r = ReadingDirectionOf(s.Angle);
        // For directions 0 and 180 the text runs along the raster's x axis, otherwise along y. The
        // lengths and limits below swap their axes by this.
        const bool alongX = r == 0 || r == 180;
        const int cx = (ink.left + ink.right) / 2, cy = (ink.top + ink.bottom) / 2;
        const int length = alongX ? ink.right - ink.left + 1 : ink.bottom - ink.top + 1;
        // The stored height is preferred. Without one, the ink box's extent across the text serves
        // instead, with both edges counted.
        const double height = s.Height > 0 ? s.Height : double(alongX ? ink.bottom - ink.top + 1 : ink.right - ink.left + 1);
        // Half the length to show, measured from the middle of the ink. A string 500 pixels long
        // at zx 1 takes 300 to each side, and a short one at least 200, so its surroundings stay
        // visible. The upper limit keeps the conversion to int in range.
        const int along = int(std::min(std::max(200.0, 0.6 * zx * length), 1.0e6));
        // Two text heights to each side at zy 1: a height of 20 takes 40 pixels above and 40 below
        // the middle.
        const int across = int(std::min(std::max(1.0, 2.0 * zy * height), 1.0e6));
        const int halfX = alongX ? along : across, halfY = alongX ? across : along;
        const int left = std::max(0, cx - halfX), right = std::min(rasterWidth - 1, cx + halfX);
        const int top = std::max(0, cy - halfY), bottom = std::min(rasterHeight - 1, cy + halfY);
        // Ink lying wholly outside the raster leaves an empty range after the limits above, and
        // then nothing is sampled.
        if (WorkingRaster.RasterDC && left <= right && top <= bottom) {
            // (u, v): along and across the text as it reads from left to right.
            const auto turn = [&](int x, int y, int* u, int* v) {
                // For direction 90 the text runs down the raster with its top to the right. With
                // top 100 and right 400, the point (390, 150) gives u 50 and v 10. The switch in
                // the sampling loop is the inverse of this one and has to be changed along with
                // it.
                switch (r) {
                case 90: *u = y - top, *v = right - x; break;
                case 180: *u = right - x, *v = bottom - y; break;
                case 270: *u = bottom - y, *v = x - left; break;
                default: *u = x - left, *v = y - top; break;
                }
            };
            const int width = alongX ? right - left + 1 : bottom - top + 1;
            const int rows = alongX ? bottom - top + 1 : right - left + 1;
            // Sampled straight at the panel's size: a long string at a high zoom reaches far across
            // a big scan, and the panel shows no more than its own pixels of it.
            gdi::BitmapInfoBlock info;
            info.bmiHeader.biWidth = panelWidth;
            // The negative height asks for rows from the top down, so row py of the panel is
            // simply row py of the bits.
            info.bmiHeader.biHeight = -panelHeight;
            info.bmiHeader.biBitCount = 24;
            uint8_t* bits = nullptr;
            const gdi::DcHandle memory = gdi::CreateCompatibleDc(dc);
            const gdi::BitmapHandle image = memory ? gdi::CreateDibSection(memory, info, &bits) : gdi::BitmapHandle{};
            if (image && bits) {
                // The rows of a DIB are padded, so the next row is found by the stride and not by
                // three bytes times the width.
                const size_t stride = gdi::GetDibStride(image);
                for (int py = 0; py < panelHeight; ++py)
                    for (int px = 0; px < panelWidth; ++px) {
                        // Each panel pixel takes one raster pixel: over 1000 pixels of text in a
                        // panel 500 wide, px 250 reads u 500. The product is made in 64 bits
                        // because a wide piece times the panel width can pass the range of int.
                        const int u = int(int64_t(px) * width / panelWidth), v = int(int64_t(py) * rows / panelHeight);
                        int x = left + u, y = top + v;
                        switch (r) {
                        case 90: x = right - v, y = top + u; break;
                        case 180: x = right - u, y = bottom - v; break;
                        case 270: x = left + v, y = bottom - u; break;
                        default: break;
                        }
                        gdi::ColorRef c = gdi::GetPixel(WorkingRaster.RasterDC, x, y);
                        // A pixel that cannot be read comes out white, like the empty panel.
                        if (c == gdi::ClrInvalid) c = gdi::Rgb(255, 255, 255);
                        uint8_t* p = bits + stride * size_t(py) + size_t(px) * 3;
                        // A 24-bit DIB keeps its bytes in the order blue, green, red.
                        p[0] = gdi::GetBValue(c), p[1] = gdi::GetGValue(c), p[2] = gdi::GetRValue(c);
                    }
                // The earlier bitmap is selected back after the copy, because a bitmap cannot be
                // deleted while a device context still holds it.
                const gdi::BitmapHandle old = gdi::SelectObject(memory, image);
                (void)gdi::BitBlt(dc, panel.left, panel.top, panelWidth, panelHeight, memory, 0, 0, gdi::SRCCOPY);
                (void)gdi::SelectObject(memory, old);
                // The ink box in the panel, five pixels wider all round and kept inside it.
                int u0 = 0, v0 = 0, u1 = 0, v1 = 0;
                // Two opposite corners are enough, but a turn may exchange which is the smaller,
                // so the marker takes the minimum and maximum of each pair.
                turn(ink.left, ink.top, &u0, &v0);
                turn(ink.right, ink.bottom, &u1, &v1);
                const double sx = double(panelWidth) / width, sy = double(panelHeight) / rows;
                // The far edge gets one added before scaling, so that the last ink pixel is
                // covered whole. Ink from u 100 to 199 at a scale of 0.5 runs from 50 to 100, and
                // the marker from 45 to 105, counted from the panel's left edge.
                panelMarker = {
                    std::max(panel.left, panel.left + int(std::floor(std::min(u0, u1) * sx)) - 5),
                    std::max(panel.top, panel.top + int(std::floor(std::min(v0, v1) * sy)) - 5),
                    std::min(panel.right - 1, panel.left + int(std::ceil((std::max(u0, u1) + 1) * sx)) + 5),
                    std::min(panel.bottom - 1, panel.top + int(std::ceil((std::max(v0, v1) + 1) * sy)) + 5)};
                const gdi::PenHandle red = gdi::CreatePen(gdi::PS_SOLID, 0, gdi::Rgb(255, 0, 0));
                const gdi::GdiObject oldPen = gdi::SelectObject(dc, red);
                // The hollow brush keeps the image inside the marker visible. The call adds one to
                // the right and bottom edges because GDI leaves those out, and the old pen goes
                // back before the red one is deleted.
                const gdi::GdiObject oldBrush = gdi::SelectObject(dc, gdi::GetStockObject(gdi::HOLLOW_BRUSH));
                (void)gdi::Rectangle(dc, panelMarker.left, panelMarker.top, panelMarker.right + 1, panelMarker.bottom + 1);
                (void)gdi::SelectObject(dc, oldBrush);
                (void)gdi::SelectObject(dc, oldPen);
                (void)gdi::DeleteObject(red);
            }
            if (image) (void)gdi::DeleteObject(image);
            if (memory) (void)gdi::DeleteDc(memory);
        }
        // The frame comes last so that neither the image nor the marker covers it.
        const gdi::BrushHandle black = gdi::CreateSolidBrush(gdi::Rgb(0, 0, 0));
        (void)gdi::FrameRect(dc, panel, black);
        (void)gdi::DeleteObject(black);
        (void)ui::ReleaseDC(dialog, dc);
    }

    // Cuts the words from `text` afresh each time, so the same call serves after a step and after
    // the text was changed. `word` is brought back into range in case the string now has fewer
    // words.
    void SelectWord(WindowHandle dialog) {
        words = SplitWords(text);
        word = std::clamp(word, 0, LastWord());
        (void)ui::SendDlgItemMessage(dialog, DictWordSpin, ui::UDM_SETRANGE32, 0, LastWord());
        (void)ui::SendDlgItemMessage(dialog, DictWordSpin, ui::UDM_SETPOS, 0, ui::MakeLParam(word, 0));
        (void)ui::SetDlgItemText(dialog, DictWordLabel, FormatMessage("Word %d of %d\n", word + 1, LastWord() + 1));
        // The span includes its last character, hence the + 1: a word at 4..7 takes four
        // characters. Without words the current word is empty, and CheckWord passes it.
        currentWord = words.empty() ? std::string()
                                    : text.substr(size_t(words[size_t(word)].first),
                                                  size_t(words[size_t(word)].last - words[size_t(word)].first + 1));
        (void)ui::SetFocus(ui::GetDlgItem(dialog, DictText));
    }

    // As with the nets, the directory has to bring its own separator at the end.
    std::string WordListPath() const { return Shell.ProgramDirectory + wordListName; }

    // Looks the current word up; when it is not in the list its suggestions fill the list. False
    // also when the list cannot be read (the dialog is then closed).
    bool CheckWord(WindowHandle dialog) {
        // The list is read from its file at each check, so a word just added, or another list just
        // chosen, counts from the next check on.
        std::vector<std::string> list;
        if (ReadWordList(WordListPath(), &list) != WordListFault::None) {
            (void)ShowMessage(FormatMessage("%s %s", WordListPath().c_str(), "has not been opened"),
                              kListErrorCaption);
            Close(dialog);
            return false;
        }
        (void)ui::ResetItems(dialog, DictSuggestions);
        // An empty word counts as found, so SpellCheck goes past strings without words instead of
        // stopping at them.
        if (currentWord.empty() || LookUpWord(list, currentWord)) return true;
        // The best suggestion, when there is one, is selected in the list, so that Change can take
        // it without a further choice.
        const Suggestions s = SuggestWords(list, currentWord);
        for (const std::string& w : s.words) (void)ui::AddItemString(dialog, DictSuggestions, w);
        (void)ui::SetCurSel(dialog, DictSuggestions, s.best.empty() ? -1 : ui::FindItemStringExact(dialog, DictSuggestions, s.best));
        (void)ui::MessageBeep(ui::MB_ICONEXCLAMATION);
        return false;
    }

    // From the current word on, string by string, to the first word the list does not hold.
    void SpellCheck(WindowHandle dialog) {
        (void)ui::SetFocus(ui::GetDlgItem(dialog, DictText));
        for (;;) {
            // CheckWord answers false both for an unknown word and after closing the dialog on an
            // unreadable list. Either way the run stops, and an unknown word stays current with
            // its suggestions listed.
            if (!CheckWord(dialog) || closed) return;
            if (word == LastWord() && position == LastPosition()) {
                (void)ShowMessage("Last Word Encountered!\n", "OCR Dictionary");
                return;
            }
            if (word < LastWord()) {
                ++word;
                SelectWord(dialog);
            } else {
                // ShowString starts the next string at word 0, so `word` needs no reset here. It
                // can also close the dialog when the text cannot be read.
                ++position;
                ShowString(dialog);
                if (closed) return;
            }
        }
    }

    // Leaves the current word as it stands and takes the check up again at the next one. Change
    // and AddWord end here too, so all three buttons move on in the same way.
    void Ignore(WindowHandle dialog) {
        (void)ui::ResetItems(dialog, DictSuggestions);
        (void)ui::SetFocus(ui::GetDlgItem(dialog, DictText));
        if (word < LastWord()) {
            ++word;
            SelectWord(dialog);
        } else if (position < LastPosition()) {
            ++position;
            ShowString(dialog);
            if (closed) return;
        } else {
            // On the last word of the last string there is nowhere to go, and no message is shown.
            return;
        }
        SpellCheck(dialog);
    }

    void Change(WindowHandle dialog) {
        const int chosen = ui::GetCurSel(dialog, DictSuggestions);
        // Without a chosen suggestion or a word to replace, the step only shows the current word
        // again and gives the text field the focus.
        if (chosen < 0 || words.empty()) {
            SelectWord(dialog);
            return;
        }
        std::string suggestion = ui::GetItemString(dialog, DictSuggestions, chosen);
        (void)ui::ResetItems(dialog, DictSuggestions);
        // A suggestion equal to the word needs no change to the string, and the check simply moves
        // on.
        if (suggestion != currentWord) {
            suggestion = MatchWordCase(currentWord, suggestion);
            const WordSpan span = words[size_t(word)];
            std::string changed = text;
            changed.replace(size_t(span.first), size_t(span.last - span.first + 1), suggestion);
            // Needed because TakeText ignores the field otherwise. If setting the text brings a
            // notification at once, that call stores it and clears the flag, and the direct call
            // below then finds nothing to do.
            takeEdit = true;
            (void)ui::SetDlgItemText(dialog, DictText, changed.substr(0, kProofreadTextLimit));
            TakeText(dialog); // the edit's own notification may not come when the text is set
            // Storing the text can fail and close the dialog, and moving on would then work on a
            // dialog that has ended.
            if (closed) return;
        }
        Ignore(dialog);
    }

    void AddWord(WindowHandle dialog) {
        if (!AddWordToList(WordListPath(), currentWord)) {
            (void)ShowMessage(FormatMessage("%s %s", WordListPath().c_str(), "has not been opened"),
                              kListErrorCaption);
            Close(dialog);
            return;
        }
        // The check that follows reads the list anew, so further uses of the added word are looked
        // up with it in place.
        Ignore(dialog);
    }

    // The text field as the string's new text, when it is to be taken.
    void TakeText(WindowHandle dialog) {
        // A negative key state means the key is down at the moment, so Enter stores the field even
        // when no button has set takeEdit.
        const bool enter = ui::GetKeyState(ui::VK_RETURN) < 0;
        if (enter) takeEdit = true;
        if (!takeEdit || index < 0) return;
        // Cleared before the work below, because showing a string sets the field again and its
        // notification can come back into this method.
        takeEdit = false;
        const std::string field = ui::GetDlgItemText(dialog, DictText).substr(0, kProofreadTextLimit);
        // Emptying the field deletes the string. One whose text was already empty is left alone,
        // as the field then equals it.
        if (field.empty() && !text.empty()) {
            DeleteString(dialog);
        } else if (field != text) {
            if (!ChangeTextStringText(main, index, field, font)) {
                (void)ShowMessage(FormatMessage("%s %s", TextStorePath().c_str(), "has not been opened"),
                                  kStoreErrorCaption);
                Close(dialog);
                return;
            }
            // Our copy follows the stored text first, since SelectWord cuts the words out of it.
            // The place in the string is kept, as far as the new text still has that many words.
            text = field;
            SelectWord(dialog);
        }
        if (enter) (void)ui::SetFocus(ui::GetDlgItem(dialog, DictText));
    }

    void DeleteString(WindowHandle dialog) {
        DeleteTextStringWithUndo(main, index);
        // Kept as a table index and not as a position, because the visit list is made again on the
        // next line.
        lastDeleted = index;
        if (!Visit(dialog)) return;
        // The position stays, so the following string moves up into its place. After the last
        // string was deleted, the new last one is shown.
        position = std::min(position, LastPosition());
        ShowString(dialog);
    }

    void UndoDelete(WindowHandle dialog) {
        (void)ui::SetFocus(ui::GetDlgItem(dialog, DictText));
        if (lastDeleted < 0) return;
        TextStringRecord& s = TextStrings.TextStringTable[size_t(lastDeleted)];
        // Making Length positive is all that brings the string back into the table. The list made
        // again below then decides whether it is shown.
        s.Length = std::abs(s.Length);
        if (!Visit(dialog)) return;
        const auto found = std::find(visit.begin(), visit.end(), lastDeleted);
        // A string that is no longer in the list leaves the position as it was, and ShowString
        // shows whatever stands there.
        if (found != visit.end()) position = int(found - visit.begin());
        lastDeleted = -1;
        ShowString(dialog);
    }

    void Turn(WindowHandle dialog, int id) {
        // The angles are tenths of a degree counted the opposite way to the buttons, so button 90
        // stores 2700 and button 270 stores 900. AddPickedCharacter uses the same pairs.
        const double angle = id == DictRotation90 ? 2700.0 : id == DictRotation180 ? 1800.0 : id == DictRotation270 ? 900.0 : 0.0;
        if (index >= 0 && TextStrings.TextStringTable[size_t(index)].Angle != angle) TurnTextString(index, angle);
        (void)ui::SetFocus(ui::GetDlgItem(dialog, DictText));
        // Shown again even when the angle was already right, which also sets the radio buttons
        // from the table.
        ShowString(dialog);
    }

    void Zoom(WindowHandle dialog, bool in) {
        // The panel is 100 pixels high inside the text's width.
        const double step = 0.5 * 100.0 / 560.0;
        if (in) {
            // The stops at 1 and 8 return before zy is touched, so the two factors keep step
            // however often a button is pressed at the end.
            if (zx == 1.0) return;
            zx = zx - 0.5 < 1.0 ? 1.0 : zx - 1.0;
            zy -= step;
        } else {
            if (zx == 8.0) return;
            zx = zx + 0.5 > 8.0 ? 8.0 : zx + 1.0;
            zy += step;
        }
        ShowString(dialog);
    }

    bool Open(WindowHandle dialog) {
        platform::gdi::Rect client{};
        // If the client area cannot be had, the panel stays empty and DrawImage returns without
        // drawing.
        if (ui::GetClientRect(dialog, &client))
            panel = {client.left + 15, client.top + 16, client.right - 19, client.top + 16 + 100};
        if (!Visit(dialog)) return false;
        (void)ui::SendDlgItemMessage(dialog, DictStringSpin, ui::UDM_SETRANGE32, 0, LastPosition());
        (void)ui::SendDlgItemMessage(dialog, DictWordSpin, ui::UDM_SETRANGE32, 0, 1);
        position = 0;
        ShowString(dialog);
        // An empty list or an unreadable text has ended the dialog already, so the word lists are
        // not filled.
        if (closed) return false;
        (void)ui::ResetItems(dialog, DictWordLists);
        for (const std::string& name : ListFolder(Shell.ProgramDirectory, ".smh"))
            (void)ui::AddItemString(dialog, DictWordLists, name);
        (void)ui::SetCurSel(dialog, DictWordLists, ui::FindItemStringExact(dialog, DictWordLists, kDefaultWordListName));
        // Reset at the end, since filling the controls above may have sent notifications of its
        // own.
        takeEdit = false;
        lastDeleted = -1;
        return true;
    }

    intptr_t Command(WindowHandle dialog, int id, unsigned code) {
        switch (id) {
        // Any notification of the field comes here, whatever its code; TakeText decides whether
        // the text is to be stored.
        case DictText: TakeText(dialog); return 1;
        case DictShowString: ShowString(dialog); return 1;
        case DictSelectWord: SelectWord(dialog); return 1;
        case DictCheckWord: (void)CheckWord(dialog); return 1;
        case DictSpellCheck: SpellCheck(dialog); return 1;
        case DictIgnore: Ignore(dialog); return 1;
        case DictChange: Change(dialog); return 1;
        case DictAddWord: AddWord(dialog); return 1;
        case DictDelete:
            (void)ui::SetDlgItemText(dialog, DictText, "");
            // The field was emptied first, so TakeText finds no text and takes its deleting
            // branch.
            takeEdit = true;
            TakeText(dialog);
            return 1;
        case DictUndoDelete: UndoDelete(dialog); return 1;
        case DictRotation0:
        case DictRotation90:
        case DictRotation180:
        case DictRotation270: Turn(dialog, id); return 1;
        case DictZoomIn: Zoom(dialog, true); return 1;
        case DictZoomOut: Zoom(dialog, false); return 1;
        case DictWordLists:
            if (code == ui::CBN_CLOSEUP || code == ui::CBN_SELCHANGE) {
                const int chosen = ui::GetCurSel(dialog, DictWordLists);
                const std::string name = chosen < 0 ? std::string() : ui::GetItemString(dialog, DictWordLists, chosen);
                // A bracketed entry is a folder and leaves the list in use unchanged. The new name
                // serves from the next check on.
                if (!name.empty() && name.front() != '[') wordListName = name;
            }
            return 1;
        case ui::IDOK:
        // OK and Cancel do the same, because each change was stored in the string table as it was
        // made.
        case ui::IDCANCEL: Close(dialog); return 1;
        case 3: (void)ShowHelpTopic(dialog, DictionaryHelpContext); return 1;
        default: return 0;
        }
    }

    // The up-down controls: another string, or another word of this one.
    void Stepped(WindowHandle dialog, const ui::UpDownNotify& n) {
        // The notification gives the place before the step and the change, so the target is their
        // sum. It is held at 0 below, and at the last string or word in the two branches.
        const int target = std::max(0, n.pos + n.delta);
        if (n.header.idFrom == DictStringSpin) {
            position = std::min(target, LastPosition());
            ShowString(dialog);
        } else if (n.header.idFrom == DictWordSpin) {
            word = std::min(target, LastWord());
            SelectWord(dialog);
        }
    }
};

int OcrDictionaryHandler(WindowHandle window) {
    // Nothing to proof-read: the message without the dialog.
    if (TextStrings.TextStringLast < 0 || ProofreadStrings(PixelAccess.ViewRect).empty()) {
        (void)ShowMessage("No strings exist", kStoreErrorCaption);
        return 0;
    }
    DictionaryDialog state;
    state.main = window;
    (void)ui::DialogBox("OCRDICTIONARY", window,
                        [&](WindowHandle dialog, unsigned message, ui::WPARAM w, ui::LPARAM l) -> intptr_t {
                            if (message == ui::WM_INITDIALOG) {
                                (void)state.Open(dialog);
                                return 1;
                            }
                            // Once the dialog has been ended, the remaining messages are answered
                            // without reaching the methods below.
                            if (state.closed) return 1;
                            if (message == ui::WM_CLOSE) {
                                state.Close(dialog);
                                return 1;
                            }
                            if (message == ui::WM_PAINT) {
                                // Beginning and ending the paint marks the area as valid, without
                                // which WM_PAINT would keep coming. The image follows afterwards
                                // because DrawImage fetches its own device context.
                                ui::PaintStruct ps;
                                (void)ui::BeginPaint(dialog, &ps);
                                (void)ui::EndPaint(dialog, &ps);
                                state.DrawImage(dialog);
                                return 1;
                            }
                            if (message == ui::WM_NOTIFY && l != 0) {
                                const auto* header = reinterpret_cast<const ui::NotifyHeader*>(l);
                                // The code is tested on the common header first, since only a step
                                // notification carries the longer record that the cast below
                                // reads.
                                if (header->code != ui::UDN_DELTAPOS) return 0;
                                // The step is taken here (the up-down shows the new place).
                                state.Stepped(dialog, *reinterpret_cast<const ui::UpDownNotify*>(l));
                                return 1;
                            }
                            if (message != ui::WM_COMMAND) return 0;
                            return state.Command(dialog, int(ui::LoWord(w)), ui::HiWord(w));
                        });
    Repaint(window);
    return 0;
}

constexpr const char* kRasterPickPrompt = "Position cursor on char and click left mouse button.";
constexpr const char* kVectorPickPrompt = "Draw enclosing rectangle around vector text char";
constexpr const char* kTrainingPickPrompt = "Picking active - Untick Pick>Training Set when done.";

// Sends a command with entering an edit mode leaving the view as it is.
void SendKeepingView(WindowHandle window, int id) {
    // The switch gets its earlier value back after the command, and not simply 1, so a caller that
    // had it off keeps it off.
    int& setsView = ToolSelection.EditModeSetsView;
    const int saved = setsView;
    setsView = 0;
    (void)DispatchCommand(window, id);
    setsView = saved;
}

int RasterCharSizeHandler(WindowHandle window) {
    OcrState& o = Ocr;
    // The command is its own off switch: a second call ends the pick and gives back the pointer.
    // Completing a pick uses this by sending the command again.
    if (o.CharSizeRasterMode == 1) {
        ShowStatusMessage("");
        SetMenuCheck(window, RasterCharSizeCommand, false);
        ToolModes.PointerMode = 1;
        o.CharSizeRasterMode = 0;
        SetMenuEnabled(window, PickTrainingSetCommand, true);
        return 0;
    }
    // The other pick is ended by its own command, and before anything is set here, because ending
    // it turns the pointer back on and enables the training pick.
    if (o.CharSizeVectorMode == 1) (void)DispatchCommand(window, VectorCharSizeCommand);
    // A drawing colour equal to the paper colour refuses the pick before any mode has changed. An
    // index of -1 skips the test.
    if (Colour.DrawColorIndex != -1 && CurrentDrawColourValue() == PixelAccess.PaperColor) {
        (void)ShowMessage("Morvanta does not OCR or Vectorize White color", "Color Selection");
        return 0;
    }
    SendKeepingView(window, RasterEditModeCommand);
    SendKeepingView(window, ViewRasterFileCommand);
    ShowStatusPrompt(kRasterPickPrompt);
    SetMenuCheck(window, RasterCharSizeCommand, true);
    o.OcrSizeScale = 1.0;
    ToolModes.PointerMode = 0;
    o.CharSizeRasterMode = 1;
    // While a training pick is running its menu entry stays enabled, so that the user can still
    // switch it off.
    if (Training.TrainingPickMode != 1) SetMenuEnabled(window, PickTrainingSetCommand, false);
    return 0;
}

int VectorCharSizeHandler(WindowHandle window) {
    OcrState& o = Ocr;
    ToolModeState& t = ToolModes;
    if (o.CharSizeVectorMode == 1) {
        ShowStatusMessage("");
        SetMenuCheck(window, VectorCharSizeCommand, false);
        t.PointerMode = 1;
        // The pick borrows the rectangle tool and the drawing mode, and both are switched off
        // again when it ends.
        t.RectangleTool = 0;
        t.DrawModeOn = 0;
        o.CharSizeVectorMode = 0;
        SetMenuEnabled(window, PickTrainingSetCommand, true);
        return 0;
    }
    // As in the raster handler, the other pick has to end first, since its ending would set
    // PointerMode back to 1.
    if (o.CharSizeRasterMode == 1) (void)DispatchCommand(window, RasterCharSizeCommand);
    SendKeepingView(window, VectorEditModeCommand);
    ShowStatusPrompt(kVectorPickPrompt);
    SetMenuCheck(window, VectorCharSizeCommand, true);
    o.OcrSizeScale = 1.0;
    o.CharSizeVectorMode = 1;
    t.PointerMode = 0;
    t.RectangleTool = 1;
    t.DrawModeOn = 1;
    if (Training.TrainingPickMode != 1) SetMenuEnabled(window, PickTrainingSetCommand, false);
    return 0;
}

// The object at the pixel, labelled in the raster and put back: its size, or 0 when the point
// finds no object. While it is in the table `use` gets its index.
int MeasureObjectAt(WindowHandle window, platform::gdi::DcHandle dc, int x, int y, ObjectBoxRecord* box,
                    const std::function<void(int object)>& use = {}) {
    const platform::gdi::Rect view = PixelAccess.ViewRect;
    // Labelling works in the raster's own bits, so the view is saved first and undone afterwards.
    // If the save fails nothing is measured and the size is 0.
    if (SaveRasterEdit(view.left, view.top, view.right, view.bottom) != 0) return 0;
    Startup.RasterSaved = 1;
    int32_t& last = TextStrings.RasterObjectLast;
    const int32_t savedLast = last;
    int size = 0;
    {
        // The labelled object is not kept: the entry it takes gets back what it held.
        const ObjectSlot slot(savedLast + 1);
        if (LabelRasterObjects(dc, x, y, x, y, 32000, 32000, 0, WorkingRaster.RasterBits) > 0 &&
            last == savedLast + 1) {
            (void)UndoRasterEdit(window);
            *box = Ocr.ObjectBox[size_t(last)];
            const int w = box->right - box->left + 1, h = box->bottom - box->top + 1;
            // The longer side is the size, so a character lying on its side measures the same as
            // an upright one.
            size = w <= h ? h : w;
            // Called while the slot still holds the object and after the raster was put back, so a
            // dialog opened from here shows the unchanged image. The index must not be kept for
            // later.
            if (use) use(last);
        }
    }
    last = savedLast;
    return size;
}

// The measured object outlined in XOR on the unmapped view.
void OutlineObject(platform::gdi::DcHandle dc, const ObjectBoxRecord& box) {
    if (!dc) return;
    // The right and bottom edges take one more pixel, so the outline goes round the last one and
    // not through it.
    const ViewPoint a = ImageToClient(box.left, box.top), b = ImageToClient(box.right + 1, box.bottom + 1);
    const platform::gdi::Rect r{int32_t(std::lround(a.x)), int32_t(std::lround(a.y)), int32_t(std::lround(b.x)),
                                int32_t(std::lround(b.y))};
    // An object too small to show at the present zoom can round to an empty rectangle, and is not
    // outlined.
    if (r.left < r.right && r.top < r.bottom) platform::gdi::DrawFocusRect(dc, r);
}

// "Char Edit": what the picked character is. The template is the character editor's; it is
// made here only when no other part of the program has registered one. Its OK button shows: the
// window's Enter reaches only a button the user can see.
const ui::DialogTemplate CharEditFallback{
    "OCRCHARIN",
    "Char Edit",
    ui::DialogUnits(0, 0, 120, 30),
    {
        {1000, ui::ControlKind::Edit, "", ui::DialogUnits(8, 8, 60, 12), ui::WS_TABSTOP},
        {ui::IDOK, ui::ControlKind::DefPushButton, "OK", ui::DialogUnits(74, 7, 38, 14), ui::WS_TABSTOP},
    }};

// The text typed for a training pick (at most limit - 1 characters), starting from "?".
std::string AskPickedCharacter(WindowHandle window, size_t limit) {
    if (!ui::FindDialogTemplate("OCRCharIn")) ui::RegisterDialogTemplate(&CharEditFallback);
    // This is also what the caller gets when the dialog ends without an OK.
    std::string text = "?";
    (void)ui::DialogBox("OCRCharIn", window,
                        [&](WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) -> intptr_t {
                            if (message == ui::WM_INITDIALOG) {
                                (void)ui::LimitDlgItemText(dialog, 1000, limit - 1);
                                (void)ui::SetDlgItemText(dialog, 1000, text);
                                return 1;
                            }
                            if (message != ui::WM_COMMAND) return 0;
                            // Enter takes the text; Escape does nothing.
                            if (ui::LoWord(wParam) == ui::IDOK) {
                                // With the limit of 5 that AddPickedCharacter passes, four
                                // characters remain, enough for the longest form such as "Ax99".
                                text = ui::GetDlgItemText(dialog, 1000).substr(0, limit - 1);
                                (void)ui::EndDialog(dialog, ui::IDOK);
                            }
                            return 1;
                        });
    return text;
}

// "A" adds one sample of A; "Ax12" twelve (1 to 99).
int SampleCount(const std::string& typed) {
    // "A" and "Ax" both give 1. In "Ax0" or "Axy" the number reads as 0 and is raised to 1, and
    // "Ax500" would be cut to 99.
    if (typed.size() < 2 || (typed[1] != 'x' && typed[1] != 'X') || typed.size() <= 2) return 1;
    return std::clamp(std::atoi(typed.c_str() + 2), 1, 99);
}

// The picked object becomes `count` training shapes of the character the user types.
void AddPickedCharacter(WindowHandle window, platform::gdi::DcHandle dc, int object) {
    const std::string typed = AskPickedCharacter(window, 5);
    CharacterRecord& c = Ocr.Characters[size_t(object)];
    // Only the first character is the label; the rest of the text is the sample count. An empty
    // text stores 0.
    c.Char = typed.empty() ? 0 : uint8_t(typed[0]);
    switch (ApplicationDefaults.OcrRotation) {
    case 0: c.Angle = 0.0; break;
    case 90: c.Angle = 2700.0; break;
    case 180: c.Angle = 1800.0; break;
    case 270: c.Angle = 900.0; break;
    default: break; // automatic: as labelled
    }
    // The same entry of the character table is added again for each sample, so all of them carry
    // the same label and angle.
    for (int n = SampleCount(typed); n > 0; --n) (void)AddCharactersToTrainingSet(dc, object, object);
}

bool CompleteRasterCharacterPick(WindowHandle window, platform::gdi::DcHandle dc, platform::gdi::Point down) {
    const bool training = Training.TrainingPickMode == 1;
    ShowStatusPrompt(training ? kTrainingPickPrompt : kRasterPickPrompt);
    const platform::gdi::Point pixel = ReleasePointsAsPixels(down, down)[0];
    int x = pixel.x, y = pixel.y;
    const uint8_t* bits = WorkingRaster.RasterBits;
    // The clicked pixel is tried first. Only when it fails does FindNearbyPixel move x and y to
    // another one, which then has to pass the same test. A click that finds nothing beeps and may
    // be repeated.
    if (TestRasterPixelInView(x, y, bits) != 1 &&
        (FindNearbyPixel(&x, &y, 0) != 1 || TestRasterPixelInView(x, y, bits) != 1)) {
        (void)ui::MessageBeep(0);
        return true; // the pick stays on
    }
    ObjectBoxRecord box;
    // The callback is used in training mode, where the object must still be in the table while the
    // user names it. It can read `box`, because MeasureObjectAt fills that before the call.
    const int measured = MeasureObjectAt(window, dc, x, y, &box, [&](int object) {
        if (!training) return;
        OutlineObject(dc, box);
        AddPickedCharacter(window, dc, object);
    });
    if (measured > 0 && !training) {
        ApplicationDefaultsRecord& d = ApplicationDefaults;
        // A fifth is added so that slightly larger characters still pass: a measured 30 gives 36.
        const int size = measured + measured / 5;
        d.OcrMaxCharSize = d.OcrWorkingMaxCharSize1 = d.OcrWorkingMaxCharSize2 = size;
        // The smallest size is pulled down when the new largest falls below it, but not under 4. A
        // measured 14 gives 16, and a smallest size of 20 then becomes 4, a quarter of it.
        if (d.OcrMaxCharSize < d.OcrMinCharSize) d.OcrMinCharSize = std::max(4, int(d.OcrMaxCharSize * 0.25));
        OutlineObject(dc, box);
    }
    // The training pick stays on for further characters, while the size pick ends after one
    // object, whether or not it could be measured.
    if (!training) (void)DispatchCommand(window, RasterCharSizeCommand); // ends the pick
    return true;
}

bool CompleteVectorCharacterRectangle(WindowHandle window, platform::gdi::Point down, platform::gdi::Point up) {
    // The tool's offset from the cursor is taken off both corners, so the rectangle is measured
    // where it was drawn.
    const int offset = ToolCursor.ToolPixelOffset;
    const ViewPoint a = ClientToImage(down.x - offset, down.y - offset);
    const ViewPoint b = ClientToImage(up.x - offset, up.y - offset);
    const double w = std::ceil(b.x - a.x), h = std::ceil(b.y - a.y);
    const double measured = h >= w ? h : w;
    // A click without a drag, or a drag up and to the left, gives no positive size and is answered
    // with a beep. Written this way round, the test also catches a NaN.
    if (!(measured > 0)) {
        (void)ui::MessageBeep(0);
        return true; // the pick stays on
    }
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    const int size = int(std::min(measured, 1.0e6));
    d.OcrMaxCharSize = size + size / 5;
    // The same rule as in the raster pick, but with a floor of 1 instead of 4, since drawing units
    // may be coarser than pixels.
    if (d.OcrMaxCharSize < d.OcrMinCharSize) d.OcrMinCharSize = std::max(1, int(d.OcrMaxCharSize * 0.25));
    d.OcrWorkingMaxCharSize1 = d.OcrWorkingMaxCharSize2 = d.OcrMaxCharSize;
    // A largest size under 48 is scaled up to 48: a drawn 20 gives 24 and so a scale of 2. From 48
    // on the scale stays 1.
    Ocr.OcrSizeScale = d.OcrMaxCharSize >= 48 ? 1.0 : 48.0 / d.OcrMaxCharSize;
    (void)DispatchCommand(window, VectorCharSizeCommand); // ends the pick; no vector is drawn
    return true;
}

} // namespace

// True means that the click or rectangle was used up by a pick, even one that only beeped, while
// false leaves it to the caller. The raster pick needs an open raster and no labelling under way,
// the vector pick the vector edit mode.
bool CompleteCharacterSizePick(WindowHandle window, platform::gdi::DcHandle dc, platform::gdi::Point down,
                               platform::gdi::Point up) {
    if (Ocr.CharSizeRasterMode == 1 && Shell.RasterOpen == 1 && Ocr.LabellingActive == 0)
        return CompleteRasterCharacterPick(window, dc, down);
    if (Ocr.CharSizeVectorMode == 1 && ToolModes.VectorEditMode == 1)
        return CompleteVectorCharacterRectangle(window, down, up);
    return false;
}

void RegisterOcrCommands() {
    RegisterCommandHandler(OcrSettingsCommand, OcrSettingsHandler);
    RegisterCommandHandler(RasterCharSizeCommand, RasterCharSizeHandler);
    RegisterCommandHandler(VectorCharSizeCommand, VectorCharSizeHandler);
    RegisterCommandHandler(BuildStringsCommand, BuildStrings);
    RegisterCommandHandler(SplitStringsOnSpaceCommand, ToggleSplitStringsOnSpace);
    RegisterCommandHandler(UnifyStringHeightsCommand, UnifyStringHeights);
    RegisterCommandHandler(DictionaryCommand, OcrDictionaryHandler);
    RegisterVectorOcrCommands();
}
