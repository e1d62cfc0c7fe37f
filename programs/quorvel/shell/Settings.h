// The previous desktop's options: every one a REG_BINARY value under the program's key,
// stored at once by its setter and applied to the scene; the current theme, the theme and
// snapshot lists with their folders, and the mirror of the shell's hidden desktop icons.
#pragma once

#include "core/String.h"
#include "core/Vector.h"
#include "shell/Theme.h"

#include <windows.h>

#include <stdint.h>

#include <vector>

class SettingsDialog;

class Settings
{
public:
    // The caption font: face name, height, flags (1 bold, 2 italic, 4 the second font).
    struct FontRecord
    {
        wchar_t faceName[32];
        int32_t height;
        int32_t flags;
    };

    // The eight system icons of the desktop and Explorer's values that hide them.
    class SystemIcons
    {
    public:
        static const int count = 8;
        static const wchar_t newStartPanel[];
        static const wchar_t classicStartMenu[];

        // Only the Recycle Bin shown, nothing changed.
        SystemIcons();

        // The icon's CLSID text, the name of its Explorer value.
        static const wchar_t* clsid(int index);
        // Explorer's values read (HKEY_CURRENT_USER, else HKEY_LOCAL_MACHINE); 1 when a shown
        // state changed. 0 and nothing changed when neither key opens.
        int read();
        // changed stays 1 or becomes read's result; saved takes shown.
        void refresh();
        // changed, then cleared.
        int takeChanged();
        // The flag stored and the icon's Explorer values written.
        void setShown(int index, int flag);
        // shown := saved, then applyAll.
        void restore();
        // All eight Explorer values written, then the desktop's items read again.
        void applyAll();

        int32_t shown[count];
        int32_t saved[count];
        int32_t changed;

    private:
        // The icon's value written under both keys, each in the first root that opens.
        void write(int index);
    };

    // A ".snp" file of the desktop's layout.
    class Snapshot
    {
    public:
        // name: the file name without folder and extension.
        explicit Snapshot(const String& path);

        // The new name, or the empty text when the file kept its old name.
        String rename(const String& newName);
        // The file moved to the recycle bin without a question.
        void deleteFile();
        // The workspace's layout written into or read from the file; save is false when the file
        // could not be written (an old one is kept).
        bool save();
        void load();
        String getName() const { return name; }
        const String& getPath() const { return path; }

        String name;
        String path;
    };

    // The options' value names.
    static const wchar_t displayDeviceValue[];

    Settings();
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The program's key (the workspace's); null without the main object.
    static HKEY key();
    // 4 bytes, little-endian.
    static void storeInt(const wchar_t* valueName, int32_t value);
    // The stored value when it is exactly 4 bytes (true); else value is left.
    static bool readInt(const wchar_t* valueName, int32_t& value);
    // 520 bytes of UTF-16: the text and its zero in 262 units, the first 260 stored.
    static void storeText(const wchar_t* valueName, const String& text);
    // True (and text replaced) when the value was read.
    static bool readText(const wchar_t* valueName, String& text);

    // The options from the registry, then the themes (one named before ".tme" on the command
    // line made current), the snapshots, and the old folders moved.
    void load(const wchar_t* commandLine);
    // The name of the theme the command line gives: the file name before the first ".tme",
    // without quotes and folder; empty without ".tme".
    static String themeNameOfCommandLine(const wchar_t* commandLine);

    // The setters store, write the value and apply the effect; the getters give the field.
    void setActivateWallpaperWaitingTime(int32_t value);
    void setWallpaperWaitingTime(int32_t value);
    void setWallpaperKeystroke(int32_t value);
    void setShadow(int32_t value);
    void setTakenInPointIllumination(int32_t value);
    void setRoomCornerLighting(int32_t value);
    void setTakenInPoint(const intvec2d& point);
    void setFadeInFilenames(int32_t value);
    void setDynMousePointer(int32_t value);
    void setFadeInFilenamesDist(int32_t value);
    void setShowNewVersion(int32_t value);
    void setSound(int32_t value);
    void setShowShortcutIconArrows(int32_t value);
    void setThrowIntoFolder(int32_t value);
    void setThumbFolder(int32_t value);
    void setThumbFile(int32_t value);
    void setDisplayDevice(const String& name);
    void setAntialiasing(int32_t value);
    void setBloom(int32_t value);
    void setSelectionType(int32_t value);
    void setIconTextWidth(int32_t value);
    void setWallpaperMaxRes(int32_t value);
    void setWallpaperMaxSizeExtend(int32_t value);
    void setDayNightCycle(int32_t value);

    int32_t getActivateWallpaperWaitingTime() const { return activateWallpaperWaitingTime; }
    int32_t getWallpaperWaitingTime() const { return wallpaperWaitingTime; }
    int32_t getWallpaperKeystroke() const { return wallpaperKeystroke; }
    int32_t getShadow() const { return shadow; }
    int32_t getTakenInPointIllumination() const { return takenInPointIllumination; }
    int32_t getRoomCornerLighting() const { return roomCornerLighting; }
    intvec2d getTakenInPoint() const { return intvec2d(takenInPoint[0], takenInPoint[1]); }
    int32_t getFadeInFilenames() const { return fadeInFilenames; }
    int32_t getDynMousePointer() const { return dynMousePointer; }
    int32_t getFadeInFilenamesDist() const { return fadeInFilenamesDist; }
    int32_t getShowNewVersion() const { return showNewVersion; }
    int32_t getSound() const { return sound; }
    int32_t getShowShortcutIconArrows() const { return showShortcutIconArrows; }
    int32_t getThrowIntoFolder() const { return throwIntoFolder; }
    int32_t getThumbFolder() const { return thumbFolder; }
    int32_t getThumbFile() const { return thumbFile; }
    const String& getDisplayDevice() const { return displayDevice; }
    int32_t getAntialiasing() const { return antialiasing; }
    int32_t getBloom() const { return bloom; }
    int32_t getSelectionType() const { return selectionType; }
    int32_t getIconTextWidth() const { return iconTextWidth; }
    int32_t getWallpaperMaxRes() const { return wallpaperMaxRes; }
    int32_t getWallpaperMaxSizeExtend() const { return wallpaperMaxSizeExtend; }
    int32_t getDayNightCycle() const { return dayNightCycle; }

    // The modeless settings dialog; null while it is closed.
    HWND getDialog() const { return dialog; }
    // Brings the open dialog to the front, else opens it, owned by the main window.
    void openDialog();
    // The tab texts, caption, OK and Cancel again from the current language pack.
    void relabelDialog();
    // The pages over the tab control's display area; nothing while the dialog is closed.
    void placePages();
    // The Themes page while the dialog is open; null otherwise.
    HWND getThemesPage() const;
    // OK: what the pages show stored through the setters. Cancel: the stored values put back
    // into effect (the setters write them again).
    void applyDialog();
    void cancelDialog();

    // ---- Themes and snapshots.

    // The folders made, the current theme read (from the file of the theme whose display
    // name is name, else from the registry), the list built. Nothing applied or stored.
    void loadThemes(const String& name);
    // The built-in themes, then one per ".tme" file (".theme" files renamed first).
    void buildThemeList();
    void clearThemeList();
    void clearSnapshotList();
    // The first of that name; null when there is none.
    Theme* findTheme(const String& name);
    Snapshot* findSnapshot(const String& name);
    // The snapshot folder made, the list built.
    void loadSnapshots();
    // One snapshot per ".snp" file.
    void buildSnapshotList();
    // The snapshot folder, a backslash, name, ".snp"; empty when name is no file name.
    String snapshotPath(const String& name) const;
    // Themes, Themes\Temp and Snapshot of older versions, beside the program, moved into the
    // data folder; nothing when they are gone.
    void migrateOldFolders();
    // The program's folder with its backslash (the older versions' home); tests replace it.
    static String (*programFolder)();

    Theme& getCurrentTheme() { return currentTheme; }
    const String& getThemesFolder() const { return themesFolder; }
    const String& getThemesTempFolder() const { return themesTempFolder; }
    const String& getSnapshotFolder() const { return snapshotFolder; }
    std::vector<Theme*>& getThemes() { return themes; }
    std::vector<Snapshot*>& getSnapshots() { return snapshots; }

    HWND dialog;
    // The settings dialog's frame, kept once it was opened.
    SettingsDialog* dialogFrame;
    int32_t activateWallpaperWaitingTime;
    int32_t wallpaperWaitingTime;
    int32_t wallpaperKeystroke;
    int32_t shadow;
    int32_t takenInPointIllumination;
    int32_t roomCornerLighting;
    int32_t takenInPoint[2];
    int32_t fadeInFilenames;
    int32_t dynMousePointer;
    int32_t fadeInFilenamesDist;
    int32_t showNewVersion;
    SystemIcons systemIcons;
    int32_t sound;
    int32_t showShortcutIconArrows;
    int32_t throwIntoFolder;
    int32_t thumbFolder;
    int32_t thumbFile;
    // The display device's name, "Multimonitor" for all monitors.
    String displayDevice;
    int32_t antialiasing;
    int32_t bloom;
    int32_t selectionType;
    int32_t iconTextWidth;
    int32_t wallpaperMaxRes;
    int32_t wallpaperMaxSizeExtend;
    int32_t dayNightCycle;
    Theme currentTheme;
    String themesFolder;
    String themesTempFolder;
    std::vector<Theme*> themes;
    String snapshotFolder;
    std::vector<Snapshot*> snapshots;
    // The caption font of the current theme, as the main object makes its fonts from it.
    FontRecord font;

private:
    // field := value, stored under the name.
    void setIntValue(const wchar_t* valueName, int32_t& field, int32_t value);
};

extern Settings* settings;
