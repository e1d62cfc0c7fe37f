// The program-wide preferences, kept in the tagged file "mkor_bgJ666l8c.jyd" of the data
// folder: read at start-up, written at shut-down and after changes, applied (sound, hot key).
#pragma once

#include "core/String.h"

#include <windows.h>

#include <stdint.h>

class FileInterface;

class GlobalSettings
{
public:
    // A stored camera view: two angles and a position; the position is unset while a
    // coordinate holds the lowest float.
    struct CameraPosition
    {
        float angle1;
        float angle2;
        float x, y, z;
    };

    // The file's name in the data folder.
    static const wchar_t fileName[];
    // The value of an unset camera coordinate (-FLT_MAX).
    static const float unsetCoordinate;
    // The highest tag of the file.
    static const int32_t lastTag = 35;

    // The defaults; filePath in the data folder (empty without a main object).
    GlobalSettings();

    // Reads the file; a missing file is written with the current values. Values are read up
    // to the first failed read or the end tag 0; tags outside 1 to 35 are passed over one
    // int32 at a time.
    void load();
    // Writes the file through a temporary file; a failed write keeps the old file. False
    // then.
    bool save();
    // Sound on or off; the global hot key (id 1) registered anew.
    void apply();
    // Writes the layout to an open file; false when a write failed.
    bool writeTo(FileInterface& file) const;
    // Reads the layout from an open file (load's rules).
    void readFrom(FileInterface& file);

    // 1.0 for shadow 2, 1.9 for 3, else 0.
    float shadowSoftness() const;
    bool hasUserCameraPosition1() const { return isSet(userCameraPosition1); }
    bool hasUserCameraPosition2() const { return isSet(userCameraPosition2); }

    // The modifiers of RegisterHotKey from the hot key's HOTKEYF_ byte.
    static UINT hotKeyModifiers(uint16_t hotKey);

    int32_t wallpaperOnIdle;
    int32_t wallpaperOnSpaceKey;
    int32_t spareTag4;
    int32_t filenamesFadeIn;
    int32_t dynMouseCursor;
    int32_t news;
    int32_t soundOutput;
    int32_t shortcutIcons;
    int32_t throwIntoFolder;
    int32_t picPreviewFolder;
    int32_t picPreviewFile;
    int32_t antialiasing;
    int32_t bloom;
    int32_t reflection;
    int32_t shadowOnObjects;
    int32_t quickGuide;
    int32_t shadow;
    int32_t performanceMode;
    int32_t framerate;
    int32_t wallpaperIdleSeconds;
    int32_t spareTag5;
    int32_t filenameSensitivity;
    int32_t filenameTextWidth;
    int32_t spareTag23;
    int32_t selectionMode;
    CameraPosition userCameraPosition1;
    CameraPosition userCameraPosition2;
    String lastNewsId;
    int32_t subFolderVirtualSpace;
    int32_t wallAlignToGrid;
    int32_t beginnerHelpTooltips;
    int32_t showDesktopBackground;
    float cameraVelocity;
    int32_t menuBarPosition;
    uint16_t hotKey;
    String filePath;

    // RegisterHotKey and UnregisterHotKey; tests replace them.
    static BOOL(WINAPI* registerHotKey)(HWND window, int id, UINT modifiers, UINT key);
    static BOOL(WINAPI* unregisterHotKey)(HWND window, int id);

private:
    static bool isSet(const CameraPosition& position);
};

extern GlobalSettings* globalSettings;
