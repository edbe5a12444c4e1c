// The DWG conversion client: the user's converter program run with the conversion's operations
// as its arguments.
#include "vector_formats/dwg_converter.h"

#include "core/settings/state.h"
#include "platform/system/process.h"
#include "services/services.h"

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the configured DWG converter as a child process and reduces its outcome to one
// DwgConversion value. RunDwgConverter checks the setting and the mode before it starts anything,
// then judges the finished run by its stop flags, its exit code and the target file.
// ConvertDwgWithProgram turns that value into 0 or -1 for callers that need only success or
// failure, and DwgConverterProblem repeats the path checks to word a message.
bool IsRunnableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

DwgConversion RunDwgConverter(int mode, int versionCode, const std::string& source,
                              const std::string& target) {
    const std::string& program = ApplicationDefaults.DwgConverterPath;
    if (program.empty()) return DwgConversion::kNoConverter;
    // A bare name would be looked for on PATH: the setting names the program itself.
    if (program.find('/') == std::string::npos || !IsRunnableFile(program))
        return DwgConversion::kConverterMissing;
    // The mode is checked after the program, so a bad mode with no converter set still reports
    // kNoConverter.
    if (mode != 1 && mode != 2) return DwgConversion::kFailed;
    const int limit = ApplicationDefaults.DwgConverterTimeLimit;
    // The limit is kept in seconds and passed on in milliseconds: 90 becomes 90000. The cap of
    // 86400 keeps the product at 86,400,000, well inside an int, and a zero or negative setting is
    // passed as 0.
    const platform::system::BoundedRun run = platform::system::RunProgramWithin(
        {program, "--mode", std::to_string(mode), "--version", std::to_string(versionCode), "--source", source,
         "--target", target},
        limit > 0 ? int(std::min(limit, 86400)) * 1000 : 0, [] { return PollEscapeKey() == 1; });
    if (!run.process.started) return DwgConversion::kNotStarted;
    // Whatever a converter ended part-way left behind is no conversion.
    if (run.timedOut || run.stopped) {
        std::remove(target.c_str());
        // A run with both flags set counts as timed out.
        return run.timedOut ? DwgConversion::kTimedOut : DwgConversion::kStopped;
    }
    // A converter that says it succeeded without writing its target has not.
    return run.process.exitCode == 0 && IsRegularFile(target) ? DwgConversion::kDone : DwgConversion::kFailed;
}

int ConvertDwgWithProgram(platform::ui::WindowHandle, int mode, int versionCode, const std::string& source,
                          const std::string& target) {
    // Timeouts and Esc are announced here; the other failures return -1 without a message, and
    // DwgConverterProblem has the text for an unset or missing program.
    const DwgConversion result = RunDwgConverter(mode, versionCode, source, target);
    if (result == DwgConversion::kTimedOut)
        ShowMessage2(ApplicationDefaults.DwgConverterPath,
                     FormatMessage("The DWG converter did not finish within %d seconds and was stopped "
                                   "(Defaults.ini, DWG converter time limit)",
                                   ApplicationDefaults.DwgConverterTimeLimit),
                     "DWG Converter");
    else if (result == DwgConversion::kStopped)
        ShowMessage2(ApplicationDefaults.DwgConverterPath, "The DWG converter was stopped by Esc", "DWG Converter");
    return result == DwgConversion::kDone ? 0 : -1;
}

// Looks only at the setting and the file it names, without starting the program; an empty string
// means both checks passed.
std::string DwgConverterProblem() {
    const std::string& program = ApplicationDefaults.DwgConverterPath;
    if (program.empty()) return "No DWG converter program is set (Defaults.ini, DWG converter)";
    if (program.find('/') == std::string::npos || !IsRunnableFile(program))
        return "The DWG converter program " + program + " was not found or cannot be run";
    return {};
}
