// ImageInfo, the description of the image the JPEG codec reads and writes.
#include "raster_formats/image_info.h"

ImageInfoRecord ImageInfo;
