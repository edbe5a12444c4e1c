// The drawing as a PDF content stream: the shared drawing walk's entities as path operators, with
// colours, line widths and dashes written only when they change, and the text strings as text
// objects in the font /F1.
#pragma once

#include <string>

namespace pdf {

struct PdfContentGeometry {
    double rasterHeight = 0; // pixels: y runs down in the drawing and up on the page
    double xDpi = 72;
    double yDpi = 72;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the pixel rectangle whose entities are written
    bool typeColours = false;
    bool kestrelMode = false;
};

// The content of the whole drawing, "q" to "Q". 0; -1 when the text store could not be read.
[[nodiscard]] int RenderPdfVectorContent(const PdfContentGeometry& geometry, std::string& content);

} // namespace pdf
