# One source, app/usage.txt, for the program's --help text and its man page: both are written at
# configure time (editing the text configures again).
set(usage_source ${PROJECT_SOURCE_DIR}/app/usage.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${usage_source})
file(READ ${usage_source} usage)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/app/usage_text.h CONTENT
"// Written by cmake/usage_text.cmake from app/usage.txt.
#pragma once
inline constexpr const char* MorvantaUsageText = R\"morvanta_usage(@usage@)morvanta_usage\";
" @ONLY)

# The man page: the same text, kept as it is laid out, under the sections man readers look for.
string(REPLACE "\\" "\\e" man_text "${usage}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" man_text "${man_text}")
string(REGEX REPLACE "\n$" "" man_text "${man_text}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/morvanta.1 CONTENT
".TH MORVANTA 1 \"\" \"Morvanta @PROJECT_VERSION@\" \"User Commands\"
.SH NAME
morvanta \\- turn scanned drawings into vector drawings
.SH SYNOPSIS
.B morvanta
[\\fIoptions\\fR] [\\fIFILE\\fR]
.br
.B morvanta
\\fB\\-o\\fR \\fIOUTPUT\\fR [\\fB\\-\\-preset\\fR \\fINAME\\fR] \\fIINPUT\\fR...
.SH DESCRIPTION
.nf
@man_text@
.fi
.SH SEE ALSO
The command-file reference, command_files.md, in the documentation folder
(/usr/share/doc/morvanta), and the help pages the Help menu opens.
" @ONLY)
