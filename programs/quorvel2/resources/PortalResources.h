// Resource and control ids of the portal's room chooser.
#pragma once

#define IDD_PORTAL 409
#define IDC_PORTAL_ROOMS 1280
#define IDC_PORTAL_GROUP 1281
