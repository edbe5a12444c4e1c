// The headless backend: dialogs, common dialogs and context menus answered by a script a test
// gives, else cancelled and recorded (UnansweredDialogs); message boxes keep the recorded
// default-answer policy.
//
//     platform::headless::ScriptedUser user;           // installs the backend
//     user.OnDialog("NEWRASTER").Click(2348).Type(2353, "500").Press(IDOK);
//     user.AnswerNextQuestion(IDYES);
//     user.ChooseFileInNextOpenDialog(temp / "x.tif");
//     ... run the code ...
//     EXPECT_THAT(user.Problems(), IsEmpty());          // a dialog that never opened, a missing control
#pragma once

#include "platform/ui/common_dialogs.h"
#include "platform/ui/dialog.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::headless {

// Installs the headless runners into platform::ui (the headless display services, dialogs,
// common dialogs, popup menus). The program calls it when it runs without a display;
// ScriptedUser calls it too.
void InstallHeadlessBackend();

// The dialogs that no script or user answered and that therefore ended with Cancel, in order: a
// modal dialog by its template name, a common dialog as "Open", "Save As", "Print", "Font",
// "Color" or "Browse For Folder". Nothing of this goes to standard error.
const std::vector<std::string>& UnansweredDialogs();
void ClearUnansweredDialogs();

// The steps of one scripted dialog, run in order after WM_INITDIALOG.
class DialogScript {
  public:
    explicit DialogScript(std::string name) : name_(std::move(name)) {}
    DialogScript& Click(int id);                         // button, check box, radio button
    DialogScript& Type(int id, const std::string& text); // replace an edit's text
    DialogScript& Select(int id, int index);             // combo or list item
    DialogScript& SelectText(int id, const std::string& text);
    DialogScript& MoveTrackbar(int id, int pos);
    DialogScript& StepUpDown(int id, int delta);
    DialogScript& SelectTab(int id, int index);
    // Reads a control's state while the dialog is open (checks in the middle of a script).
    DialogScript& Inspect(std::function<void(ui::WindowHandle dialog)> check);
    // Clicks a button that should end the dialog (IDOK, IDCANCEL ...); a problem when it does not.
    DialogScript& Press(int id);

    const std::string& Name() const { return name_; }

  private:
    friend class ScriptedUser;
    struct Step {
        enum class Kind { Click, Type, Select, SelectText, Trackbar, UpDown, Tab, Inspect, Press } kind;
        int id = 0;
        int value = 0;
        std::string text;
        std::function<void(ui::WindowHandle)> check;
    };
    std::string name_;
    std::vector<Step> steps_;
};

class ScriptedUser {
  public:
    ScriptedUser();
    ~ScriptedUser(); // uninstalls the script (the backend stays, with no script: cancel policy)
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    // Dialogs are expected in the order scripted; an unscripted dialog opening meanwhile is cancelled.
    DialogScript& OnDialog(const std::string& templateName);
    void AnswerNextQuestion(int answer);                                           // the next message box
    void ChooseFileInNextOpenDialog(const std::string& path, int filterIndex = 0); // 0 keeps the request's
    void ChooseFileInNextSaveDialog(const std::string& path, int filterIndex = 0);
    void CancelNextOpenDialog();
    void CancelNextSaveDialog();
    void AnswerNextPrintDialog(std::function<bool(ui::PrintRequest&)> answer);
    void AnswerNextFontDialog(std::function<bool(ui::FontRequest&)> answer);
    void AnswerNextColorDialog(std::function<bool(ui::ColorRequest&)> answer);
    void ChooseFolderInNextBrowse(const std::string& folder);
    void ChooseInNextPopupMenu(unsigned id);

    // What went wrong so far, one line each, plus every scripted dialog and answer not used yet.
    std::vector<std::string> Problems() const;
    // Names of the dialogs that opened, in order (scripted or not).
    const std::vector<std::string>& OpenedDialogs() const;
    // The unanswered dialogs (as UnansweredDialogs) met while this user was installed.
    const std::vector<std::string>& UnansweredDialogs() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::headless
