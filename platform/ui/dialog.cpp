// Dialogs from registered templates: creation, the modal run, modeless routing, control state and
// the user's actions on controls.
#include "platform/ui/dialog.h"

#include "platform/gdi/dib.h"
#include "platform/ui/bitmap_resources.h"
#include "platform/ui/window_internal.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <map>

namespace platform::ui {

namespace {

// The class name Windows itself uses for dialog boxes. MakeDialog creates its windows with it, so
// their messages arrive in DialogWindowProc.
constexpr const char* DialogClassName = "#32770";

// One record serves all control kinds, and each kind uses just some of the fields. The control's
// window holds its text, visibility and enabled state; checks, items, ranges and tabs live here.
// The three vectors items, itemData and selected run in parallel and must grow and shrink
// together.
struct ControlData {
    ControlKind kind = ControlKind::Static;
    // The template's full style word. The window receives just a few of these bits, so tests for
    // read-only, multiple selection, vertical and similar styles must read this field.
    uint32_t style = 0;
    int id = -1;
    unsigned check = BST_UNCHECKED;
    uint32_t image = 0;      // a button's bitmap (BM_SETIMAGE); the caller keeps and deletes it,
    bool ownsImage = false;  // unless SetButtonPicture made it, then the button does
    // Longest text UserType accepts, in bytes; 0 means no limit. Text the program sets through
    // SetDlgItemText is not cut to it in this code.
    size_t limit = 0;
    std::vector<std::string> items;
    std::vector<intptr_t> itemData;
    std::vector<bool> selected;
    int curSel = -1;
    int min = 0;
    int max = 100;
    int pos = 0;
    int ticFrequency = 1;
    int pageSize = 10;
    // Id of the control beside an up-down that shows its position; 0 means none.
    int buddyId = 0;
    std::vector<std::string> tabs;
    int curTab = -1;
};

// Bookkeeping for one dialog window, from MakeDialog until the destroy observer erases it.
// EndDialog merely sets ended and result; DialogBoxParam reads them afterwards and destroys the
// window.
struct DialogData {
    std::string name;
    const DialogTemplate* source = nullptr;
    DialogProc proc;
    // The owner is remembered here and is not made the window's parent, so code that needs it asks
    // GetDialogOwner.
    WindowHandle owner;
    bool modal = false;
    bool ended = false;
    intptr_t result = 0;
    std::vector<WindowHandle> controls; // template order
};

// The shared state behind every function here. Templates are found by name, while dialogs and
// controls are keyed by window handle value. Entries are added in MakeDialog and erased by the
// destroy observer, so a lookup that finds nothing means the window is gone or was not made from a
// template.
struct DialogState {
    std::map<std::string, const DialogTemplate*> templates; // upper-case names
    std::map<uint32_t, DialogData> dialogs;
    std::map<uint32_t, ControlData> controls;
    std::vector<WindowHandle> open; // innermost last
    ModalDialogRunner runner;
    DialogRefusalReporter refusalReporter;
    // Set once the destroy observer is installed. The window classes themselves are registered
    // again for each dialog, whatever this says.
    bool classesRegistered = false;
};

// The state is built on first use, so a template can be registered from another file's static
// initialiser without depending on initialisation order.
DialogState& D() {
    static DialogState state;
    return state;
}

// Gives the template registry its case-blind keys. The cast to unsigned char is required because
// toupper is undefined for negative char values.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

DialogData* FindDialog(WindowHandle dialog) {
    auto it = D().dialogs.find(dialog.value);
    return it == D().dialogs.end() ? nullptr : &it->second;
}

// The pointer stays valid while other controls come and go, since map nodes do not move, but it
// dies with the control's own window. Code that sends a message to the dialog must look the
// control up again before using the record, because the handler may have destroyed it.
ControlData* FindControl(WindowHandle control) {
    auto it = D().controls.find(control.value);
    return it == D().controls.end() ? nullptr : &it->second;
}

// Looks a control up by dialog and id. The optional handle is filled even when the child has no
// record, so a caller can tell a missing window from a window the template did not create.
ControlData* Control(WindowHandle dialog, int id, WindowHandle* handle = nullptr) {
    WindowHandle control = GetDlgItem(dialog, id);
    if (handle) *handle = control;
    return control ? FindControl(control) : nullptr;
}

// Several kinds share a window class: a group box and a check box are both BUTTON. The kind in
// ControlData, not the class name, therefore decides how a control behaves. Custom yields an empty
// name because MakeDialog takes the class from the template for that kind.
const char* ClassOf(ControlKind kind) {
    switch (kind) {
    case ControlKind::Static:
        return "STATIC";
    case ControlKind::GroupBox:
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        return "BUTTON";
    case ControlKind::Edit:
        return "EDIT";
    case ControlKind::ComboBox:
        return "COMBOBOX";
    case ControlKind::ListBox:
        return "LISTBOX";
    case ControlKind::Trackbar:
        return "msctls_trackbar32";
    case ControlKind::UpDown:
        return "msctls_updown32";
    case ControlKind::TabControl:
        return "SysTabControl32";
    case ControlKind::ProgressBar:
        return "msctls_progress32";
    case ControlKind::ScrollBar:
        return "SCROLLBAR";
    case ControlKind::Picture:
        return "STATIC";
    case ControlKind::Custom:
        return "";
    }
    return "STATIC";
}

// What a dialog does with a message its procedure left alone.
LRESULT DefaultDialogHandling(WindowHandle dialog, unsigned message) {
    // Closing is turned into a Cancel command, so a procedure that handles IDCANCEL needs no
    // separate WM_CLOSE case. The command goes back through DialogWindowProc, and its lParam is 0
    // because no control sent it.
    if (message == WM_CLOSE) SendMessage(dialog, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), 0);
    return 0;
}

// Class procedure of the dialogs. It offers each message to the dialog's own procedure first, and
// a zero answer means "not handled" and leads to the default handling.
LRESULT DialogWindowProc(WindowHandle window, unsigned message, WPARAM wParam, LPARAM lParam) {
    DialogData* data = FindDialog(window);
    // Messages sent while CreateWindow is still running, before MakeDialog has stored the record,
    // end here, as do messages that come after the record was erased.
    if (!data) return 0;
    // The procedure is called through a copy. It may destroy its own dialog, which erases the
    // record and with it the stored function that would still be running.
    DialogProc proc = data->proc;
    intptr_t handled = 0;
    if (proc) {
        try {
            handled = proc(window, message, wParam, lParam);
        } catch (...) {
            detail::CountCaughtException();
            std::fprintf(stderr, "dialog procedure of %s failed on message 0x%04X\n", data->name.c_str(),
                         message);
            // A message whose procedure threw counts as not handled, so a failing WM_CLOSE handler
            // still leads to the Cancel command.
            handled = 0;
        }
    }
    // The nonzero answer is also what SendMessage returns to the sender. UserStepUpDown and
    // UserSelectTab rely on this to learn that the dialog refused a change.
    if (handled) return handled;
    return DefaultDialogHandling(window, message);
}

// Installs the destroy observer once per process. A second installation would run the cleanup
// twice for each window.
void EnsureClasses() {
    DialogState& d = D();
    if (d.classesRegistered) return;
    d.classesRegistered = true;
    // Runs for any destroyed window, dialog or control, and erasing a key that is absent does
    // nothing. A picture the button owns must be deleted before its record goes, because the
    // record holds the last reference to the handle.
    detail::AddDestroyObserver([](WindowHandle window) {
        if (auto it = D().controls.find(window.value); it != D().controls.end() && it->second.ownsImage)
            (void)gdi::DeleteObject(gdi::BitmapHandle{{it->second.image}});
        D().controls.erase(window.value);
        D().dialogs.erase(window.value);
        std::erase(D().open, window);
    });
}

// The window classes live in the window table, which tests reset; make them again when missing.
void RegisterControlClasses() {
    EnsureClasses();
    // Built-in controls have a procedure that answers 0 to everything. Their behaviour lies in
    // SendDlgItemMessage and the User functions, so a message sent straight to a control window
    // does not change its ControlData.
    auto nothing = [](WindowHandle, unsigned, WPARAM, LPARAM) -> LRESULT { return 0; };
    RegisterClass(WindowClass{DialogClassName, DialogWindowProc, {}});
    for (const char* name : {"STATIC", "BUTTON", "EDIT", "COMBOBOX", "LISTBOX", "msctls_trackbar32",
                             "msctls_updown32", "SysTabControl32", "msctls_progress32", "SCROLLBAR"})
        RegisterClass(WindowClass{name, nothing, {}});
}

// Reports a control's event to its parent as WM_COMMAND, with the control id in the low word, the
// notification code in the high word and the control's handle in lParam. The call is synchronous,
// so the dialog may be gone when it returns.
void Notify(WindowHandle control, unsigned code) {
    WindowHandle dialog = GetParent(control);
    SendMessage(dialog, WM_COMMAND, MakeWParam(unsigned(GetWindowId(control)), code), LPARAM(control.value));
}

// Base units of the templates' 8-point font: 6 x 13 pixels per character.
Rect ToPixels(const Rect& r) {
    // A horizontal dialog unit is a quarter of the character width and a vertical one an eighth of
    // its height, rounded toward zero. Edges are converted rather than sizes, so touching controls
    // still touch: left 1 and right 2 become 1 and 3, a width of 2, where the width alone would
    // give 1.
    return Rect{r.left * 6 / 4, r.top * 13 / 8, r.right * 6 / 4, r.bottom * 13 / 8};
}

// Builds the dialog window, its record and its controls, sends WM_INITDIALOG and then shows it.
// DialogBoxParam and CreateDialogParam both come through here and differ just in the modal flag.
// An unknown template or a failed window gives a null handle.
WindowHandle MakeDialog(std::string_view templateName, WindowHandle owner, DialogProc proc, LPARAM initParam,
                        bool modal) {
    const DialogTemplate* source = FindDialogTemplate(templateName);
    if (!source) {
        std::fprintf(stderr, "Dialog %.*s: no such template\n", int(templateName.size()),
                     templateName.data());
        // The reporter is copied before the call, so it may install another reporter while it
        // runs.
        if (DialogRefusalReporter reporter = D().refusalReporter)
            reporter(std::string(templateName), "its layout is missing");
        return {};
    }
    RegisterControlClasses();
    CreateWindowParams params;
    params.className = DialogClassName;
    params.title = std::string(source->caption);
    params.style = WS_POPUP | WS_CAPTION;
    params.rect = ToPixels(source->rect);
    // Only the template's size is kept. The dialog is placed at the origin, whatever position its
    // template gives.
    params.rect = Rect{0, 0, params.rect.Width(), params.rect.Height()};
    params.parent = {};
    // The dialog's data must exist before WM_CREATE reaches the class procedure.
    WindowHandle dialog = CreateWindow(params);
    if (!dialog) return {};
    DialogData& data = D().dialogs[dialog.value];
    data.owner = owner;
    data.name = std::string(source->name);
    data.source = source;
    data.modal = modal;
    for (const ControlTemplate& c : source->controls) {
        CreateWindowParams child;
        child.className = c.kind == ControlKind::Custom ? std::string(c.className) : ClassOf(c.kind);
        child.title = std::string(c.text);
        // The window gets just the group, tab stop and disabled bits of the template style.
        // Visibility is inverted on the way: a control is visible unless ControlHidden is set. The
        // remaining bits have meanings that depend on the kind and stay in ControlData::style.
        child.style = WS_CHILD | (c.style & (WS_GROUP | WS_TABSTOP | WS_DISABLED)) |
                      ((c.style & ControlHidden) ? 0u : uint32_t(WS_VISIBLE));
        child.rect = ToPixels(c.rect);
        child.parent = dialog;
        child.id = c.id;
        WindowHandle control = CreateWindow(child);
        if (!control) {
            std::fprintf(stderr, "Dialog %s: control %d of class %s could not be made\n", data.name.c_str(),
                         c.id, child.className.c_str());
            // A control that cannot be made is left out and the dialog opens without it. Calls
            // that name its id then fail in the ordinary way, as for an unknown id.
            continue;
        }
        ControlData& cd = D().controls[control.value];
        cd.kind = c.kind;
        cd.style = c.style;
        cd.id = c.id;
        // An auto-buddy up-down attaches to the control made just before it. This has to happen
        // before the up-down joins the list, or back() would return the up-down itself.
        if (c.kind == ControlKind::UpDown && (c.style & UDS_AUTOBUDDY_STYLE) &&
            !FindDialog(dialog)->controls.empty())
            cd.buddyId = GetWindowId(FindDialog(dialog)->controls.back());
        FindDialog(dialog)->controls.push_back(control);
    }
    // The procedure is connected after all the controls exist. Messages raised while they are
    // being made therefore do not reach the program, and WM_INITDIALOG is the first one this
    // function sends it.
    FindDialog(dialog)->proc = std::move(proc);
    D().open.push_back(dialog);
    // The first tab-stop control in template order is passed as wParam of WM_INITDIALOG, where
    // Windows passes the control due to get the focus. The value is 0 when the dialog has no tab
    // stop.
    WindowHandle firstTab;
    for (WindowHandle control : FindDialog(dialog)->controls)
        if (GetWindowStyle(control) & WS_TABSTOP) {
            firstTab = control;
            break;
        }
    SendMessage(dialog, WM_INITDIALOG, firstTab.value, initParam);
    // The procedure may have destroyed the dialog during WM_INITDIALOG, in which case the returned
    // handle no longer names a window. DialogBoxParam allows for this by looking the record up
    // again.
    if (IsWindow(dialog)) ShowWindow(dialog, SW_SHOW);
    return dialog;
}

// Radio buttons of the group the control belongs to: from the WS_GROUP control at or before it up
// to the next WS_GROUP control.
std::vector<WindowHandle> RadioGroupOf(WindowHandle dialog, WindowHandle control) {
    DialogData* data = FindDialog(dialog);
    std::vector<WindowHandle> group;
    if (!data) return group;
    auto& list = data->controls;
    auto at = std::find(list.begin(), list.end(), control);
    if (at == list.end()) return group;
    // Example: for radios A (WS_GROUP), B, C and a button D (WS_GROUP), a click on C walks back to
    // A and collects A, B and C before stopping at D. Without any WS_GROUP before the control, the
    // group starts at the first control of the dialog.
    auto start = at;
    while (start != list.begin() && !(GetWindowStyle(*start) & WS_GROUP))
        --start;
    for (auto it = start; it != list.end(); ++it) {
        if (it != start && (GetWindowStyle(*it) & WS_GROUP)) break;
        ControlData* cd = FindControl(*it);
        if (cd && cd->kind == ControlKind::RadioButton) group.push_back(*it);
    }
    return group;
}

// Tells whether a control has a check state and can be clicked. Group boxes are left out although
// they share the BUTTON class. A null record gives false, so callers can pass a failed lookup
// directly; IsList and HasRange work the same way.
bool IsButton(const ControlData* cd) {
    return cd && (cd->kind == ControlKind::PushButton || cd->kind == ControlKind::DefPushButton ||
                  cd->kind == ControlKind::CheckBox || cd->kind == ControlKind::RadioButton);
}

bool IsList(const ControlData* cd) {
    return cd && (cd->kind == ControlKind::ComboBox || cd->kind == ControlKind::ListBox);
}

bool HasRange(const ControlData* cd) {
    return cd && (cd->kind == ControlKind::Trackbar || cd->kind == ControlKind::UpDown ||
                  cd->kind == ControlKind::ProgressBar || cd->kind == ControlKind::ScrollBar);
}

// The User functions act for a person at the screen, so they refuse controls that are disabled or
// hidden. The program's own setters do not make this check.
bool UserCanReach(WindowHandle control) {
    return control && IsWindowEnabled(control) && IsWindowVisible(control);
}

// Writes the up-down's position into its buddy as signed text. If the buddy is an edit control,
// the dialog receives EN_CHANGE as though the text had been set directly.
void ShowBuddy(WindowHandle dialog, const ControlData& updown) {
    if (updown.buddyId && (updown.style & UDS_SETBUDDYINT_STYLE))
        SetDlgItemInt(dialog, updown.buddyId, unsigned(updown.pos), true);
}

} // namespace

// Stores the pointer and not a copy, so the template must live as long as it stays registered. A
// second template whose name differs only in case replaces the first.
void RegisterDialogTemplate(const DialogTemplate* dialogTemplate) {
    if (dialogTemplate) D().templates[Upper(dialogTemplate->name)] = dialogTemplate;
}

const DialogTemplate* FindDialogTemplate(std::string_view name) {
    auto it = D().templates.find(Upper(name));
    return it == D().templates.end() ? nullptr : it->second;
}

// Returns the names as the templates spell them, in the order of their upper-case keys.
std::vector<std::string> RegisteredDialogNames() {
    std::vector<std::string> names;
    for (auto& [key, source] : D().templates)
        names.emplace_back(source->name);
    return names;
}

void SetDialogRefusalReporter(DialogRefusalReporter reporter) {
    D().refusalReporter = std::move(reporter);
}

void SetModalDialogRunner(ModalDialogRunner runner) {
    D().runner = std::move(runner);
}

// Runs a dialog to its end and returns the value given to EndDialog, IDCANCEL when it was left
// without one, or -1 when the dialog could not be made. WM_INITDIALOG has already been handled
// when MakeDialog returns, before the owner is disabled.
intptr_t DialogBoxParam(std::string_view templateName, WindowHandle owner, DialogProc proc,
                        LPARAM initParam) {
    WindowHandle dialog = MakeDialog(templateName, owner, std::move(proc), initParam, true);
    if (!dialog) return -1;
    // Remembers whether the owner was enabled. In nested dialogs an owner that was already
    // disabled must stay so, and only the call that disabled it enables it again.
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, false);
    std::string name = GetDialogName(dialog);
    // A procedure may call EndDialog during WM_INITDIALOG. The runner is then skipped and the
    // stored result is returned.
    if (!IsDialogEnded(dialog)) {
        // The runner is copied because code run by the dialog may call SetModalDialogRunner, which
        // would otherwise destroy the function while it executes.
        ModalDialogRunner runner = D().runner;
        if (runner) {
            runner(dialog, name);
        } else {
            // No backend, no user: Cancel is the expected answer and no problem worth a word.
            SendMessage(dialog, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), 0);
        }
    }
    // This value stands when the record has vanished during the run, since there is then no stored
    // result to read.
    intptr_t result = IDCANCEL;
    if (DialogData* data = FindDialog(dialog)) {
        // A dialog its user left open is closed as Cancel would, without a second message.
        result = data->ended ? data->result : intptr_t(IDCANCEL);
    }
    DestroyWindow(dialog);
    if (ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, true);
    return result;
}

WindowHandle CreateDialogParam(std::string_view templateName, WindowHandle owner, DialogProc proc,
                               LPARAM initParam) {
    return MakeDialog(templateName, owner, std::move(proc), initParam, false);
}

// Marks the dialog as finished without destroying it, so the procedure can go on using its
// controls until it returns. A modal dialog is hidden at once and destroyed by DialogBoxParam; a
// modeless one stays visible until the program destroys it. A later call overwrites the result.
bool EndDialog(WindowHandle dialog, intptr_t result) {
    DialogData* data = FindDialog(dialog);
    if (!data) return false;
    data->ended = true;
    data->result = result;
    if (data->modal) ShowWindow(dialog, SW_HIDE);
    return true;
}

bool IsDialogEnded(WindowHandle dialog) {
    DialogData* data = FindDialog(dialog);
    // A dialog without a record counts as ended, so a loop that waits on this function also stops
    // when the window was destroyed.
    return !data || data->ended;
}

// True means the message belonged to this dialog and has been dealt with, including its dispatch,
// so the caller must not dispatch it again. Enter and Escape become the IDOK and IDCANCEL commands
// whichever control has the focus.
bool IsDialogMessage(WindowHandle dialog, Msg& msg) {
    if (!FindDialog(dialog) || !detail::IsDescendantOrSelf(dialog, msg.hwnd)) return false;
    if (msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
        int id = msg.wParam == VK_RETURN ? IDOK : IDCANCEL;
        // The command is sent even when the dialog has no control with that id; lParam is then 0.
        SendMessage(dialog, WM_COMMAND, MakeWParam(unsigned(id), BN_CLICKED),
                    LPARAM(GetDlgItem(dialog, id).value));
        return true;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return true;
}

namespace detail {
// Text changes reach the dialog from here, whether the program or UserType caused them. A
// procedure that sets an edit's text while handling EN_CHANGE is therefore entered again. Combo
// boxes do not notify here; UserType sends CBN_EDITCHANGE for them.
void OnWindowTextChanged(WindowHandle window) {
    ControlData* cd = FindControl(window);
    if (cd && cd->kind == ControlKind::Edit) Notify(window, EN_CHANGE);
}

bool OfferToModelessDialogs(Msg& msg) {
    // Works on a copy of the list, because handling a message can open or close dialogs and change
    // D().open during the loop. Each handle is looked up again for the same reason, and modal
    // dialogs are passed over.
    std::vector<WindowHandle> open = D().open;
    for (WindowHandle dialog : open) {
        DialogData* data = FindDialog(dialog);
        if (data && !data->modal && IsDialogMessage(dialog, msg)) return true;
    }
    return false;
}
} // namespace detail

std::vector<WindowHandle> OpenDialogs() {
    return D().open;
}

std::string GetDialogName(WindowHandle dialog) {
    DialogData* data = FindDialog(dialog);
    return data ? data->name : std::string();
}

WindowHandle GetDialogOwner(WindowHandle dialog) {
    DialogData* data = FindDialog(dialog);
    return data ? data->owner : WindowHandle{};
}

bool MapDialogRect(WindowHandle dialog, Rect* rect) {
    if (!FindDialog(dialog) || !rect) return false;
    *rect = ToPixels(*rect);
    return true;
}

// Searches the children in order and returns the first match. Where several share an id, the later
// ones cannot be reached through functions that take an id.
WindowHandle GetDlgItem(WindowHandle dialog, int id) {
    for (WindowHandle child : GetChildren(dialog))
        if (GetWindowId(child) == id) return child;
    return {};
}

int GetDlgCtrlID(WindowHandle control) {
    return GetWindowId(control);
}

bool SetDlgItemText(WindowHandle dialog, int id, const std::string& text) {
    WindowHandle control = GetDlgItem(dialog, id);
    return control && SetWindowText(control, text); // an edit tells the dialog (EN_CHANGE)
}

std::string GetDlgItemText(WindowHandle dialog, int id) {
    return GetWindowText(GetDlgItem(dialog, id));
}

bool SetDlgItemInt(WindowHandle dialog, int id, unsigned value, bool isSigned) {
    // The value travels as unsigned and is turned back for signed text: unsigned(-3) prints as
    // "-3" with isSigned and as "4294967293" without it.
    std::string text = isSigned ? std::to_string(int(value)) : std::to_string(value);
    return SetDlgItemText(dialog, id, text);
}

// Reads a whole decimal number with optional blanks on both sides and, if isSigned, a leading
// minus. Any other character, an empty text or a number out of range returns 0 with translated
// false. Since 0 is also a valid value, translated is the way to tell the two apart.
unsigned GetDlgItemInt(WindowHandle dialog, int id, bool* translated, bool isSigned) {
    if (translated) *translated = false;
    WindowHandle control = GetDlgItem(dialog, id);
    if (!control) return 0;
    std::string text = GetWindowText(control);
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (isSigned && i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    size_t digitsStart = i;
    uint64_t value = 0;
    // The negative side reaches one further, so "-2147483648" is accepted while "2147483648" is
    // refused as a signed number. The limit is tested after each digit, which keeps the 64-bit
    // value from overflowing however long the text is.
    const uint64_t limit =
        isSigned ? (negative ? uint64_t(INT_MAX) + 1 : uint64_t(INT_MAX)) : uint64_t(UINT_MAX);
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + uint64_t(text[i] - '0');
        if (value > limit) return 0;
        ++i;
    }
    if (i == digitsStart) return 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i != text.size()) return 0;
    if (translated) *translated = true;
    // The negative number is returned as its bit pattern and the caller casts it back: "-5" gives
    // 4294967291, which is -5 as an int.
    if (negative) return unsigned(-int64_t(value));
    return unsigned(value);
}

bool LimitDlgItemText(WindowHandle dialog, int id, size_t limit) {
    ControlData* cd = Control(dialog, id);
    if (!cd || cd->kind != ControlKind::Edit) return false;
    cd->limit = limit;
    return true;
}

// Sets the state without notifying the dialog and without clearing other radio buttons.
// CheckRadioButton handles a range, and UserClick does both jobs as a user's click would.
bool CheckDlgButton(WindowHandle dialog, int id, unsigned check) {
    ControlData* cd = Control(dialog, id);
    if (!IsButton(cd)) return false;
    cd->check = check;
    return true;
}

unsigned IsDlgButtonChecked(WindowHandle dialog, int id) {
    ControlData* cd = Control(dialog, id);
    return IsButton(cd) ? cd->check : BST_UNCHECKED;
}

// Goes by the id range and not by WS_GROUP, so every button with an id between firstId and lastId
// is set or cleared. A checkId outside the range leaves them all unchecked.
bool CheckRadioButton(WindowHandle dialog, int firstId, int lastId, int checkId) {
    DialogData* data = FindDialog(dialog);
    if (!data) return false;
    for (WindowHandle control : data->controls) {
        ControlData* cd = FindControl(control);
        if (IsButton(cd) && cd->id >= firstId && cd->id <= lastId)
            cd->check = cd->id == checkId ? BST_CHECKED : BST_UNCHECKED;
    }
    return true;
}

int AddItemString(WindowHandle dialog, int id, const std::string& text) {
    return InsertItemString(dialog, id, -1, text);
}

// A negative or too large index appends, and the index actually used is returned.
int InsertItemString(WindowHandle dialog, int id, int index, const std::string& text) {
    ControlData* cd = Control(dialog, id);
    if (!IsList(cd)) return CB_ERR;
    if (index < 0 || size_t(index) > cd->items.size()) index = int(cd->items.size());
    cd->items.insert(cd->items.begin() + index, text);
    cd->itemData.insert(cd->itemData.begin() + index, 0);
    cd->selected.insert(cd->selected.begin() + index, false);
    // The selection stays on the same item and not on the same index: with item 2 selected,
    // inserting at 1 makes it 3.
    if (cd->curSel >= index) ++cd->curSel;
    return index;
}

bool DeleteItemString(WindowHandle dialog, int id, int index) {
    ControlData* cd = Control(dialog, id);
    if (!IsList(cd) || index < 0 || size_t(index) >= cd->items.size()) return false;
    cd->items.erase(cd->items.begin() + index);
    cd->itemData.erase(cd->itemData.begin() + index);
    cd->selected.erase(cd->selected.begin() + index);
    // Deleting the selected item leaves nothing selected; deleting one before it moves the index
    // down. With item 3 selected, deleting item 1 gives 2. A combo box keeps the text it was
    // showing.
    if (cd->curSel == index)
        cd->curSel = -1;
    else if (cd->curSel > index)
        --cd->curSel;
    return true;
}

bool ResetItems(WindowHandle dialog, int id) {
    ControlData* cd = Control(dialog, id);
    if (!IsList(cd)) return false;
    cd->items.clear();
    cd->itemData.clear();
    cd->selected.clear();
    cd->curSel = -1;
    if (cd->kind == ControlKind::ComboBox) SetWindowText(GetDlgItem(dialog, id), "");
    return true;
}

int GetItemCount(WindowHandle dialog, int id) {
    ControlData* cd = Control(dialog, id);
    return IsList(cd) ? int(cd->items.size()) : CB_ERR;
}

std::string GetItemString(WindowHandle dialog, int id, int index) {
    ControlData* cd = Control(dialog, id);
    if (!IsList(cd) || index < 0 || size_t(index) >= cd->items.size()) return {};
    return cd->items[size_t(index)];
}

namespace {
// Searches circularly, beginning after startAfter and looking at that item last. With four items
// and startAfter 2 the order is 3, 0, 1, 2. A startAfter of -1 or beyond the list begins at item
// 0. In prefix mode an empty text matches the first item tried.
int FindItem(WindowHandle dialog, int id, const std::string& text, int startAfter, bool exact) {
    ControlData* cd = Control(dialog, id);
    if (!IsList(cd) || cd->items.empty()) return CB_ERR;
    size_t count = cd->items.size();
    size_t start = (startAfter < 0 || size_t(startAfter) >= count) ? 0 : size_t(startAfter) + 1;
    for (size_t k = 0; k < count; ++k) {
        size_t i = (start + k) % count;
        const std::string& item = cd->items[i];
        if (exact ? detail::SameName(item, text)
                  : (item.size() >= text.size() &&
                     detail::SameName(std::string_view(item).substr(0, text.size()), text)))
            return int(i);
    }
    return CB_ERR;
}
} // namespace

int FindItemString(WindowHandle dialog, int id, const std::string& prefix, int startAfter) {
    return FindItem(dialog, id, prefix, startAfter, false);
}

int FindItemStringExact(WindowHandle dialog, int id, const std::string& text, int startAfter) {
    return FindItem(dialog, id, text, startAfter, true);
}

// An index outside the list clears the selection and returns CB_ERR, so passing -1 to deselect
// also returns CB_ERR. A combo box shows the chosen item's text, and the dialog gets no selection
// message from this call.
int SetCurSel(WindowHandle dialog, int id, int index) {
    WindowHandle control;
    ControlData* cd = Control(dialog, id, &control);
    if (!IsList(cd)) return CB_ERR;
    if (index < 0 || size_t(index) >= cd->items.size()) {
        cd->curSel = -1;
        if (cd->kind == ControlKind::ComboBox) SetWindowText(control, "");
        return CB_ERR;
    }
    cd->curSel = index;
    if (cd->kind == ControlKind::ComboBox) SetWindowText(control, cd->items[size_t(index)]);
    return index;
}

int GetCurSel(WindowHandle dialog, int id) {
    ControlData* cd = Control(dialog, id);
    return IsList(cd) ? cd->curSel : CB_ERR;
}

bool SetItemData(WindowHandle dialog, int id, int index, intptr_t data) {
    ControlData* cd = Control(dialog, id);
    if (!IsList(cd) || index < 0 || size_t(index) >= cd->items.size()) return false;
    cd->itemData[size_t(index)] = data;
    return true;
}

intptr_t GetItemData(WindowHandle dialog, int id, int index) {
    ControlData* cd = Control(dialog, id);
    if (!IsList(cd) || index < 0 || size_t(index) >= cd->items.size()) return CB_ERR;
    return cd->itemData[size_t(index)];
}

bool SetItemSelected(WindowHandle dialog, int id, int index, bool selected) {
    ControlData* cd = Control(dialog, id);
    if (!cd || cd->kind != ControlKind::ListBox) return false;
    // Index -1 addresses every item at once, as LB_SETSEL does.
    if (index == -1) {
        std::fill(cd->selected.begin(), cd->selected.end(), selected);
        return true;
    }
    if (index < 0 || size_t(index) >= cd->items.size()) return false;
    cd->selected[size_t(index)] = selected;
    return true;
}

bool IsItemSelected(WindowHandle dialog, int id, int index) {
    ControlData* cd = Control(dialog, id);
    if (!cd || cd->kind != ControlKind::ListBox || index < 0 || size_t(index) >= cd->items.size())
        return false;
    // A single-selection list answers from curSel. The selected flags count just for
    // multiple-selection lists, so SetItemSelected has no visible effect on the others here.
    if (!(cd->style & LBS_MULTIPLESEL_STYLE)) return cd->curSel == index;
    return cd->selected[size_t(index)];
}

// Accepts the ends in either order and pulls the position inside, which keeps min <= pos <= max
// true for the clamps elsewhere. Setting 100 and 0 with the position at 120 gives a range of 0 to
// 100 and a position of 100. An up-down's buddy is not rewritten.
bool SetControlRange(WindowHandle dialog, int id, int min, int max) {
    ControlData* cd = Control(dialog, id);
    if (!HasRange(cd)) return false;
    cd->min = std::min(min, max);
    cd->max = std::max(min, max);
    cd->pos = std::clamp(cd->pos, cd->min, cd->max);
    return true;
}

bool GetControlRange(WindowHandle dialog, int id, int* min, int* max) {
    ControlData* cd = Control(dialog, id);
    if (!HasRange(cd)) return false;
    if (min) *min = cd->min;
    if (max) *max = cd->max;
    return true;
}

bool SetControlPos(WindowHandle dialog, int id, int pos) {
    ControlData* cd = Control(dialog, id);
    if (!HasRange(cd)) return false;
    cd->pos = std::clamp(pos, cd->min, cd->max);
    if (cd->kind == ControlKind::UpDown) ShowBuddy(dialog, *cd);
    return true;
}

int GetControlPos(WindowHandle dialog, int id) {
    ControlData* cd = Control(dialog, id);
    return HasRange(cd) ? cd->pos : 0;
}

bool SetTrackbarTicFrequency(WindowHandle dialog, int id, int frequency) {
    ControlData* cd = Control(dialog, id);
    if (!cd || cd->kind != ControlKind::Trackbar) return false;
    cd->ticFrequency = frequency;
    return true;
}

bool SetTrackbarPageSize(WindowHandle dialog, int id, int pageSize) {
    ControlData* cd = Control(dialog, id);
    if (!cd || cd->kind != ControlKind::Trackbar) return false;
    cd->pageSize = pageSize;
    return true;
}

bool SetUpDownBuddy(WindowHandle dialog, int id, int buddyId) {
    ControlData* cd = Control(dialog, id);
    if (!cd || cd->kind != ControlKind::UpDown) return false;
    cd->buddyId = buddyId;
    return true;
}

// The first tab inserted becomes the current one. Later insertions at or before the current tab
// move its index up, so the same tab stays current.
int InsertTab(WindowHandle dialog, int id, int index, const std::string& text) {
    ControlData* cd = Control(dialog, id);
    if (!cd || cd->kind != ControlKind::TabControl) return -1;
    if (index < 0 || size_t(index) > cd->tabs.size()) index = int(cd->tabs.size());
    cd->tabs.insert(cd->tabs.begin() + index, text);
    if (cd->curTab < 0)
        cd->curTab = 0;
    else if (cd->curTab >= index && cd->tabs.size() > 1)
        ++cd->curTab;
    return index;
}

int GetTabCount(WindowHandle dialog, int id) {
    ControlData* cd = Control(dialog, id);
    return (cd && cd->kind == ControlKind::TabControl) ? int(cd->tabs.size()) : 0;
}

std::string GetTabText(WindowHandle dialog, int id, int index) {
    ControlData* cd = Control(dialog, id);
    if (!cd || cd->kind != ControlKind::TabControl || index < 0 || size_t(index) >= cd->tabs.size())
        return {};
    return cd->tabs[size_t(index)];
}

// Returns the previous tab, or -1 for an index that does not exist, in which case the current tab
// is kept. It sends no notification; UserSelectTab does.
int SetCurTab(WindowHandle dialog, int id, int index) {
    ControlData* cd = Control(dialog, id);
    if (!cd || cd->kind != ControlKind::TabControl || index < 0 || size_t(index) >= cd->tabs.size())
        return -1;
    int previous = cd->curTab;
    cd->curTab = index;
    return previous;
}

int GetCurTab(WindowHandle dialog, int id) {
    ControlData* cd = Control(dialog, id);
    return (cd && cd->kind == ControlKind::TabControl) ? cd->curTab : -1;
}

bool SetProgressRange(WindowHandle dialog, int id, int min, int max) {
    return SetControlRange(dialog, id, min, max);
}

bool SetProgressPos(WindowHandle dialog, int id, int pos) {
    return SetControlPos(dialog, id, pos);
}

bool EnableDlgItem(WindowHandle dialog, int id, bool enable) {
    WindowHandle control = GetDlgItem(dialog, id);
    if (!control) return false;
    EnableWindow(control, enable);
    return true;
}

bool ShowDlgItem(WindowHandle dialog, int id, bool show) {
    WindowHandle control = GetDlgItem(dialog, id);
    if (!control) return false;
    ShowWindow(control, show ? SW_SHOW : SW_HIDE);
    return true;
}

bool SetButtonPicture(WindowHandle dialog, int id, std::string_view bitmapName, uint32_t options) {
    WindowHandle control;
    ControlData* cd = Control(dialog, id, &control);
    if (!cd || !(cd->kind == ControlKind::PushButton || cd->kind == ControlKind::DefPushButton ||
                 cd->kind == ControlKind::CheckBox || cd->kind == ControlKind::RadioButton))
        return false;
    const gdi::BitmapHandle picture = LoadBitmapImage(bitmapName, options);
    if (!picture) return false;
    (void)SendDlgItemMessage(dialog, id, BM_SETIMAGE, IMAGE_BITMAP, LPARAM(picture.value));
    // Ownership is claimed after the message, because BM_SETIMAGE deletes a picture the button
    // owned before and then resets the flag. Set earlier, the flag would be lost and the new
    // bitmap would not be freed with the button.
    cd->ownsImage = true;
    return true;
}

// Translates Windows control messages into the functions above, chosen by the control's kind.
// Anything not handled here goes to the control's window procedure, which is how custom controls
// and children without a record receive their messages.
LRESULT SendDlgItemMessage(WindowHandle dialog, int id, unsigned message, WPARAM wParam, LPARAM lParam) {
    WindowHandle control;
    ControlData* cd = Control(dialog, id, &control);
    if (!control) return 0;
    // Messages that carry text pass a pointer to a null-terminated string in lParam. It is read
    // only when a branch calls this, because in other messages lParam is a plain number. A zero
    // lParam gives an empty string.
    auto text = [&]() { return lParam ? std::string(reinterpret_cast<const char*>(lParam)) : std::string(); };
    if (cd) {
        switch (cd->kind) {
        case ControlKind::Edit:
            if (message == EM_LIMITTEXT) return LimitDlgItemText(dialog, id, size_t(wParam)) ? 1 : 0;
            break;
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
            if (message == BM_GETCHECK) return cd->check;
            if (message == BM_SETCHECK) return CheckDlgButton(dialog, id, unsigned(wParam)), 0;
            if (message == BM_CLICK) return UserClick(dialog, id), 0;
            if ((message == BM_SETIMAGE || message == BM_GETIMAGE) && wParam != IMAGE_BITMAP) return 0;
            if (message == BM_GETIMAGE) return LRESULT(cd->image);
            if (message == BM_SETIMAGE) {
                // A picture the button made itself goes when another replaces it.
                const uint32_t previous = cd->ownsImage ? 0u : cd->image;
                if (cd->ownsImage) (void)gdi::DeleteObject(gdi::BitmapHandle{{cd->image}});
                cd->image = uint32_t(lParam);
                cd->ownsImage = false;
                return LRESULT(previous);
            }
            break;
        case ControlKind::ComboBox:
        case ControlKind::ListBox: {
            bool combo = cd->kind == ControlKind::ComboBox;
            // Combo and list boxes have different message numbers for the same operations, so each
            // test picks the number that fits the kind before comparing.
            unsigned m = message;
            if (m == (combo ? CB_ADDSTRING : LB_ADDSTRING)) return AddItemString(dialog, id, text());
            if (m == (combo ? CB_INSERTSTRING : LB_INSERTSTRING))
                return InsertItemString(dialog, id, int(intptr_t(wParam)), text());
            if (m == (combo ? CB_DELETESTRING : LB_DELETESTRING))
                return DeleteItemString(dialog, id, int(wParam)) ? GetItemCount(dialog, id) : CB_ERR;
            if (m == (combo ? CB_RESETCONTENT : LB_RESETCONTENT)) return ResetItems(dialog, id), 0;
            if (m == (combo ? CB_GETCOUNT : LB_GETCOUNT)) return GetItemCount(dialog, id);
            if (m == (combo ? CB_GETCURSEL : LB_GETCURSEL)) return GetCurSel(dialog, id);
            if (m == (combo ? CB_SETCURSEL : LB_SETCURSEL))
                return SetCurSel(dialog, id, int(intptr_t(wParam)));
            if (m == (combo ? CB_FINDSTRING : LB_FINDSTRING))
                return FindItemString(dialog, id, text(), int(intptr_t(wParam)));
            if (m == (combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT))
                return FindItemStringExact(dialog, id, text(), int(intptr_t(wParam)));
            if (m == (combo ? CB_GETITEMDATA : LB_GETITEMDATA)) return GetItemData(dialog, id, int(wParam));
            if (m == (combo ? CB_SETITEMDATA : LB_SETITEMDATA))
                return SetItemData(dialog, id, int(wParam), intptr_t(lParam)) ? 0 : CB_ERR;
            // LB_SETSEL has the flag in wParam and the index in lParam, the reverse of what the
            // other item messages suggest. The index is signed so that -1 can mean all items.
            if (!combo && m == LB_SETSEL)
                return SetItemSelected(dialog, id, int(intptr_t(lParam)), wParam != 0) ? 0 : LB_ERR;
            if (!combo && m == LB_GETSEL) return IsItemSelected(dialog, id, int(wParam)) ? 1 : 0;
            break;
        }
        case ControlKind::Trackbar:
            switch (message) {
            case TBM_GETPOS:
                return cd->pos;
            case TBM_GETRANGEMIN:
                return cd->min;
            case TBM_GETRANGEMAX:
                return cd->max;
            case TBM_SETPOS:
                return SetControlPos(dialog, id, int(lParam)), 0;
            case TBM_SETRANGE:
                return SetControlRange(dialog, id, GetXLParam(lParam), GetYLParam(lParam)), 0;
            case TBM_SETRANGEMIN:
                return SetControlRange(dialog, id, int(lParam), cd->max), 0;
            case TBM_SETRANGEMAX:
                return SetControlRange(dialog, id, cd->min, int(lParam)), 0;
            case TBM_SETTICFREQ:
                return SetTrackbarTicFrequency(dialog, id, int(wParam)), 0;
            case TBM_SETPAGESIZE: {
                int old = cd->pageSize;
                SetTrackbarPageSize(dialog, id, int(lParam));
                return old;
            }
            default:
                break;
            }
            break;
        case ControlKind::UpDown:
            switch (message) {
            case UDM_SETRANGE:
                // UDM_SETRANGE packs the maximum in the low word and the minimum in the high word,
                // the opposite of TBM_SETRANGE. UDM_GETRANGE below packs its answer the same way.
                return SetControlRange(dialog, id, GetYLParam(lParam), GetXLParam(lParam)), 0;
            case UDM_SETRANGE32:
                return SetControlRange(dialog, id, int(intptr_t(wParam)), int(lParam)), 0;
            case UDM_GETRANGE:
                return LRESULT(MakeLParam(cd->max, cd->min));
            case UDM_SETPOS: {
                int old = cd->pos;
                SetControlPos(dialog, id, GetXLParam(lParam));
                return old;
            }
            case UDM_SETPOS32: {
                int old = cd->pos;
                SetControlPos(dialog, id, int(lParam));
                return old;
            }
            case UDM_GETPOS:
                // The 16-bit message returns just the low word, so a position of -5 comes back as
                // 65531. UDM_GETPOS32 returns the signed value.
                return cd->pos & 0xFFFF;
            case UDM_GETPOS32:
                return cd->pos;
            case UDM_SETBUDDY: {
                int old = cd->buddyId;
                // The message names the buddy by window handle while the record keeps its id, so
                // the handle is converted on the way in and the old id back to a handle for the
                // answer.
                cd->buddyId = GetWindowId(WindowHandle{uint32_t(wParam)});
                return LRESULT(GetDlgItem(dialog, old).value);
            }
            default:
                break;
            }
            break;
        case ControlKind::TabControl:
            switch (message) {
            case TCM_GETITEMCOUNT:
                return GetTabCount(dialog, id);
            case TCM_INSERTITEM:
                return InsertTab(dialog, id, int(wParam), text());
            case TCM_GETCURSEL:
                return GetCurTab(dialog, id);
            case TCM_SETCURSEL:
                return SetCurTab(dialog, id, int(wParam));
            default:
                break;
            }
            break;
        case ControlKind::ProgressBar:
            if (message == PBM_SETRANGE) {
                int old = MakeLParam(cd->min, cd->max);
                SetControlRange(dialog, id, GetXLParam(lParam), GetYLParam(lParam));
                return old;
            }
            if (message == PBM_SETPOS) {
                int old = cd->pos;
                SetControlPos(dialog, id, int(wParam));
                return old;
            }
            break;
        default:
            break;
        }
    }
    return SendMessage(control, message, wParam, lParam);
}

// Acts as a user's click: it changes the check state first and then sends BN_CLICKED, so the
// procedure already reads the new state. A push button just sends the notification. False means
// the control is no button or cannot be reached.
bool UserClick(WindowHandle dialog, int id) {
    WindowHandle control;
    ControlData* cd = Control(dialog, id, &control);
    if (!IsButton(cd) || !UserCanReach(control)) return false;
    if (cd->kind == ControlKind::CheckBox) {
        cd->check = cd->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    } else if (cd->kind == ControlKind::RadioButton) {
        // The whole group is cleared, the clicked button included, before that button is checked.
        // This leaves one checked button even if the program had checked several.
        for (WindowHandle other : RadioGroupOf(dialog, control))
            if (ControlData* od = FindControl(other)) od->check = BST_UNCHECKED;
        cd->check = BST_CHECKED;
    }
    Notify(control, BN_CLICKED);
    return true;
}

// Replaces the whole text as if the user had typed it, and does not append. It works on edits and
// on combo boxes with the CBS_DROPDOWN_STYLE bit, and refuses read-only or unreachable ones.
bool UserType(WindowHandle dialog, int id, const std::string& text) {
    WindowHandle control;
    ControlData* cd = Control(dialog, id, &control);
    bool editableCombo = cd && cd->kind == ControlKind::ComboBox && (cd->style & CBS_DROPDOWN_STYLE);
    if (!cd || (cd->kind != ControlKind::Edit && !editableCombo) || !UserCanReach(control) ||
        (cd->style & ES_READONLY_STYLE))
        return false;
    std::string typed;
    // A numeric edit drops everything but digits before the limit is applied, so with a limit of 3
    // the input "1a2b34" becomes "123". The minus sign is dropped too.
    for (char c : text)
        if (!(cd->style & ES_NUMBER_STYLE) || (c >= '0' && c <= '9')) typed += c;
    if (cd->limit && typed.size() > cd->limit) typed.resize(cd->limit);
    SetWindowText(control, typed); // an edit sends EN_CHANGE from here
    if (editableCombo) Notify(control, CBN_EDITCHANGE);
    return true;
}

bool UserSelectItem(WindowHandle dialog, int id, int index) {
    WindowHandle control;
    ControlData* cd = Control(dialog, id, &control);
    if (!IsList(cd) || !UserCanReach(control) || index < 0 || size_t(index) >= cd->items.size()) return false;
    SetCurSel(dialog, id, index);
    // In a multiple-selection list a click toggles the item, so selecting the same one twice turns
    // it off again. SetCurSel has moved the current index to it in both cases.
    if (cd->kind == ControlKind::ListBox && (cd->style & LBS_MULTIPLESEL_STYLE))
        cd->selected[size_t(index)] = !cd->selected[size_t(index)];
    Notify(control, cd->kind == ControlKind::ComboBox ? CBN_SELCHANGE : LBN_SELCHANGE);
    return true;
}

// Sends what a finished drag sends: the new position, then the end of tracking. Both go to the
// dialog with the trackbar's handle in lParam, vertically or horizontally by style. The position
// is stored first, so a handler that calls GetControlPos sees the new value.
bool UserMoveTrackbar(WindowHandle dialog, int id, int pos) {
    WindowHandle control;
    ControlData* cd = Control(dialog, id, &control);
    if (!cd || cd->kind != ControlKind::Trackbar || !UserCanReach(control)) return false;
    cd->pos = std::clamp(pos, cd->min, cd->max);
    unsigned message = (cd->style & TBS_VERT_STYLE) ? WM_VSCROLL : WM_HSCROLL;
    SendMessage(dialog, message, MakeWParam(TB_THUMBPOSITION, unsigned(cd->pos)), LPARAM(control.value));
    SendMessage(dialog, message, MakeWParam(TB_ENDTRACK, 0), LPARAM(control.value));
    return true;
}

// Asks the dialog before moving. UDN_DELTAPOS carries the position and the intended step; a
// nonzero answer refuses it. True means the step was delivered, not that the position changed.
bool UserStepUpDown(WindowHandle dialog, int id, int delta) {
    WindowHandle control;
    ControlData* cd = Control(dialog, id, &control);
    if (!cd || cd->kind != ControlKind::UpDown || !UserCanReach(control)) return false;
    UpDownNotify notify;
    notify.header = NotifyHeader{control, id, UDN_DELTAPOS};
    notify.pos = cd->pos;
    notify.delta = delta;
    if (SendMessage(dialog, WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&notify)) != 0)
        return true; // the dialog refused the step
    // The handler may have closed the dialog, so the record is fetched again before it is touched.
    if ((cd = FindControl(control)) == nullptr) return true;
    // The step is taken from the notification and not from the parameter, because the handler may
    // have changed it. The result is clamped: position 98 with a step of 5 and a maximum of 100
    // gives 100.
    cd->pos = std::clamp(cd->pos + notify.delta, cd->min, cd->max);
    ShowBuddy(dialog, *cd);
    SendMessage(dialog, WM_VSCROLL, MakeWParam(SB_THUMBPOSITION, unsigned(cd->pos)), LPARAM(control.value));
    return true;
}

// Two notifications surround the change. During TCN_SELCHANGING GetCurTab still gives the old tab
// and a nonzero answer keeps it; at TCN_SELCHANGE it gives the new one. A refused change still
// returns true.
bool UserSelectTab(WindowHandle dialog, int id, int index) {
    WindowHandle control;
    ControlData* cd = Control(dialog, id, &control);
    if (!cd || cd->kind != ControlKind::TabControl || !UserCanReach(control) || index < 0 ||
        size_t(index) >= cd->tabs.size())
        return false;
    NotifyHeader header{control, id, TCN_SELCHANGING};
    if (SendMessage(dialog, WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&header)) != 0) return true;
    if ((cd = FindControl(control)) == nullptr) return true;
    cd->curTab = index;
    header.code = TCN_SELCHANGE;
    SendMessage(dialog, WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&header));
    return true;
}

} // namespace platform::ui
