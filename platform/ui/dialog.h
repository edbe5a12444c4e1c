// Dialogs built from templates, modal and modeless, and the control calls dialog procedures use.
//
// Templates are plain data (DialogTemplate below) registered by name; resources/dialog_template.h
// says how a subsystem declares and registers one. A dialog is a window whose children are the
// template's controls; the dialog procedure gets WM_INITDIALOG (lParam the init parameter),
// WM_COMMAND (wParam MakeWParam(id, notification)), WM_HSCROLL/WM_VSCROLL from trackbars and
// up-downs and WM_NOTIFY from tab controls, and returns nonzero for messages it handled.
#pragma once

#include "platform/ui/window.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

enum class ControlKind {
    Static,   // a label
    GroupBox, // a frame with a label
    PushButton,
    DefPushButton,
    CheckBox,    // an automatic check box
    RadioButton, // an automatic radio button; a group runs from a WS_GROUP control to the next
    Edit,
    ComboBox, // drop-down list
    ListBox,
    Trackbar,
    UpDown,
    TabControl,
    ProgressBar,
    ScrollBar,
    Picture, // a bitmap or icon frame
    Custom,  // a window of a registered class named by ControlTemplate::className
};

// Control styles beyond the WS_ ones (WS_GROUP, WS_TABSTOP, WS_DISABLED; WS_VISIBLE is implied
// unless ControlHidden is given).
enum : uint32_t {
    ControlHidden = 0x1,
    ES_NUMBER_STYLE = 0x2, // digits only
    ES_READONLY_STYLE = 0x4,
    ES_MULTILINE_STYLE = 0x8,
    ES_PASSWORD_STYLE = 0x10,
    UDS_AUTOBUDDY_STYLE = 0x20, // an up-down takes the control before it as its buddy
    UDS_SETBUDDYINT_STYLE = 0x40,
    TBS_VERT_STYLE = 0x80,
    CBS_DROPDOWN_STYLE = 0x100, // editable combo
    LBS_MULTIPLESEL_STYLE = 0x200,
    // A static the dialog procedure paints itself (a preview, a swatch): the window shows what the
    // procedure draws on the dialog there, and the mouse over it goes to the dialog.
    SS_DRAWN_AREA_STYLE = 0x400,
    // A check box or radio button drawn as a push button that stays pressed while checked.
    BS_PUSHLIKE_STYLE = 0x800,
    SS_RIGHT_STYLE = 0x1000, // a label's text against its right edge
};

struct ControlTemplate {
    int id = -1; // -1 for static labels that are never addressed
    ControlKind kind = ControlKind::Static;
    std::string_view text;
    Rect rect;                       // dialog units: left, top, right, bottom (x, y, x + width, y + height)
    uint32_t style = 0;              // WS_GROUP | WS_TABSTOP | WS_DISABLED | Control* / *_STYLE flags
    std::string_view className = {}; // ControlKind::Custom only
};

struct DialogTemplate {
    std::string_view name; // "NEWRASTER"; looked up case-insensitively
    std::string_view caption;
    Rect rect; // dialog units
    std::vector<ControlTemplate> controls;
    std::string_view font = "MS Sans Serif";
    int fontSize = 8;
};

// Helper for template tables: a control at x, y of the given width and height in dialog units.
constexpr Rect DialogUnits(int x, int y, int width, int height) {
    return Rect{x, y, x + width, y + height};
}

// Registration. A later template of the same name replaces the earlier one.
void RegisterDialogTemplate(const DialogTemplate* dialogTemplate);
const DialogTemplate* FindDialogTemplate(std::string_view name);
std::vector<std::string> RegisteredDialogNames();

// Dialog procedure: returns nonzero when it handled the message. Exceptions must not leave it.
using DialogProc = std::function<intptr_t(WindowHandle dialog, unsigned message, WPARAM, LPARAM)>;

// Modal: runs the dialog until EndDialog and returns the value given to it; -1 when the template
// is missing or the dialog could not be made. Without an interactive backend the headless backend
// (or, with none installed, the built-in policy: Cancel, logged) plays the user.
intptr_t DialogBoxParam(std::string_view templateName, WindowHandle owner, DialogProc proc, LPARAM initParam);
inline intptr_t DialogBox(std::string_view templateName, WindowHandle owner, DialogProc proc) {
    return DialogBoxParam(templateName, owner, std::move(proc), 0);
}
// Modeless: returns the dialog window after WM_INITDIALOG; messages reach it through the loop
// (IsDialogMessage). Closed with DestroyWindow. Null when the template is missing.
WindowHandle CreateDialogParam(std::string_view templateName, WindowHandle owner, DialogProc proc,
                               LPARAM initParam);
inline WindowHandle CreateDialog(std::string_view templateName, WindowHandle owner, DialogProc proc) {
    return CreateDialogParam(templateName, owner, std::move(proc), 0);
}
// Marks a modal dialog ended with the result (it returns once the procedure returns). For a
// modeless dialog it only records the result; the caller destroys the window.
bool EndDialog(WindowHandle dialog, intptr_t result);
bool IsDialogEnded(WindowHandle dialog);
// True when the message was for the modeless dialog or one of its controls and was handled.
bool IsDialogMessage(WindowHandle dialog, Msg& msg);
// Open dialogs, innermost last (the modal ones being run and the modeless ones alive).
std::vector<WindowHandle> OpenDialogs();
std::string GetDialogName(WindowHandle dialog);
// The window a dialog was made for (a modeless page shows inside its owner's dialog).
WindowHandle GetDialogOwner(WindowHandle dialog);
// Template coordinates: dialog units to pixels for the template's font (horizontal 1/4 of the
// average character width, vertical 1/8 of its height).
bool MapDialogRect(WindowHandle dialog, Rect* rect);

WindowHandle GetDlgItem(WindowHandle dialog, int id);
int GetDlgCtrlID(WindowHandle control);

// Text. Setting the text of an edit (here or with SetWindowText) sends EN_CHANGE to the dialog,
// as typing does; other controls send nothing.
bool SetDlgItemText(WindowHandle dialog, int id, const std::string& text);
std::string GetDlgItemText(WindowHandle dialog, int id);
// Leading blanks, an optional '-' when signed, then digits; *translated false when there are no
// digits, trailing junk or overflow (result 0).
bool SetDlgItemInt(WindowHandle dialog, int id, unsigned value, bool isSigned);
unsigned GetDlgItemInt(WindowHandle dialog, int id, bool* translated, bool isSigned);
// Limit on the characters an edit takes (typed text beyond it is cut; 0 restores the default).
bool LimitDlgItemText(WindowHandle dialog, int id, size_t limit);

enum : unsigned { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2 };
bool CheckDlgButton(WindowHandle dialog, int id, unsigned check);
unsigned IsDlgButtonChecked(WindowHandle dialog, int id);
// Checks `check` and clears the other buttons with ids first..last.
bool CheckRadioButton(WindowHandle dialog, int firstId, int lastId, int checkId);

// Combo and list boxes (indices from 0; -1 is "none", as CB_ERR/LB_ERR).
constexpr int CB_ERR = -1;
constexpr int LB_ERR = -1;
int AddItemString(WindowHandle dialog, int id, const std::string& text);               // returns the index
int InsertItemString(WindowHandle dialog, int id, int index, const std::string& text); // -1 appends
bool DeleteItemString(WindowHandle dialog, int id, int index);
bool ResetItems(WindowHandle dialog, int id);
int GetItemCount(WindowHandle dialog, int id);
std::string GetItemString(WindowHandle dialog, int id, int index);
int FindItemString(WindowHandle dialog, int id, const std::string& prefix,
                   int startAfter = -1); // case-insensitive prefix
int FindItemStringExact(WindowHandle dialog, int id, const std::string& text, int startAfter = -1);
int SetCurSel(WindowHandle dialog, int id,
              int index); // returns the index, or -1 for a bad one (selection cleared)
int GetCurSel(WindowHandle dialog, int id);
bool SetItemData(WindowHandle dialog, int id, int index, intptr_t data);
intptr_t GetItemData(WindowHandle dialog, int id, int index);
// Multiple-selection list boxes.
bool SetItemSelected(WindowHandle dialog, int id, int index, bool selected);
bool IsItemSelected(WindowHandle dialog, int id, int index);

// Trackbars and up-downs: the position is kept within the range.
bool SetControlRange(WindowHandle dialog, int id, int min, int max);
bool GetControlRange(WindowHandle dialog, int id, int* min, int* max);
bool SetControlPos(WindowHandle dialog, int id, int pos);
int GetControlPos(WindowHandle dialog, int id);
bool SetTrackbarTicFrequency(WindowHandle dialog, int id, int frequency);
bool SetTrackbarPageSize(WindowHandle dialog, int id, int pageSize);
// An up-down's buddy shows the position as text when the up-down has UDS_SETBUDDYINT_STYLE.
bool SetUpDownBuddy(WindowHandle dialog, int id, int buddyId);

// Tab controls.
int InsertTab(WindowHandle dialog, int id, int index, const std::string& text);
int GetTabCount(WindowHandle dialog, int id);
std::string GetTabText(WindowHandle dialog, int id, int index);
int SetCurTab(WindowHandle dialog, int id, int index); // returns the previous; no notification, as Windows
int GetCurTab(WindowHandle dialog, int id);

// Progress bars.
bool SetProgressRange(WindowHandle dialog, int id, int min, int max);
bool SetProgressPos(WindowHandle dialog, int id, int pos);

// Enable and show a control (the window calls on GetDlgItem do the same).
bool EnableDlgItem(WindowHandle dialog, int id, bool enable);
bool ShowDlgItem(WindowHandle dialog, int id, bool show);

// Notification codes (the high word of WM_COMMAND's wParam).
enum : unsigned {
    BN_CLICKED = 0,
    EN_SETFOCUS = 0x0100,
    EN_KILLFOCUS = 0x0200,
    EN_CHANGE = 0x0300,
    EN_UPDATE = 0x0400,
    CBN_SELCHANGE = 1,
    CBN_DBLCLK = 2,
    CBN_SETFOCUS = 3,
    CBN_KILLFOCUS = 4,
    CBN_EDITCHANGE = 5,
    CBN_DROPDOWN = 7,
    CBN_CLOSEUP = 8,
    CBN_SELENDOK = 9,
    LBN_SELCHANGE = 1,
    LBN_DBLCLK = 2,
};
// Trackbar scroll codes in WM_HSCROLL/WM_VSCROLL (lParam the control window).
enum : unsigned {
    TB_LINEUP = 0,
    TB_LINEDOWN = 1,
    TB_PAGEUP = 2,
    TB_PAGEDOWN = 3,
    TB_THUMBPOSITION = 4,
    TB_THUMBTRACK = 5,
    TB_TOP = 6,
    TB_BOTTOM = 7,
    TB_ENDTRACK = 8
};

// WM_NOTIFY: lParam points at this header.
struct NotifyHeader {
    WindowHandle from;
    int idFrom = 0;
    int code = 0;
};
enum : int { TCN_SELCHANGE = -551, TCN_SELCHANGING = -552, UDN_DELTAPOS = -722 };
// UDN_DELTAPOS: lParam points at this.
struct UpDownNotify {
    NotifyHeader header;
    int pos = 0;
    int delta = 0;
};

// Control messages through SendDlgItemMessage, for code written with them; the control's kind
// decides what a number means. Text parameters are
// `const char*` in lParam; texts read back use the typed calls above (no caller-sized buffers).
enum : unsigned {
    EM_LIMITTEXT = 0x00C5,
    BM_GETCHECK = 0x00F0,
    BM_SETCHECK = 0x00F1,
    BM_CLICK = 0x00F5,
    BM_GETIMAGE = 0x00F6, // wParam IMAGE_BITMAP; the bitmap's handle value
    BM_SETIMAGE = 0x00F7, // wParam IMAGE_BITMAP, lParam the handle value; the previous one
    CB_ADDSTRING = 0x0143,
    CB_DELETESTRING = 0x0144,
    CB_GETCOUNT = 0x0146,
    CB_GETCURSEL = 0x0147,
    CB_INSERTSTRING = 0x014A,
    CB_RESETCONTENT = 0x014B,
    CB_FINDSTRING = 0x014C,
    CB_SETCURSEL = 0x014E,
    CB_GETITEMDATA = 0x0150,
    CB_SETITEMDATA = 0x0151,
    CB_FINDSTRINGEXACT = 0x0158,
    LB_ADDSTRING = 0x0180,
    LB_INSERTSTRING = 0x0181,
    LB_DELETESTRING = 0x0182,
    LB_RESETCONTENT = 0x0184,
    LB_SETSEL = 0x0185,
    LB_SETCURSEL = 0x0186,
    LB_GETSEL = 0x0187,
    LB_GETCURSEL = 0x0188,
    LB_GETCOUNT = 0x018B,
    LB_FINDSTRING = 0x018F,
    LB_GETITEMDATA = 0x0199,
    LB_SETITEMDATA = 0x019A,
    LB_FINDSTRINGEXACT = 0x01A2,
    TBM_GETPOS = 0x0400,
    TBM_GETRANGEMIN = 0x0401,
    TBM_GETRANGEMAX = 0x0402,
    TBM_SETTICFREQ = 0x0414,
    TBM_SETPOS = 0x0405,   // wParam redraw, lParam position
    TBM_SETRANGE = 0x0406, // wParam redraw, lParam MakeLParam(min, max)
    TBM_SETRANGEMIN = 0x0407,
    TBM_SETRANGEMAX = 0x0408,
    TBM_SETPAGESIZE = 0x0415,
    UDM_SETRANGE = 0x0465, // lParam MakeLParam(max, min), as Windows has it
    UDM_GETRANGE = 0x0466,
    UDM_SETPOS = 0x0467, // lParam MakeLParam(pos, 0)
    UDM_GETPOS = 0x0468,
    UDM_SETBUDDY = 0x0469,   // wParam the buddy window's value
    UDM_SETRANGE32 = 0x046F, // wParam min, lParam max
    UDM_SETPOS32 = 0x0471,
    UDM_GETPOS32 = 0x0472,
    TCM_GETITEMCOUNT = 0x1304,
    TCM_INSERTITEM = 0x1307, // wParam index, lParam const char* text
    TCM_GETCURSEL = 0x130B,
    TCM_SETCURSEL = 0x130C,
    // Progress-bar messages share numbers with trackbar ones; the control's kind decides.
    PBM_SETRANGE = 0x0401, // lParam MakeLParam(min, max)
    PBM_SETPOS = 0x0402,
};
// BM_SETIMAGE's wParam: the image is a bitmap (the only kind buttons show here).
constexpr WPARAM IMAGE_BITMAP = 0;
// A picture for a button (push, check or radio) from the bitmap resources (LoadBitmapImage with
// `options`), set as BM_SETIMAGE does; the button keeps it and deletes it when it goes or another
// picture replaces it. A button with a picture shows the picture in place of its text. False when
// the button or the picture is missing.
bool SetButtonPicture(WindowHandle dialog, int id, std::string_view bitmapName, uint32_t options);
LRESULT SendDlgItemMessage(WindowHandle dialog, int id, unsigned message, WPARAM wParam = 0,
                           LPARAM lParam = 0);

// The user's side, for backends and test scripts. Each acts as the user would and sends what
// Windows sends: a click on a button or check box toggles it (radio buttons clear their group)
// and sends BN_CLICKED; typing replaces an edit's text and sends EN_CHANGE; choosing a combo or
// list item sends CBN_SELCHANGE/LBN_SELCHANGE; moving a trackbar sends WM_HSCROLL (TB_THUMBPOSITION
// then TB_ENDTRACK); an up-down step sends UDN_DELTAPOS then WM_VSCROLL; choosing a tab sends
// TCN_SELCHANGING then TCN_SELCHANGE. Each returns false when the control is missing, disabled
// or of another kind.
bool UserClick(WindowHandle dialog, int id);
bool UserType(WindowHandle dialog, int id, const std::string& text);
bool UserSelectItem(WindowHandle dialog, int id, int index);
bool UserMoveTrackbar(WindowHandle dialog, int id, int pos);
bool UserStepUpDown(WindowHandle dialog, int id, int delta);
bool UserSelectTab(WindowHandle dialog, int id, int index);

// The modal-dialog runner a backend installs: it is called after WM_INITDIALOG and must run the
// dialog (deliver the user's actions) until IsDialogEnded or decide to end it itself. Without one,
// the built-in policy sends IDCANCEL and, if the dialog is still open, ends it with IDCANCEL; each
// such dialog is logged to standard error as "Dialog NAME: cancelled (no user)".
using ModalDialogRunner = std::function<void(WindowHandle dialog, const std::string& templateName)>;
void SetModalDialogRunner(ModalDialogRunner runner);
// A dialog whose template is missing is refused (DialogBoxParam -1, CreateDialogParam null) and
// reported: to standard error, and to the reporter an interactive backend installs (it tells the
// user) when there is one.
using DialogRefusalReporter = std::function<void(const std::string& templateName, const std::string& problem)>;
void SetDialogRefusalReporter(DialogRefusalReporter reporter);

} // namespace platform::ui
