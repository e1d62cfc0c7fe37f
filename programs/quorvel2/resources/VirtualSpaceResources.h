// Resource numbers of the virtual spaces' button pictures (DDS files made at build time by
// make_vspace_resources.py).
#pragma once

#define IDR_VSPACE_CLOSE 202
#define IDR_VSPACE_CLOSE_HOVER 203
#define IDR_VSPACE_ORDER_BY 204
#define IDR_VSPACE_ORDER_BY_HOVER 205
#define IDR_VSPACE_PREV_HOVER 206
#define IDR_VSPACE_NEXT 207
#define IDR_VSPACE_NEXT_GRAY 208
#define IDR_VSPACE_NEXT_HOVER 209
#define IDR_VSPACE_PREV 210
#define IDR_VSPACE_PREV_GRAY 211
