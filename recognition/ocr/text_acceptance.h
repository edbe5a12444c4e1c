// Which recognised objects are text: the rest stays ink for the tracing.
#pragma once

// Over the run's characters at order positions first..*last, in the reading order context
// correction leaves: removes from the table every object that is not text (the table and the
// order shrink, *last and TextStrings.RasterObjectLast with them), so that only text is made into
// strings and masked. An object is text when the net is sure of it and it is as high as
// the string it stands in, or when it stands alone, the net is very sure of it and it is as high
// as the run's strings. The objects discarded keep nothing of their reading.
void AcceptTextCharacters(int first, int* last);

// Over the run's objects at order positions first..last, read and grouped in text areas: marks
// the pieces of a line that labels stand on, left between the letters when the line was taken
// out, as discarded (else they read as "-" and "_", and split the words). They stay ink.
void DropLinePieces(int first, int last);

// The height in pixels, at the raster's resolution, under which a string is never text: drawing
// labels are 2.5 mm or more (ISO 3098), and thinning takes a little off.
[[nodiscard]] int SmallestTextHeight();
