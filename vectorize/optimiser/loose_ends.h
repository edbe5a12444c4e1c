// Removal of short spurs that hang from a junction with their other end free.
#pragma once

// Drops (kind 5) short segments hanging free from a junction of at least three segments, while
// LooseEndRemovalActive is 1 and LooseEndsLength is above 0; neighbours are found through the
// order SortIndexArray holds for the table.
void RemoveLooseEnds();
