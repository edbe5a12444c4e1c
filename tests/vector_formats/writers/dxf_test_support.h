// A clean drawing state in a private work folder for each DXF writer test, record builders, the
// save call, and the independent check of a written file with ezdxf.
#pragma once

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "raster_formats/state.h"
#include "services/services.h"
#include "tests/support/drawing_fixture.h"
#include "tests/support/test_support.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_file_dispatch.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

class DxfWriterFixture : public morvanta::test::DrawingFixture {
  protected:
    void SetUp() override {
        DrawingFixture::SetUp();
        VectorDrawingState.VectorPenWidth = 0.0;
    }

    static VectorRecord MakeRecord(int16_t type, double x1, double y1, double x2, double y2,
                                   int16_t part = 1) {
        VectorRecord r;
        r.mark = 1;
        r.type = type;
        r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2;
        r.part = part;
        return r;
    }

    // Saves under name with the save type; the result of SaveVectorFile.
    int Save(const std::string& name, int saveType) {
        VectorFile.VectorFileName = dir / name;
        VectorFile.VectorFileTitle = name;
        const size_t dot = name.find_last_of('.');
        VectorFile.VectorTypeTag = dot == std::string::npos ? "" : name.substr(dot + 1);
        VectorFile.VectorSaveType = saveType;
        const int result = SaveVectorFile({}, {});
        // Every file a test writes must read back without errors in an independent reader.
        if (result == 0) CheckWithEzdxf(VectorFile.VectorFileName);
        return result;
    }
    void CheckWithEzdxf(const std::string& path);
    std::string Text(const std::string& name) { return morvanta::test::ReadFileText(dir.Path() / name); }
};

// The file's lines without their CR LF ends.
inline std::vector<std::string> DxfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The index of the first run of lines equal to fragment, or -1.
inline long FindFragment(const std::vector<std::string>& lines, const std::vector<std::string>& fragment,
                         size_t from = 0) {
    if (fragment.empty() || lines.size() < fragment.size()) return -1;
    for (size_t i = from; i + fragment.size() <= lines.size(); ++i) {
        bool all = true;
        for (size_t k = 0; k < fragment.size() && all; ++k)
            all = lines[i + k] == fragment[k];
        if (all) return static_cast<long>(i);
    }
    return -1;
}

// What ezdxf makes of a file.
struct EzdxfReport {
    bool ran = false;    // an interpreter with ezdxf was there
    int errors = -1;     // errors the auditor could not fix, plus fatal read errors
    std::string version; // $ACADVER
    std::map<std::string, int> modelCounts;
    std::vector<std::vector<double>> lines; // x1 y1 x2 y2 of each model-space LINE
    std::vector<std::vector<double>> arcs;  // centre x, y, radius, start and end angle of each ARC
    std::vector<int> polylineVertices;      // vertex count of each LWPOLYLINE
    std::string raw;
};

// The Python with ezdxf: Debian's, or the one on PATH.
std::string EzdxfPython();
EzdxfReport ReadWithEzdxf(const std::string& path, const std::string& workDir);
