// What the G-code, SVG and metafile writer tests share: a private work folder with an empty
// drawing on a raster of known size and resolution, records written as given, the save call and
// the written file.
#pragma once

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "services/services.h"
#include "tests/support/drawing_fixture.h"
#include "tests/support/test_support.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_file_dispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

class PictureWriterFixture : public morvanta::test::DrawingFixture {
  protected:
    void SetUp() override {
        DrawingFixture::SetUp();
        ApplicationDefaults.OcrTextFilePath = dir / "ocrtemp.txt";
        SetRaster(1000, 800, 300);
    }
    static void SetRaster(int width, int height, int dpi) {
        WorkingRaster.BitMapInfo.bmiHeader.biWidth = width;
        WorkingRaster.BitMapInfo.bmiHeader.biHeight = height;
        WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = dpi;
    }

    static VectorRecord MakeRecord(int16_t type, double x1, double y1, double x2, double y2, int16_t part = 1) {
        VectorRecord r;
        r.mark = 1;
        r.type = type;
        r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2;
        r.part = part;
        r.red = -1;
        r.width = 1.0;
        return r;
    }
    static void Add(int16_t type, double x1, double y1, double x2, double y2, int16_t part = 1) {
        AppendRecord(MakeRecord(type, x1, y1, x2, y2, part));
    }
    // A record with its own colour and width.
    static void AddColoured(int16_t type, double x1, double y1, double x2, double y2, int r, int g, int b,
                            double width = 1.0, int16_t part = 1) {
        VectorRecord v = MakeRecord(type, x1, y1, x2, y2, part);
        v.red = int16_t(r), v.green = int16_t(g), v.blue = int16_t(b);
        v.width = width;
        AppendRecord(v);
    }
    // A closed polygon of the type through the points, one record per edge.
    static void AddRing(int16_t type, const std::vector<std::pair<double, double>>& p, bool firstPart,
                        int16_t pieces = 0) {
        for (size_t i = 0; i < p.size(); ++i) {
            const auto& a = p[i];
            const auto& b = p[(i + 1) % p.size()];
            VectorRecord v = MakeRecord(type, a.first, a.second, b.first, b.second,
                                        int16_t(i == 0 && firstPart ? 1 : 2));
            v.red = 0, v.green = 0, v.blue = 200;
            if (i == 0) v.polyPieces = pieces;
            AppendRecord(v);
        }
    }

    // Saves under name (its extension picks the writer); the result of SaveVectorFile.
    int Save(const std::string& name) {
        VectorFile.VectorFileName = dir / name;
        VectorFile.VectorFileTitle = name;
        const size_t dot = name.find_last_of('.');
        VectorFile.VectorTypeTag = dot == std::string::npos ? "" : name.substr(dot + 1);
        return SaveVectorFile({}, {});
    }
    std::string Text(const std::string& name) { return morvanta::test::ReadFileText(dir.Path() / name); }
    std::vector<unsigned char> Bytes(const std::string& name) {
        return morvanta::test::ReadFileBytes(dir.Path() / name);
    }
};

// Lines of a text without their line ends (CR LF or LF).
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

inline uint16_t Le16(const std::vector<unsigned char>& b, size_t at) {
    return uint16_t(b[at] | (b[at + 1] << 8));
}
inline uint32_t Le32(const std::vector<unsigned char>& b, size_t at) {
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}
