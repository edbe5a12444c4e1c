// The DWG conversion client: the user's converter program run with the conversion's operations
// as its arguments.
#include "vector_formats/dwg_converter.h"

#include "core/settings/state.h"
#include "platform/system/paths.h"
#include "platform/system/process.h"

DwgConversion RunDwgConverter(int mode, int versionCode, const std::string& source,
                              const std::string& target) {
    const std::string& program = ApplicationDefaults.DwgConverterPath;
    if (program.empty()) return DwgConversion::kNoConverter;
    // A bare name would be looked for on PATH: the setting names the program itself.
    if (program.find('/') == std::string::npos || !platform::system::IsExecutableFile(program))
        return DwgConversion::kConverterMissing;
    if (mode != 1 && mode != 2) return DwgConversion::kFailed;
    const platform::system::ProcessResult run =
        platform::system::StartProgram({program, "--mode", std::to_string(mode), "--version",
                                        std::to_string(versionCode), "--source", source, "--target", target},
                                       true);
    if (!run.started) return DwgConversion::kNotStarted;
    // A converter that says it succeeded without writing its target has not.
    return run.exitCode == 0 && platform::system::FileExists(target) ? DwgConversion::kDone : DwgConversion::kFailed;
}

int ConvertDwgWithProgram(platform::ui::WindowHandle, int mode, int versionCode, const std::string& source,
                          const std::string& target) {
    return RunDwgConverter(mode, versionCode, source, target) == DwgConversion::kDone ? 0 : -1;
}

std::string DwgConverterProblem() {
    const std::string& program = ApplicationDefaults.DwgConverterPath;
    if (program.empty()) return "No DWG converter program is set (Defaults.ini, DWG converter)";
    if (program.find('/') == std::string::npos || !platform::system::IsExecutableFile(program))
        return "The DWG converter program " + program + " was not found or cannot be run";
    return {};
}
