// Raster text: lines typed in the "Raster Text  Edit" dialog at a clicked pixel are drawn into the
// working raster as pixels, all lines of one placement in one undo step, with the raster text font
// at the typed angle and height in the drawing colour. Also the two font records and their choosers.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TextFontChoice {
    std::string Face = "Arial"; // at most 31 characters are used
    int Height = 27;            // image pixels
    int Weight = 400;
    uint8_t Italic = 0;
    uint8_t Underline = 0;
    uint8_t StrikeOut = 0;
    uint8_t CharSet = 1;
};

struct RasterTextState {
    TextFontChoice RasterTextFont;
    TextFontChoice VectorTextFont;
    std::string TextEntryBuffer;  // the line being edited
    int TextEntryMaxLength = 255; // terminator included
    int TextEntryAngle = 0;       // degrees as typed: positive turns the line clockwise as displayed
    int TextEntryHeight = 27;
    double TextEntryOrigin[2] = {0.0, 0.0}; // left end of the next line's bottom, image pixels
    int TextEntryNewLine = 0;
};
extern RasterTextState RasterText;

// One line to draw.
struct RasterTextLine {
    std::string Text;
    int AngleTenths = 0; // counter-clockwise as displayed, tenths of a degree
    int Height = 27;
    double OriginX = 0.0, OriginY = 0.0; // left end of the line's bottom
    platform::gdi::ColorRef Colour = 0;
    int ColourIndex = 0; // the drawing colour's index, as a text string records it
    TextFontChoice Font;
};

// What the shell installs: the dialog's Help button opens its topic; DrawLines draws the lines of
// a placement into the raster as text strings of the drawing for the moment (as RenderTextIntoRaster
// returns, the strings gone again afterwards). Without DrawLines the lines are drawn straight in.
struct RasterTextHooksState {
    std::function<void(platform::ui::WindowHandle, int topic)> ShowHelp;
    std::function<int(const std::vector<RasterTextLine>& lines, platform::gdi::Rect* changed)> DrawLines;
};
#define MORVANTA_RASTER_TEXT_HOOKS(REQUIRED, OPTIONAL)                                                       \
    REQUIRED(ShowHelp)                                                                                       \
    REQUIRED(DrawLines)
extern RasterTextHooksState RasterTextHooks;

// The angle a line is drawn at from the typed one: 90 is 2700, -90 is 900, 360 is 3600, 0 is 0.
[[nodiscard]] int StoredTextAngle(int typed);

// Asks for lines with the RASTERSTRINGIN dialog at the image pixel (x, y) (New Line asks for the
// next, below the last across the text's direction) and draws them. 1 when at least one line was
// drawn, 0 when nothing was placed. changed (when given) receives the image rectangle drawn over.
int PlaceRasterText(platform::ui::WindowHandle window, int x, int y, platform::gdi::Rect* changed = nullptr);

// Draws the lines into the raster in one undo step, clipped to the image and to the saved area.
// 0; -1 when the undo step failed (nothing drawn); -2 without a raster or lines.
int RenderTextIntoRaster(const std::vector<RasterTextLine>& lines, platform::gdi::Rect* changed = nullptr);

// The image rectangle a line may ink, inclusive, limited to the image.
[[nodiscard]] platform::gdi::Rect RasterTextBox(const RasterTextLine& line);

// The font dialog, starting from and filling back the record; a cancelled dialog keeps it.
void ChooseRasterTextFont(platform::ui::WindowHandle owner);
void ChooseVectorTextFont(platform::ui::WindowHandle owner);

void ResetRasterTextState();
