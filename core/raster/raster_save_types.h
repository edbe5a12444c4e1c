// The raster save types: the index of the Save As filter a raster is written with, kept in
// RasterDocumentNames.RasterSaveType. They live beside that record so the blank raster, the formats
// and the shell's save commands read one list.
#pragma once

#include <cstdint>

enum RasterSaveTypeCode : int32_t {
    kRasterSaveByExtension = 0, // the name's extension decides
    kRasterSaveBmp = 1,
    kRasterSavePcx = 2,
    kRasterSaveTiffNone = 3,
    kRasterSaveTiffPackBits = 4,
    kRasterSaveTiffGroup3 = 5,
    kRasterSaveTiffGroup4 = 6,
    kRasterSaveImg = 7,
    kRasterSaveCals = 8,
    kRasterSaveGp4 = 9,
    kRasterSaveCg4 = 10,
    kRasterSaveMil = 11,
    kRasterSaveJpg = 12,
    kRasterSaveJpe = 13,
    kRasterSaveJpeg = 14,
    kRasterSaveGif = 15,
    kRasterSavePng = 16,
    kRasterSaveCit = 17,
    kRasterSavePdf = 18,
    kRasterSaveLastFilter = kRasterSavePdf,

    // Types that only the TIFF writer knows, set by a loaded TIFF or the PDF writer; 18 is both the
    // PDF filter and, to the TIFF writer, Deflate.
    kRasterSaveTiffDeflate = 18,
    kRasterSaveTiffJpeg = 19,
    kRasterSaveTiffLzw = 20,
    kRasterSaveTiffCcittRle = 21,
    kRasterSaveTiffCcittRleW = 22,
};
