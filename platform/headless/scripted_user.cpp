// The headless backend and the scripted user tests drive dialogs with.
#include "platform/headless/scripted_user.h"

#include "platform/ui/display_services.h"
#include "platform/ui/menu.h"
#include "platform/ui/pdf_file_printer.h"
#include "platform/ui/message_box.h"

#include <cctype>

namespace platform::headless {

using namespace platform::ui;

namespace {

// Lengths are compared first, then each byte through toupper, so "About" matches "ABOUT". The cast
// to unsigned char is needed because toupper is undefined for negative char values.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// As default-constructed this is a queued Cancel, since choose is false. A filterIndex of 0 leaves
// the filter of the request as it was.
struct FileAnswer {
    bool choose = false;
    std::string path;
    int filterIndex = 0;
};

} // namespace

// Each kind of dialog has its own queue, used from the front, so order matters within a kind but
// is not checked between kinds. The three string lists only grow while the user lives.
struct ScriptedUser::Impl {
    std::deque<DialogScript> dialogs;
    std::deque<FileAnswer> opens;
    std::deque<FileAnswer> saves;
    std::deque<std::function<bool(PrintRequest&)>> prints;
    std::deque<std::function<bool(FontRequest&)>> fonts;
    std::deque<std::function<bool(ColorRequest&)>> colors;
    std::deque<std::string> folders;
    std::deque<unsigned> popups;
    std::vector<std::string> problems;
    std::vector<std::string> opened;
    std::vector<std::string> unanswered;

    void RunDialog(WindowHandle dialog, const std::string& name);
};

namespace {

// Borrowed from the ScriptedUser constructed last, whose destructor resets it. While it is null,
// dialogs are cancelled and recorded in the process-wide list alone.
ScriptedUser::Impl* current = nullptr;

// Held for the whole process, so it also collects names met while no ScriptedUser exists.
std::vector<std::string>& Unanswered() {
    static std::vector<std::string> names;
    return names;
}

// A dialog nobody answers is what a run without a user meets as a matter of course: it ends with
// Cancel and goes into the records, never to standard error.
void RecordUnanswered(const std::string& name) {
    Unanswered().push_back(name);
    if (current) current->unanswered.push_back(name);
}

// Cancel is sent as the command of a clicked button, so the dialog ends through its own handling
// of IDCANCEL.
void CancelUnscripted(WindowHandle dialog, const std::string& name) {
    RecordUnanswered(name);
    SendMessage(dialog, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED),
                LPARAM(GetDlgItem(dialog, IDCANCEL).value));
}

// stepIndex counts from 0 but is printed from 1: index 0 with action "click" and id 5 gives "step
// 1 (click 5)".
std::string Describe(const DialogScript& script, int stepIndex, const char* action, int id) {
    return script.Name() + ": step " + std::to_string(stepIndex + 1) + " (" + action + " " +
           std::to_string(id) + ")";
}

// An empty queue and a queued Cancel both return false with the request untouched, but only the
// empty queue is recorded as unanswered.
bool AnswerFile(std::deque<FileAnswer>& answers, FileDialogRequest& request, const char* kind) {
    if (answers.empty()) {
        RecordUnanswered(kind);
        return false;
    }
    FileAnswer answer = answers.front();
    answers.pop_front();
    if (!answer.choose) return false;
    request.fileName = answer.path;
    if (answer.filterIndex > 0) request.filterIndex = answer.filterIndex;
    return true;
}

// The callback fills in the request itself, and its result becomes the dialog's: true for
// accepted, false for cancelled. A null queue pointer means there is no current user and counts as
// an empty queue.
template <typename Request>
bool AnswerWith(std::deque<std::function<bool(Request&)>>* answers, Request& request, const char* kind) {
    if (!answers || answers->empty()) {
        RecordUnanswered(kind);
        return false;
    }
    // Taken off the queue before it is called, so a callback that queues further answers does not
    // disturb its own entry. An empty function counts as Cancel, as calling it would throw.
    auto answer = std::move(answers->front());
    answers->pop_front();
    return answer ? answer(request) : false;
}

} // namespace

// Only the front script is compared. With scripts for A and B queued, opening B first cancels B
// and leaves both scripts waiting, so scripts must be queued in the order their dialogs open.
void ScriptedUser::Impl::RunDialog(WindowHandle dialog, const std::string& name) {
    opened.push_back(name);
    if (dialogs.empty() || !SameName(dialogs.front().Name(), name)) {
        CancelUnscripted(dialog, name);
        return;
    }
    // The script leaves the queue before its steps run, because a step may open another dialog and
    // enter this function again; that call must find the next script in front.
    DialogScript script = std::move(dialogs.front());
    dialogs.pop_front();
    for (size_t i = 0; i < script.steps_.size(); ++i) {
        const DialogScript::Step& step = script.steps_[i];
        // Indexed by the numeric value of step.kind, so the order here must follow the enumerators
        // of Step::Kind.
        static const char* const names[] = {"click",          "type into",     "select in",
                                            "select text in", "move trackbar", "step up-down",
                                            "select tab",     "inspect",       "press"};
        const char* action = names[int(step.kind)];
        // Once the dialog has ended no later step can work, so one problem is noted and the rest
        // of the script is dropped.
        if (IsDialogEnded(dialog)) {
            problems.push_back(Describe(script, int(i), action, step.id) + ": the dialog had already ended");
            return;
        }
        // Inspect steps carry id 0 and address no control, hence the exemption. A missing control
        // costs only its own step; the script carries on.
        if (step.kind != DialogScript::Step::Kind::Inspect && !GetDlgItem(dialog, step.id)) {
            problems.push_back(Describe(script, int(i), action, step.id) + ": no such control");
            continue;
        }
        bool done = true;
        switch (step.kind) {
        case DialogScript::Step::Kind::Click:
        case DialogScript::Step::Kind::Press:
            done = UserClick(dialog, step.id);
            break;
        case DialogScript::Step::Kind::Type:
            done = UserType(dialog, step.id, step.text);
            break;
        case DialogScript::Step::Kind::Select:
            done = UserSelectItem(dialog, step.id, step.value);
            break;
        // A negative index means the text was not found; the selection is then skipped and the
        // step reported as failed.
        case DialogScript::Step::Kind::SelectText: {
            int index = FindItemStringExact(dialog, step.id, step.text);
            done = index >= 0 && UserSelectItem(dialog, step.id, index);
            break;
        }
        case DialogScript::Step::Kind::Trackbar:
            done = UserMoveTrackbar(dialog, step.id, step.value);
            break;
        case DialogScript::Step::Kind::UpDown:
            done = UserStepUpDown(dialog, step.id, step.value);
            break;
        case DialogScript::Step::Kind::Tab:
            done = UserSelectTab(dialog, step.id, step.value);
            break;
        // done stays true here, so whatever the check finds it must report by its own means.
        case DialogScript::Step::Kind::Inspect:
            if (step.check) step.check(dialog);
            break;
        }
        if (!done) {
            problems.push_back(Describe(script, int(i), action, step.id) +
                               ": the control is disabled, hidden or of another kind");
            continue;
        }
        // The one difference between Press and Click: both click the control, but Press also
        // expects the dialog to have ended by now.
        if (step.kind == DialogScript::Step::Kind::Press && !IsDialogEnded(dialog))
            problems.push_back(Describe(script, int(i), action, step.id) + ": the dialog did not end");
    }
    // Reached when the steps run out without closing the dialog. It had a script, so this goes to
    // the problems and not to the unanswered names.
    if (!IsDialogEnded(dialog)) {
        problems.push_back(script.Name() + ": still open after its script; cancelled");
        SendMessage(dialog, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), 0);
    }
}

// The callbacks look up current at each call instead of capturing a user, so they keep working
// when users come and go, or with none at all.
void InstallHeadlessBackend() {
    InstallHeadlessDisplay();
    SetModalDialogRunner([](WindowHandle dialog, const std::string& name) {
        if (current)
            current->RunDialog(dialog, name);
        else
            CancelUnscripted(dialog, name);
    });
    CommonDialogBackend backend;
    backend.open = [](FileDialogRequest& request) {
        // Stands in for the queue when there is no user. Nothing is ever added to it, so
        // AnswerFile takes its unanswered branch.
        static std::deque<FileAnswer> none;
        return AnswerFile(current ? current->opens : none, request, "Open");
    };
    backend.save = [](FileDialogRequest& request) {
        static std::deque<FileAnswer> none;
        return AnswerFile(current ? current->saves : none, request, "Save As");
    };
    backend.print = [](PrintRequest& r) {
        return AnswerWith(current ? &current->prints : nullptr, r, "Print");
    };
    backend.font = [](FontRequest& r) { return AnswerWith(current ? &current->fonts : nullptr, r, "Font"); };
    backend.color = [](ColorRequest& r) {
        return AnswerWith(current ? &current->colors : nullptr, r, "Color");
    };
    backend.folder = [](FolderRequest& request) {
        if (!current || current->folders.empty()) {
            RecordUnanswered("Browse For Folder");
            return false;
        }
        request.folder = current->folders.front();
        current->folders.pop_front();
        return true;
    };
    SetCommonDialogBackend(std::move(backend));
    // Without a print system a chosen printer writes a PDF file (ChoosePdfFilePrinter).
    SetPrinterBackend(PdfFilePrinterBackend());
    // Without a queued choice the result is 0 and, unlike for the dialogs above, nothing is
    // recorded.
    SetPopupMenuChooser([](MenuHandle, int, int) -> unsigned {
        if (!current || current->popups.empty()) return 0;
        unsigned id = current->popups.front();
        current->popups.pop_front();
        return id;
    });
}

// This and the following builders only append a step, as kind, id, number, text and check, and
// return the script for chaining; nothing happens until RunDialog plays them.
DialogScript& DialogScript::Click(int id) {
    steps_.push_back({Step::Kind::Click, id, 0, {}, {}});
    return *this;
}
DialogScript& DialogScript::Type(int id, const std::string& text) {
    steps_.push_back({Step::Kind::Type, id, 0, text, {}});
    return *this;
}
DialogScript& DialogScript::Select(int id, int index) {
    steps_.push_back({Step::Kind::Select, id, index, {}, {}});
    return *this;
}
DialogScript& DialogScript::SelectText(int id, const std::string& text) {
    steps_.push_back({Step::Kind::SelectText, id, 0, text, {}});
    return *this;
}
DialogScript& DialogScript::MoveTrackbar(int id, int pos) {
    steps_.push_back({Step::Kind::Trackbar, id, pos, {}, {}});
    return *this;
}
DialogScript& DialogScript::StepUpDown(int id, int delta) {
    steps_.push_back({Step::Kind::UpDown, id, delta, {}, {}});
    return *this;
}
DialogScript& DialogScript::SelectTab(int id, int index) {
    steps_.push_back({Step::Kind::Tab, id, index, {}, {}});
    return *this;
}
DialogScript& DialogScript::Inspect(std::function<void(WindowHandle)> check) {
    steps_.push_back({Step::Kind::Inspect, 0, 0, {}, std::move(check)});
    return *this;
}
DialogScript& DialogScript::Press(int id) {
    steps_.push_back({Step::Kind::Press, id, 0, {}, {}});
    return *this;
}

// The newest user takes over current. When it goes, current becomes null and does not return to an
// earlier user.
ScriptedUser::ScriptedUser() : impl_(std::make_unique<Impl>()) {
    InstallHeadlessBackend();
    current = impl_.get();
}

// The comparison keeps an older user from detaching a newer one. Message-box answers are queued
// outside Impl, so they do not vanish with it and are cleared here.
ScriptedUser::~ScriptedUser() {
    if (current == impl_.get()) current = nullptr;
    ClearMessageBoxAnswers();
}

// Adding further scripts leaves the returned reference valid, as a deque does not move its
// elements when growing at the end. It dangles once RunDialog has taken the script off the queue.
DialogScript& ScriptedUser::OnDialog(const std::string& templateName) {
    return impl_->dialogs.emplace_back(templateName);
}

void ScriptedUser::AnswerNextQuestion(int answer) {
    QueueMessageBoxAnswer(answer);
}

void ScriptedUser::ChooseFileInNextOpenDialog(const std::string& path, int filterIndex) {
    impl_->opens.push_back({true, path, filterIndex});
}
void ScriptedUser::ChooseFileInNextSaveDialog(const std::string& path, int filterIndex) {
    impl_->saves.push_back({true, path, filterIndex});
}
// The empty entry has choose false, which makes it a deliberate Cancel that is not recorded as
// unanswered.
void ScriptedUser::CancelNextOpenDialog() {
    impl_->opens.push_back({});
}
void ScriptedUser::CancelNextSaveDialog() {
    impl_->saves.push_back({});
}
void ScriptedUser::AnswerNextPrintDialog(std::function<bool(PrintRequest&)> answer) {
    impl_->prints.push_back(std::move(answer));
}
void ScriptedUser::AnswerNextFontDialog(std::function<bool(FontRequest&)> answer) {
    impl_->fonts.push_back(std::move(answer));
}
void ScriptedUser::AnswerNextColorDialog(std::function<bool(ColorRequest&)> answer) {
    impl_->colors.push_back(std::move(answer));
}
void ScriptedUser::ChooseFolderInNextBrowse(const std::string& folder) {
    impl_->folders.push_back(folder);
}
void ScriptedUser::ChooseInNextPopupMenu(unsigned id) {
    impl_->popups.push_back(id);
}

// Leftovers are added to a copy, so repeated calls do not pile up. Anything still queued counts as
// a problem, so ask after the dialogs have run: two unused open answers give "2 open-dialog
// answer(s) not used".
std::vector<std::string> ScriptedUser::Problems() const {
    std::vector<std::string> problems = impl_->problems;
    for (const DialogScript& script : impl_->dialogs)
        problems.push_back(script.Name() + ": never opened");
    auto unused = [&](size_t count, const char* what) {
        if (count) problems.push_back(std::to_string(count) + " " + what + " not used");
    };
    unused(PendingMessageBoxAnswerCount(), "message-box answer(s)");
    unused(impl_->opens.size(), "open-dialog answer(s)");
    unused(impl_->saves.size(), "save-dialog answer(s)");
    unused(impl_->prints.size(), "print-dialog answer(s)");
    unused(impl_->fonts.size(), "font-dialog answer(s)");
    unused(impl_->colors.size(), "colour-dialog answer(s)");
    unused(impl_->folders.size(), "folder answer(s)");
    unused(impl_->popups.size(), "popup-menu choice(s)");
    return problems;
}

// Names every dialog that reached RunDialog, cancelled ones included; file, print, font, colour
// and folder requests do not pass through there.
const std::vector<std::string>& ScriptedUser::OpenedDialogs() const {
    return impl_->opened;
}

const std::vector<std::string>& ScriptedUser::UnansweredDialogs() const {
    return impl_->unanswered;
}

// Refers to the live process-wide list, so later unanswered dialogs show up in it and
// ClearUnansweredDialogs empties it.
const std::vector<std::string>& UnansweredDialogs() {
    return Unanswered();
}

// The lists kept by individual users are left alone.
void ClearUnansweredDialogs() {
    Unanswered().clear();
}

} // namespace platform::headless
