// The DXF reader tests' fixture: a work file and text store in a temporary folder, saving and
// loading by name, the records read back, and small DXF texts.
#pragma once

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "raster_formats/state.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"
#include "tests/support/drawing_fixture.h"
#include "tests/support/test_support.h"
#include "vector_formats/dxf_reader.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_file_dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace dxf_reader_test {

using morvanta::test::MessageBoxText;
// Runs the DXF code through the general save and open calls, which take the file's name and type
// from the global VectorFile. SetName therefore comes before either call, and Save, Load and
// LoadText see to that themselves. The free helpers build a small drawing, compare one record and
// find a Python for the tests that need ezdxf.
inline std::string LogText() { return MessageBoxText(); }

class DxfReaderTest : public morvanta::test::DrawingFixture {
  protected:
    void SetUp() override {
        DrawingFixture::SetUp();
        // Keeps the text store inside the test's own folder.
        ApplicationDefaults.OcrTextFilePath = dir / "ocrtemp.txt";
        VectorDrawingState.VectorPenWidth = 0.0;
    }

    void SetName(const std::string& name) {
        VectorFile.VectorFileName = dir / name;
        VectorFile.VectorFileTitle = name;
        // The type tag is what follows the last dot, without the dot: "linked.dxf" gives "dxf",
        // and a name with no dot gives an empty tag.
        const size_t dot = name.find_last_of('.');
        VectorFile.VectorTypeTag = dot == std::string::npos ? "" : name.substr(dot + 1);
    }
    int Save(const std::string& name, int saveType) {
        SetName(name);
        VectorFile.VectorSaveType = saveType;
        return SaveVectorFile({}, {});
    }
    int Load(const std::string& name) {
        SetName(name);
        return OpenVectorFile({});
    }
    int LoadText(const std::string& name, const std::string& text) {
        morvanta::test::WriteFileText(dir.Path() / name, text);
        return Load(name);
    }
    std::string Text(int index) {
        std::string text;
        TextFontRecord font;
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot stand
        // in a function that returns one. After a failed read the test goes on with whatever the
        // string holds.
        EXPECT_TRUE(ReadTextString(index, &text, &font));
        return text;
    }
    static TextFontRecord Font(int index) {
        std::string text;
        TextFontRecord font;
        EXPECT_TRUE(ReadTextString(index, &text, &font));
        return font;
    }
};

// A DXF of the common form: header extents, then the entities given.
inline std::string MinimalDxf(const std::string& entities, const std::string& extMax = "100\n 20\n100") {
    // The extMax text goes in right after group code 10, so it must hold the x value, the code 20
    // line and the y value. The entities must end with a line break, or their last value would run
    // into the ENDSEC pair.
    return "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  9\n$EXTMIN\n 10\n0\n 20\n0\n"
           "  9\n$EXTMAX\n 10\n" +
           extMax + "\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n" + entities + "  0\nENDSEC\n  0\nEOF\n";
}

// Coordinates may differ by 1e-6, while type and part must match exactly.
inline void ExpectNear(const VectorRecord& r, int16_t type, double x1, double y1, double x2, double y2,
                       int16_t part) {
    EXPECT_EQ(r.type, type);
    EXPECT_NEAR(r.x1, x1, 1e-6);
    EXPECT_NEAR(r.y1, y1, 1e-6);
    EXPECT_NEAR(r.x2, x2, 1e-6);
    EXPECT_NEAR(r.y2, y2, 1e-6);
    EXPECT_EQ(r.part, part);
}

inline std::string PythonWithEzdxf() {
    for (const char* candidate : {"/usr/bin/python3", "python3"})
        if (morvanta::test::RunTool({candidate, "-c", "import ezdxf"}) == 0) return candidate;
    // An empty result means that no candidate could import ezdxf; callers check for it and skip
    // their test.
    return {};
}

} // namespace dxf_reader_test
