REMARK The main job of the README: the bundled scan, loaded and written again as rasters.
REMARK Paths are relative to the folder the program starts in (tools/run_sample.sh starts it in the
REMARK top folder of the repository). A path ends at the end of its line or at an apostrophe, and
REMARK so does a comment: keep apostrophes out of REMARK lines.
HIDEWINDOW
LOADRASTER
samples/drawing.tif
REMARK A copy as a Windows bitmap, then the same name as a CCITT Group 4 TIFF.
SAVEASRASTER
out/drawing.bmp
SAVERASTERTIFCCITT4
EXIT
