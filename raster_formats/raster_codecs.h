// Puts the PCX, GEM IMG, JPEG, GIF, PNG, JPEG 2000, JBIG and JBIG2 codecs into the load and save
// dispatchers.
#pragma once

// Registers every codec once; the dispatchers call it before they look a format up, so a reader
// or writer set explicitly afterwards replaces the built-in one.
void EnsureRasterCodecsRegistered();
