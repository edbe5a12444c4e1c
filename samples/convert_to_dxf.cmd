REMARK The bundled scan vectorized with the Architectural preset values and saved as DXF R14.
REMARK Specks of up to 4 x 4 pixels are cleaned off first.
REMARK SAVEVECTORDXF names the drawing after the raster, so the raster is first saved into out/.
HIDEWINDOW
LOADRASTER
samples/drawing.tif
REMOVESPECKLES
4
SAVEASRASTER
out/drawing.tif
SAVERASTERTIFCCITT4
RUNALL
SAVEVECTORDXF
EXIT
