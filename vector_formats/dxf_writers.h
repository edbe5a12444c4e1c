// The two DXF writers: the R14-and-later dialect built from the template "R14.DAT" and the pre-R14
// ("AC1006") dialect, both writing to VectorFileStream.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdio>
#include <string>

// The stream the dispatcher opened for the writer (the temporary file of an atomic save).
struct VectorStreamState {
    std::FILE* VectorFileStream = nullptr;
};
extern VectorStreamState VectorStream;

// 0 on success (also with no work file: nothing written); -1 when the template, the text store or
// memory cannot be had, or the template ends before its last marker (the message has been shown).
[[nodiscard]] int WriteDxfR14(platform::gdi::DcHandle hdc);
// 0 on success (also with no work file); -1 when the text store cannot be opened or the solid log
// cannot be created (the message has been shown).
[[nodiscard]] int WriteDxfPreR14(platform::gdi::DcHandle hdc);

// The template file the R14 writer copies: the Defaults' path, else "R14.DAT" of the run's work
// folder or of the work folder it was made in when one is there, else the one installed.
[[nodiscard]] std::string R14TemplatePath();
