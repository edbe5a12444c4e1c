// The vector save types: the 1-based index of the Save As filter a drawing is written with, kept in
// VectorFile.VectorSaveType (and, for the DXF and DWG versions, in DxfExportSettings.DefaultDxfDwgVersion).
#pragma once

#include <cstdint>

enum VectorSaveTypeCode : int32_t {
    kVectorSaveDxfPreR14 = 1,
    kVectorSaveDxfR14 = 2,
    kVectorSaveDwg2000 = 3,
    kVectorSaveDwg2004 = 4,
    kVectorSaveDwg2007 = 5,
    kVectorSaveDwg2010 = 6,
    kVectorSaveDwg2013 = 7,
    kVectorSaveHpgl = 8,
    kVectorSaveWmf = 9,
    kVectorSaveEmf = 10,
    kVectorSaveSvg = 11,
    kVectorSaveSvgz = 12,
    kVectorSavePdf = 13,
    kVectorSaveTxf = 14,
    kVectorSaveCnc = 15,
    kVectorSaveLastFilter = kVectorSaveCnc,
};
