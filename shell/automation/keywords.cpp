// The keyword tests of the command-file language in their fixed order.
#include "shell/automation/keywords.h"

#include <initializer_list>

namespace {

// Turns one line of a command file into a Keyword by trying text tests in a fixed order, where the
// first that passes decides. A test normally passes when its text occurs anywhere in the line, so
// a word that contains another must be tried first, or the shorter one marked exact. MatchKeyword
// walks the lists and hands a line that holds a family's stem to that family's function, which
// picks the member or returns a fallback. Once a family is entered, no later test is tried.
// Nothing is stored between calls, and case matters.
struct Test {
    const char* text;
    Keyword keyword;
    // Set for words whose text also begins longer words, such as SCALE in SCALETILE. The default
    // lets the tables leave it out for plain substring tests.
    bool exact = false;
};

// An exact test needs the whole line to equal the text, so even one trailing blank makes it fail:
// "SCALE" passes the SCALE test and "SCALE " does not.
bool Passes(const std::string& line, const Test& t) {
    if (line.find(t.text) == std::string::npos) return false;
    return !t.exact || line == t.text;
}

// The order of the tests is the priority, so a new entry must stand before any non-exact entry
// whose text it contains. The fallback covers the bare stem as well as a suffix that no test
// knows.
Keyword FirstOf(const std::string& line, std::initializer_list<Test> tests, Keyword fallback) {
    for (const Test& t : tests)
        if (Passes(line, t)) return t.keyword;
    return fallback;
}

Keyword SaveRasterFamily(const std::string& line) {
    using K = Keyword;
    if (line.find("SAVERASTERBMP") != std::string::npos) return K::SaveRasterBmp;
    if (line.find("SAVERASTERPCX") != std::string::npos) return K::SaveRasterPcx;
    // TIF has its own inner list for the compression suffix. SAVERASTERTIFCCITT4 gives
    // SaveRasterTifCcitt4, while plain SAVERASTERTIF or an unlisted suffix gives SaveRasterTif.
    if (line.find("SAVERASTERTIF") != std::string::npos)
        return FirstOf(line,
                       {{"SAVERASTERTIFNON", K::SaveRasterTifNon},
                        {"SAVERASTERTIFPACKBITS", K::SaveRasterTifPackBits},
                        {"SAVERASTERTIFCCITT3", K::SaveRasterTifCcitt3},
                        {"SAVERASTERTIFCCITT4", K::SaveRasterTifCcitt4}},
                       K::SaveRasterTif);
    // SAVERASTERJPEG contains SAVERASTERJPE, so JPEG must stay ahead of JPE or it could never be
    // chosen. An unlisted format ends as plain SaveRaster.
    return FirstOf(line,
                   {{"SAVERASTERIMG", K::SaveRasterImg},
                    {"SAVERASTERCAL", K::SaveRasterCal},
                    {"SAVERASTERGP3", K::SaveRasterGp3},
                    {"SAVERASTERCG4", K::SaveRasterCg4},
                    {"SAVERASTERMIL", K::SaveRasterMil},
                    {"SAVERASTERJPG", K::SaveRasterJpg},
                    {"SAVERASTERJPEG", K::SaveRasterJpeg},
                    {"SAVERASTERJPE", K::SaveRasterJpe},
                    {"SAVERASTERGIF", K::SaveRasterGif},
                    {"SAVERASTERPNG", K::SaveRasterPng},
                    {"SAVERASTERCIT", K::SaveRasterCit},
                    {"SAVERASTERPDF", K::SaveRasterPdf}},
                   K::SaveRaster);
}

Keyword SaveVectorFamily(const std::string& line) {
    using K = Keyword;
    // HPGL must stay before HPG, and SVGZ before SVG, because each longer word contains the
    // shorter. SVGZ is exact, so a line with anything after SAVEVECTORSVGZ falls to the SVG test
    // and gives SaveVectorSvg.
    return FirstOf(line,
                   {{"SAVEVECTORDXF", K::SaveVectorDxf},
                    {"SAVEVECTORDWG", K::SaveVectorDwg},
                    {"SAVEVECTORHPGL", K::SaveVectorHpgl},
                    {"SAVEVECTORHPG", K::SaveVectorHpg},
                    {"SAVEVECTORHGL", K::SaveVectorHgl},
                    {"SAVEVECTORPLT", K::SaveVectorPlt},
                    {"SAVEVECTORWMF", K::SaveVectorWmf},
                    {"SAVEVECTOREMF", K::SaveVectorEmf},
                    {"SAVEVECTORSVGZ", K::SaveVectorSvgz, true},
                    {"SAVEVECTORSVG", K::SaveVectorSvg},
                    {"SAVEVECTORPDF", K::SaveVectorPdf},
                    {"SAVEVECTORNC", K::SaveVectorNc}},
                   K::SaveVector);
}

Keyword KestrelFamily(const std::string& line) {
    using K = Keyword;
    // KESTREL stands first and every line here contains it, so without exact it would hide the
    // whole list. KESTRELDOGLEG is exact for the same reason: it would otherwise take
    // KESTRELDOGLEGANGLE and KESTRELDOGLEGRECTANGLES. A line matching no entry, such as
    // KESTRELDOGLEG5, becomes KestrelIgnored rather than None.
    return FirstOf(line,
                   {{"KESTREL", K::Kestrel, true},
                    {"KESTRELHEIGHTADJUSTSHAPE", K::KestrelHeightAdjustShape},
                    {"KESTRELHEIGHTADJUSTSPACE", K::KestrelHeightAdjustSpace},
                    {"KESTRELMAXCHARS", K::KestrelMaxChars},
                    {"KESTRELGAPJUMP", K::KestrelGapJump},
                    {"KESTRELCIRCLES", K::KestrelCircles},
                    {"KESTRELRECTANGLES", K::KestrelRectangles},
                    {"KESTRELELLIPSES", K::KestrelEllipses},
                    {"KESTRELCIRCULARRECTANGLES", K::KestrelCircularRectangles},
                    {"KESTRELHALFCIRCULARRECTANGLES", K::KestrelHalfCircularRectangles},
                    {"KESTRELDOGLEG", K::KestrelDogLeg, true},
                    {"KESTRELDOGLEGANGLE", K::KestrelDogLegAngle},
                    {"KESTRELDOGLEGRECTANGLES", K::KestrelDogLegRectangles},
                    {"KESTRELHALFDOGLEGRECTANGLES", K::KestrelHalfDogLegRectangles},
                    {"KESTRELDOGLEGRECTANGLE", K::KestrelDogLegRectangle, true},
                    {"KESTRELSLANTRECTANGLES", K::KestrelSlantRectangles},
                    {"KESTRELHALFSLANTRECTANGLES", K::KestrelHalfSlantRectangles},
                    {"KESTRELSLANTANGLE", K::KestrelSlantAngle},
                    {"KESTRELEMPTYSPACE", K::KestrelEmptySpace},
                    {"KESTRELUNKNOWNSHAPE", K::KestrelUnknownShape},
                    {"KESTRELDISPLAYSHAPE", K::KestrelDisplayShape},
                    {"KESTRELDISPLAYSEARCHZONE", K::KestrelDisplaySearchZone}},
                   K::KestrelIgnored);
}

// Guards the families: it only tells that the stem occurs, and the choice of member is left to the
// tests behind it.
bool Has(const std::string& line, const char* text) {
    return line.find(text) != std::string::npos;
}

} // namespace

Keyword MatchKeyword(const std::string& line) {
    using K = Keyword;
    // Comes before every other test so that a remark mentioning a command, such as "REMARK
    // LOADRASTER", does not run it. REMARK counts anywhere in the line, but '*' and ';' only as
    // its very first character, so a leading blank defeats them.
    if (Has(line, "REMARK") || (!line.empty() && (line[0] == '*' || line[0] == ';'))) return K::Remark;
    // Tests up to the first family.
    for (const Test& t : {Test{"HIDEWINDOW", K::HideWindow}, Test{"MINIMIZEWINDOW", K::MinimizeWindow},
                          Test{"MAXIMIZEWINDOW", K::MaximizeWindow}, Test{"CLOSERASTER", K::CloseRaster},
                          Test{"LOADRASTER", K::LoadRaster}, Test{"LOADFROMTWAIN", K::LoadFromTwain},
                          Test{"LOADVECTOR", K::LoadVector}, Test{"LOADTEMPLATE", K::LoadTemplate}})
        if (Passes(line, t)) return t.keyword;
    // From here the family's answer is final: a line with SAVERASTER gets at least SaveRaster and
    // never reaches the tests below. SAVEASRASTER does not contain this stem, so it can wait for
    // the next list.
    if (Has(line, "SAVERASTER")) return SaveRasterFamily(line);
    for (const Test& t :
         {Test{"SAVEASRASTER", K::SaveAsRaster}, Test{"DXFVERSION", K::DxfVersion},
          Test{"DWGVERSION", K::DwgVersion}, Test{"SVGATTACHRASTER", K::SvgAttachRaster},
          Test{"SVGINCLUDEVECTORLINEWIDTHS", K::SvgIncludeVectorLineWidths},
          Test{"HPGLMIRRORVERT", K::HpglMirrorVert}, Test{"HPGLMIRRORHORIZ", K::HpglMirrorHoriz}})
        if (Passes(line, t)) return t.keyword;
    if (Has(line, "SAVEVECTOR")) return SaveVectorFamily(line);
    if (Has(line, "SAVEASPDFPAGE")) return K::SaveAsPdfPage;
    if (Has(line, "SAVEPDFPAGE")) return K::SavePdfPage;
    for (const Test& t : {
             // Must precede SAVEASVECTOR, which it contains, and also the EXIT test near the end.
             // In this same list, BATCHSETTINGSEXTENDED goes before BATCHSETTINGS, and
             // RUNOCRVECTOR must be settled before the RUNOCR test that follows the list.
             Test{"ONEXITSAVEASVECTOR", K::OnExitSaveAsVector},
             Test{"SAVEASVECTOR", K::SaveAsVector},
             Test{"TYPESETTINGS", K::TypeSettings},
             Test{"TYPEARCHITECT", K::TypeArchitect},
             Test{"TYPEELECTRICAL", K::TypeElectrical},
             Test{"TYPEMECHANICAL", K::TypeMechanical},
             Test{"TYPECNC", K::TypeCnc},
             Test{"TYPESITEPLAN", K::TypeSitePlan},
             Test{"TYPECONTOUR", K::TypeContour},
             Test{"TYPESKETCH", K::TypeSketch},
             Test{"TYPESCANLINE", K::TypeScanLine},
             Test{"TYPEOUTLINE", K::TypeOutline},
             Test{"TYPEUSER", K::TypeUser},
             Test{"OCRSETTINGS", K::OcrSettings},
             Test{"OCRSPLITSTRINGSONSPACE", K::OcrSplitStringsOnSpace},
             Test{"BATCHSETTINGSEXTENDED", K::BatchSettingsExtended, true},
             Test{"BATCHSETTINGS", K::BatchSettings},
             Test{"PDFIMPORTSETTINGS", K::PdfImportSettings},
             Test{"PDFEXPORTSETTINGS", K::PdfExportSettings},
             Test{"DXFEXPORTSETTINGS", K::DxfExportSettings},
             Test{"DXFDWGEXPORTSETTINGS", K::DxfExportSettings},
             Test{"RUNOCRVECTOR", K::RunOcrVector},
         })
        if (Passes(line, t)) return t.keyword;
    // RUNOCRRASTER is tried before RUNOCR, which it contains. The condition has already found one
    // of the four words, so the RunAll fallback is reached only by a line with RUNALL.
    if (Has(line, "RUNOCRRASTER") || Has(line, "RUNOCR") || Has(line, "RUNVECTOR") || Has(line, "RUNALL"))
        return FirstOf(
            line, {{"RUNOCRRASTER", K::RunOcrRaster}, {"RUNOCR", K::RunOcr}, {"RUNVECTOR", K::RunVector}},
            K::RunAll);
    // Some short words here also occur inside words of the earlier lists: MIRRORVERT in
    // HPGLMIRRORVERT and OUTLINE in TYPEOUTLINE. Moving this list up would give those lines the
    // wrong keyword.
    for (const Test& t : {
             // Within the list, ROTATEVECTOR must precede ROTATE, which otherwise means the
             // raster. REDUCECOLORSAUTO256 must precede REDUCECOLORSAUTO2, its own beginning.
             // SCALE is exact, so SCALEVECTOR could not be taken for it in either order, and a
             // line like "SCALE 2" matches neither.
             Test{"BATCHBYDIRECTORY", K::BatchByDirectory},
             Test{"NEGATE", K::Negate},
             Test{"ROTATEVECTOR", K::RotateVector},
             Test{"ROTATERASTER", K::RotateRaster},
             Test{"ROTATE", K::RotateRaster},
             Test{"AUTODESKEW", K::AutoDeskew},
             Test{"SMOOTH", K::Smooth},
             Test{"MIRRORVERT", K::MirrorVert},
             Test{"MIRRORHORIZ", K::MirrorHoriz},
             Test{"THINSTANDARD", K::ThinStandard},
             Test{"THINORTHO", K::ThinOrtho},
             Test{"OUTLINE", K::Outline},
             Test{"LOADPALETTE", K::LoadPalette},
             Test{"REMOVESPECKLES", K::RemoveSpeckles},
             Test{"REMOVEHOLES", K::RemoveHoles},
             Test{"THICKENLINES", K::ThickenLines},
             Test{"THICKENPIXELS", K::ThickenPixels},
             Test{"DETECTEDGES", K::DetectEdges},
             Test{"COLORLAYERSON", K::ColourLayersOn},
             Test{"COLORSEPARATIONON", K::ColourLayersOn},
             Test{"COLORLAYERSOFF", K::ColourLayersOff},
             Test{"COLORSEPARATIONOFF", K::ColourLayersOff},
             Test{"REDUCECOLORSAUTO256", K::ReduceColoursAuto256},
             Test{"REDUCECOLORSAUTO128", K::ReduceColoursAuto128},
             Test{"REDUCECOLORSAUTO64", K::ReduceColoursAuto64},
             Test{"REDUCECOLORSAUTO32", K::ReduceColoursAuto32},
             Test{"REDUCECOLORSAUTO16", K::ReduceColoursAuto16},
             Test{"REDUCECOLORSAUTO8", K::ReduceColoursAuto8},
             Test{"REDUCECOLORSAUTO4", K::ReduceColoursAuto4},
             Test{"REDUCECOLORSAUTO2", K::ReduceColoursAuto2},
             Test{"REDUCECOLORDEPTH8BIT", K::ReduceColourDepth8Bit},
             Test{"REDUCECOLORDEPTH4BIT", K::ReduceColourDepth4Bit},
             Test{"REDUCECOLORDEPTH1BIT", K::ReduceColourDepth1Bit},
             Test{"CHANGEVECTORCOLORSTORASTERCOLORS", K::ChangeVectorColoursToRasterColours},
             Test{"REPEATFORRASTERSINDIRECTORY", K::RepeatForRastersInDirectory},
             Test{"REPEATFORVECTORSINDIRECTORY", K::RepeatForVectorsInDirectory},
             Test{"REPEATEND", K::RepeatEnd},
             Test{"SCALENEAREST", K::ScaleNearest},
             Test{"SCALETILE", K::ScaleTile},
             Test{"SCALEBICUBIC", K::ScaleBicubic},
             Test{"SCALEBILINEAR", K::ScaleBilinear},
             Test{"SCALEBSPLINE", K::ScaleBSpline},
             Test{"SCALEVECTOR", K::ScaleVector},
             Test{"SCALESETTINGS", K::ScaleSettings, true},
             Test{"SCALE", K::Scale, true},
             Test{"THRESHOLDSIMPLE", K::ThresholdSimple},
             Test{"THRESHOLDADAPTIVE", K::ThresholdAdaptive},
         })
        if (Passes(line, t)) return t.keyword;
    // A depth without an entry falls back to plain Rasterize: RASTERIZE24BIT does not contain
    // RASTERIZE4BIT, because the 2 stands between.
    if (Has(line, "RASTERIZE"))
        return FirstOf(line,
                       {{"RASTERIZE1BIT", K::Rasterize1Bit},
                        {"RASTERIZE4BIT", K::Rasterize4Bit},
                        {"RASTERIZE8BIT", K::Rasterize8Bit}},
                       K::Rasterize);
    for (const Test& t : {
             // UNMAKEPOLYLINES contains MAKEPOLYLINES, so swapping these two would turn every
             // unmake into a make.
             Test{"UNMAKEPOLYLINES", K::UnmakePolylines},
             Test{"MAKEPOLYLINES", K::MakePolylines},
             Test{"FORCETOWHITE", K::ForceToWhite},
             Test{"LOADNEURALNET", K::LoadNeuralNet},
             Test{"PICTUREPHOTO", K::PicturePhoto},
             Test{"PROMPTKEYBOARD", K::PromptKeyboard},
             Test{"COMMANDBEEP", K::CommandBeep},
             Test{"EXIT", K::Exit},
         })
        if (Passes(line, t)) return t.keyword;
    if (Has(line, "KESTREL")) return KestrelFamily(line);
    // An empty line also ends here, since no test text is empty and so none can be found in it.
    return K::None;
}
