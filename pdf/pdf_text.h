// Shown strings into text strings of the drawing: successive strings that continue one another on
// a line (same height, angle and colour, the next one starting where the last ended or a blank's
// width further) are joined into one text string, which is filed when a string no longer
// continues it, when it is as long as a text string may be, or at the end of the page.
#pragma once

#include "core/geometry/geometry_types.h"
#include "pdf/pdf_fonts.h"
#include "platform/gdi/gdi_types.h"

#include <string>

namespace pdf {

class PdfTextGatherer {
  public:
    // heightLess: what a filed string's height is made smaller by (1 for files of other
    // programs, whose texts come out a pixel too large).
    explicit PdfTextGatherer(double heightLess = 0) : heightLess_(heightLess) {}

    // Takes a decoded string that runs from its origin to its end (raster pixels), of a height
    // (pixels), an angle (whole degrees, clockwise as displayed) and a colour. False when the
    // text store could not be written (the message has been shown).
    bool Show(const std::string& text, PointD origin, PointD end, double height, int angle,
              platform::gdi::ColorRef colour);
    // Files the pending text string. False when the store could not be written.
    bool Flush();
    int Filed() const { return filed_; }

  private:
    bool Append(const std::string& characters, PointD from, PointD to);

    std::string text_;
    PointD origin_{-1, -1}, end_{-1, -1};
    double height_ = 2.0;
    int angle_ = 0;
    platform::gdi::ColorRef colour_ = 0;
    double heightLess_ = 0;
    int filed_ = 0;
};

} // namespace pdf
