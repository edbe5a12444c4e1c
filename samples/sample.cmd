REMARK The raster road of the main job in the README: the bundled scan, loaded and written again as rasters.
REMARK Paths are relative to the folder the program starts in (tools/run_sample.sh starts it in the
REMARK top folder of the repository). A path ends at the end of its line or at an apostrophe, and
REMARK so does a comment: keep apostrophes out of REMARK lines.
HIDEWINDOW
LOADRASTER
samples/drawing.tif
REMARK A copy as a Windows bitmap, then the same name as a CCITT Group 4 TIFF. The names are its own,
REMARK so the TIFF the main job vectorized (out/drawing.tif) stays beside its drawing.
SAVEASRASTER
out/raster_road.bmp
SAVERASTERTIFCCITT4
EXIT
