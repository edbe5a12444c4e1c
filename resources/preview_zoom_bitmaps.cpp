// The pictures of the preview pane's zoom and pan buttons: a magnifier with a plus (zoom in) or a
// minus (zoom out), a small magnifier in a dotted frame (zoom to a window), four arrows out to the
// corners (the whole image) and a four-way arrow (pan). The face grey of their corner is their
// background (loaded as transparent).
#include "resources/dialog_template.h"
#include "resources/pixel_rows.h"

namespace {

using platform::gdi::RgbQuad;
using platform::ui::BitmapResource;

// '.' background (the button face), 'k' black, 'w' white.
const std::vector<RgbQuad> Colours{RgbQuad{192, 192, 192, 0}, RgbQuad{0, 0, 0, 0}, RgbQuad{255, 255, 255, 0}};
// The order must match Colours: a character's place here is the colour index stored for its pixel,
// so '.' gives 0, 'k' 1 and 'w' 2. Add a new colour at the same place in both. PictureOfRows
// starts from a picture filled with index 0 and skips characters it can't find here, so a mistyped
// letter raises no error and simply shows as grey.
constexpr std::string_view Key = ".kw";

// Thirteen rows of 13 characters give a 13 x 13 picture, as the height is the number of rows and
// the width the longest row. At 4 bits a pixel a row needs 52 bits, rounded up to 64, so the
// stride is 8 bytes and the pixels take 104. Two pixels share a byte, the left one in the high
// half: the fifth row starts with "kw", indices 1 and 2, which makes its first byte 0x12. The lens
// is filled with 'w' and not '.', so that it stays white when the grey is made transparent.
const BitmapResource ZoomPlus = resources::PictureOfRows("DIALOG_ZOOM_PLUS", Colours, Key,
                                                         {
                                                             "...kkk.......",
                                                             ".kkwwwkk.....",
                                                             ".kwwkwwk.....",
                                                             "kwwwkwwwk....",
                                                             "kwkkkkkwk....",
                                                             "kwwwkwwwk....",
                                                             ".kwwkwwk.....",
                                                             ".kkwwwkkk....",
                                                             "...kkk.kkk...",
                                                             ".......kkkk..",
                                                             "........kkkk.",
                                                             ".........kkkk",
                                                             "..........kkk",
                                                         });

// Same magnifier as ZoomPlus, pixel for pixel, except for column 4 (counted from 0) of rows 2, 3,
// 5 and 6, where the upright bar of the plus is white here. A change to the lens or handle has to
// be made in both pictures to keep the pair alike.
const BitmapResource ZoomMinus = resources::PictureOfRows("DIALOG_ZOOM_MINUS", Colours, Key,
                                                          {
                                                              "...kkk.......",
                                                              ".kkwwwkk.....",
                                                              ".kwwwwwk.....",
                                                              "kwwwwwwwk....",
                                                              "kwkkkkkwk....",
                                                              "kwwwwwwwk....",
                                                              ".kwwwwwk.....",
                                                              ".kkwwwkkk....",
                                                              "...kkk.kkk...",
                                                              ".......kkkk..",
                                                              "........kkkk.",
                                                              ".........kkkk",
                                                              "..........kkk",
                                                          });

// The frame's dots sit only on odd columns and odd rows, from 1 to 11, which keeps them evenly
// spaced round the corners and leaves a margin one pixel wide. The blank first and last rows are
// part of the picture: dropping them would make it 11 pixels high, as the height is taken from the
// number of rows.
const BitmapResource ZoomWindow = resources::PictureOfRows("DIALOG_ZOOM_WINDOW", Colours, Key,
                                                           {
                                                               ".............",
                                                               ".k.k.k.k.k.k.",
                                                               ".............",
                                                               ".k..kk.....k.",
                                                               "...kwwk......",
                                                               ".k.kwwk....k.",
                                                               "....kkk......",
                                                               ".k....kk...k.",
                                                               ".......kk....",
                                                               ".k......kk.k.",
                                                               ".........kk..",
                                                               ".k.k.k.k.k.k.",
                                                               ".............",
                                                           });

// The picture is the same mirrored left to right or top to bottom, so an edit to one arrow has to
// be repeated in the other three. Each arrow's diagonal runs into a corner of the box: at the top
// left it goes through (1,1), (2,2) and (3,3) to the box corner at (4,4).
const BitmapResource ZoomExtents = resources::PictureOfRows("DIALOG_ZOOM_EXTENTS", Colours, Key,
                                                            {
                                                                ".............",
                                                                ".kkk.....kkk.",
                                                                ".kk.......kk.",
                                                                ".k.k.....k.k.",
                                                                "....kkkkk....",
                                                                "....kwwwk....",
                                                                "....kwwwk....",
                                                                "....kwwwk....",
                                                                "....kkkkk....",
                                                                ".k.k.....k.k.",
                                                                ".kk.......kk.",
                                                                ".kkk.....kkk.",
                                                                ".............",
                                                            });

// The odd size gives a true middle, so both shafts lie on row 6 and column 6 and the heads widen
// evenly from 1 to 3 to 5 pixels. The tips touch all four edges, but the corner pixels stay '.'.
// No 'w' is used, though the colour table still has its three entries.
const BitmapResource ZoomPan = resources::PictureOfRows("DIALOG_ZOOM_PAN", Colours, Key,
                                                        {
                                                            "......k......",
                                                            ".....kkk.....",
                                                            "....kkkkk....",
                                                            "......k......",
                                                            "..k...k...k..",
                                                            ".kk...k...kk.",
                                                            "kkkkkkkkkkkkk",
                                                            ".kk...k...kk.",
                                                            "..k...k...k..",
                                                            "......k......",
                                                            "....kkkkk....",
                                                            ".....kkk.....",
                                                            "......k......",
                                                        });

// Statics of one file are initialised from top to bottom, so Colours is filled before the pictures
// copy it, and each picture is complete before its registration object receives it. Initialisation
// order between files is not fixed, so another file's static initialisers can't count on these
// having run. The resource name travels inside the picture; a new picture needs both its
// definition and a line here.
const resources::BitmapRegistration registerZoomPlus{ZoomPlus};
const resources::BitmapRegistration registerZoomMinus{ZoomMinus};
const resources::BitmapRegistration registerZoomWindow{ZoomWindow};
const resources::BitmapRegistration registerZoomExtents{ZoomExtents};
const resources::BitmapRegistration registerZoomPan{ZoomPan};

} // namespace
