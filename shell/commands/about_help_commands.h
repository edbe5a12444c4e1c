// The About screen painted over the view, the program's help pages shown in its help window,
// and the opening of documents and programs for the shell's commands with readable reasons when
// that fails.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <functional>
#include <string>
#include <vector>

struct AboutHelpState {
    int AboutShown = 0;                  // 1 while the About screen covers the view
    platform::gdi::Rect AboutScreenRect; // where the logo lies in the client area
};
extern AboutHelpState AboutHelp;
void ResetAboutHelpState();

// Registers About (40) and User Manual (123), installs the About screen's removal into the main
// window and the help viewer into every dialog family that has a Help button.
void RegisterAboutHelpCommands();

// Paints the logo and the version line into the view once.
void ShowAboutScreen(platform::ui::WindowHandle window);
// While the About screen shows: repaints the view (a document is open) or greys it, clears the
// status message and the flag. Otherwise nothing.
void RemoveAboutScreen(platform::ui::WindowHandle window);
// The version line the About screen writes.
std::string AboutVersionLine();

// A help context of a dialog's Help button, and the page of the help that explains it.
struct HelpTopic {
    int context;
    const char* page; // a file of the help folder, with "#anchor" where the page has a section
};
// Every context the program's dialogs pass; context 0 is the default topic.
const std::vector<HelpTopic>& HelpTopics();
// The page (with its anchor) for a context; the default topic's for one the table lacks.
std::string HelpPageFor(int context);
// The folder of the help pages: "help" in the installed data folder, else the source tree's.
std::string HelpDirectory();
// Shows the page of the context in the help window; false (after a message) when it cannot.
bool ShowHelpTopic(platform::ui::WindowHandle window, int context);

// Opens a file with the desktop's program for it, or starts a program with its parameters (one
// argument, quotes around it removed). 1 when started; 0 after a warning box with the reason.
int OpenDocumentWithShell(platform::ui::WindowHandle window, const std::string& verb, const std::string& file,
                          const std::string& parameters, const std::string& directory, int showCommand);
// 1 when the file is a program that can be started (its path in *program); 0 after showing why not.
int FindDocumentProgram(const std::string& file, const std::string& directory, std::string* program);
// The reasons, by the result codes the two calls use.
std::string ShellOpenProblemText(int result);
std::string FindProgramProblemText(int result, const std::string& file);
