// The OCR menu's handlers that order the recognition steps.
#pragma once

void RegisterOcrCommands();
