REMARK The bundled scan vectorized with the Architectural preset values and saved as DXF R14.
REMARK SAVEVECTORDXF names the drawing after the raster, so the raster is first saved into out/.
HIDEWINDOW
LOADRASTER
samples/drawing.tif
SAVEASRASTER
out/drawing.tif
SAVERASTERTIFCCITT4
RUNALL
SAVEVECTORDXF
EXIT
