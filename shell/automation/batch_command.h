// Batch > Batch by Directory... from the menu.
#pragma once

// Registers 505.
void RegisterBatchByDirectoryCommand();
