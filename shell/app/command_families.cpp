// Registration of the command families; each family adds one call here.
#include "shell/app/command_families.h"

#include "shell/app/mode_view_commands.h"
#include "shell/app/shell_commands.h"
#include "shell/app/tool_commands.h"
#include "shell/app/view_commands.h"
#include "shell/automation/batch_command.h"
#include "shell/commands/about_help_commands.h"
#include "shell/commands/colour_layers_commands.h"
#include "shell/commands/file_commands.h"
#include "shell/commands/filter_commands.h"
#include "shell/commands/filter_dialog_commands.h"
#include "shell/commands/keyboard_commands.h"
#include "shell/commands/ocr_commands.h"
#include "shell/commands/other_file_commands.h"
#include "shell/commands/palette_commands.h"
#include "shell/commands/pen_commands.h"
#include "shell/commands/pdf_load_commands.h"
#include "shell/commands/picture_commands.h"
#include "shell/commands/polyline_commands.h"
#include "shell/commands/print_commands.h"
#include "shell/commands/raster_edit_commands.h"
#include "shell/commands/raster_pass_commands.h"
#include "shell/commands/reduce_colours_commands.h"
#include "shell/commands/run_commands.h"
#include "shell/commands/scan_commands.h"
#include "shell/commands/text_commands.h"
#include "shell/commands/train_commands.h"
#include "shell/commands/type_commands.h"
#include "shell/commands/vector_edit_commands.h"
#include "shell/commands/warp_commands.h"
#include "shell/commands/whole_drawing_commands.h"

// Fills the command dispatch table by calling one registration function per command family, one
// after the other on the caller's thread. The table keeps one handler for an id and a later
// registration replaces an earlier one, so where two families register the same id, the order of
// these calls decides which handler runs. The function returns nothing and checks nothing: a
// command without a handler shows up later, when DispatchCommand gives false for its id.
void RegisterAllCommandFamilies() {
    // RegisterCommandHandler drops an id outside 10 to 1088 without a sign, so a family that
    // brings a command beyond that range also needs LastCommandId raised.
    RegisterShellCommands();
    RegisterModeAndViewCommands();
    RegisterViewCommands();
    RegisterToolCommands();
    RegisterFileCommands();
    RegisterAboutHelpCommands();
    RegisterFilterCommands();
    RegisterPaletteCommands();
    RegisterColourLayersCommands();
    RegisterReduceColoursCommands();
    RegisterWarpCommands();
    RegisterPdfLoadCommands();
    RegisterPolylineCommands();
    RegisterPrintCommands();
    RegisterOcrCommands();
    RegisterRasterPassCommands();
    // After the raster passes: Thicken > Lines opens the thickening dialog instead of running at once.
    RegisterFilterDialogCommands();
    RegisterRasterEditCommands();
    RegisterPenCommands();
    RegisterRunCommands();
    RegisterTextCommands();
    RegisterPictureCommands();
    RegisterTrainCommands();
    RegisterTypeCommands();
    RegisterVectorEditCommands();
    RegisterWholeDrawingCommands();
    RegisterScanCommands();
    RegisterOtherFileCommands();
    RegisterKeyboardCommands();
    // A family added to this list belongs after any family whose handler it is meant to replace;
    // placed before it, its own handler would be the one lost.
    RegisterBatchByDirectoryCommand();
}
