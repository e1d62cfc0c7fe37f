// Resource ids of the designs: the preset pattern, the default design and the preview's cube map.
#pragma once

#define IDB_DESIGN_PATTERN 161
#define IDR_DEFAULT_DESIGN 162
#define IDR_DESIGN_CUBEMAP 174
