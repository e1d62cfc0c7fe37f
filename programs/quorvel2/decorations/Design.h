// Designs dress rooms: the design manager lists the ".tme" design files of the "Designs"
// folder, and each Design::Package holds one design (surfaces, colours, reflection, font).
#pragma once

#include "decorations/BasePackage.h"
#include "decorations/ObjectInterfaces.h"

#include "core/Color.h"
#include "core/DynArray.h"
#include "core/FileArray.h"
#include "core/SCList.h"
#include "core/String.h"

#include <stdint.h>

template<class T> class surface2d;

class Design
{
public:
    class Package;

    // folder = the program's data folder + "Designs"; empty list.
    Design();
    // folder = dataFolder (ending in a backslash) + "Designs"; empty list. Without a
    // program-wide manager yet, this one becomes design.
    explicit Design(const String& dataFolder);
    // Deletes every package; design forgets this manager.
    ~Design();
    Design(const Design&) = delete;
    Design& operator=(const Design&) = delete;

    SCList<Package>& getPackages() { return packages; }
    const String& getFolder() const { return folder; }
    // The first package whose name equals name, letter case ignored; null when none.
    Package* find(const String& name);
    // A random package for design rotation: the drawn one unless it is a or b while more
    // than two designs exist (then null; the caller tries again later). Null without packages.
    Package* pickRandom(const Package* a, const Package* b);
    // "Blue silence", else the first package, else null.
    Package* getDefault();
    // getDefault's name, or empty.
    String getDefaultName();
    // folder + "\" + name + ".tme".
    String getPath(const String& name) const;
    // Start-up: renames an old "Themes" folder, lists the folder (creating it) and, when it
    // holds no design, installs "Blue silence" and lists it again. No file is read yet.
    void loadAll();
    // The shell's name of loadAll.
    void loadDesigns() { loadAll(); }
    // Brings the list in line with the folder: packages of vanished files are deleted, new
    // files get packages; names are matched exactly. Shown rooms that wore a deleted
    // package wear the default design.
    void rescan();
    // Moves the package's file to the recycle bin and rescans; false (nothing changed) when
    // the file could not be removed.
    bool deleteDesign(Package* package);
    // Writes the default design resource to folder + "\Blue silence.tme"; false when the
    // resource is missing or the file cannot be written.
    bool installDefault();
    // Renames the data folder's "Themes" to the designs folder; a failure changes nothing.
    void migrateThemes();

    // What a window's design switch and its menu bar ask of the designs.
    // Loads the design; false when it could not be read.
    static bool loadForSwitch(BasePackage* package);
    // The window's room wears the design.
    static void applyToWindow(Window* window, BasePackage* package);
    // A design read from a file of another version than "v1.1" gets a new 32 x 32 preview
    // and is saved as "v1.1".
    static void refreshOldPackage(BasePackage* package);
    // The program's designs in list order with their previews loaded; their number.
    static int listDesigns(DynArray<BasePackage*>& out);

    // Name of the default design.
    static const wchar_t* const defaultName;
    // Deletes a file to the recycle bin; tests replace it.
    static bool (*deleteFileToRecycleBin)(const String& path);
    // Draws a random number for pickRandom (rand unless a test replaced it).
    static int (*random)();

private:
    String dataFolder;
    String folder;
    SCList<Package> packages;
};

class Design::Package : public BasePackage, public RenameInterface
{
public:
    // Bytes of a complete default design file.
    static const int defaultFileSize = 4422;
    // The mode that stores its own surface pictures.
    static const int32_t modePictures = 8;
    // The mode of the default pattern.
    static const int32_t modeDefaultPattern = 10;

    struct Font
    {
        String face;
        int32_t size;
        // 0x1 bold, 0x2 italic.
        int32_t style;
    };

    // A package for the file at path, version 11, every field at its default; nothing read.
    explicit Package(const String& path);
    ~Package() override;

    FileArray* getPreview() override { return &preview; }
    bool isDesign() const override { return true; }
    // The package is going: every room wearing it lets it go (the rescan dresses them anew).
    void delInstances() override;
    // The design file (version "v1.1"); false when the file took fewer bytes.
    bool write(FileInterface& file) override;
    // The manager's path for the name.
    String getPathFor(const String& title) override;

    // Reads the design file unless loaded already (or force); a file that cannot be read
    // leaves the package unloaded.
    Package& load(bool force);
    // Reads only the preview picture of a "v1.1" file.
    Package& loadPreview();
    // Renders the design's preview (size x size) into preview through renderRoom on the
    // device's main view; nothing without either.
    void makePreview(int size);
    // Renders a room wearing design into image (size x size) on view; set by the rooms.
    static void (*renderRoom)(D3D::Device::SwapChain* view, Package* design, surface2d<Color24>& image, int size);
    // A new, empty design at the defaults of the editor, then applyPreset.
    void reset();
    // Copies every design field (pictures, reserved8 and preview deeply), then the package
    // base's fields.
    void assignDesign(const Package& other);
    // The whole content of the file as surface i's picture; a file that does not open leaves
    // the surface without one.
    void setSurfaceImage(int index, const String& file);
    // The preset colours of the mode and the pattern picture as surface 0.
    void applyPreset();
    // Drops the six surface pictures.
    void clearSurfacePictures() { freeSurfaceImages(); }
    // Mode 0 to 7 or 10.
    bool usesPresetMode() const { return (mode >= 0 && mode <= 7) || mode == modeDefaultPattern; }

    void getRenameTexts(String& current, String& title, String& label) override;
    // Renames the design file; on success the package takes the name and path, and every
    // room wearing the design names it anew.
    void applyRename(const String& newName) override;
    void setName(const String& newName) { rename(newName); }

    // After a save as "v1.1".
    void setVersion(int32_t code) { version = code; }
    FileArray* getSurfaceImage(int index) const { return index >= 0 && index < 6 ? surfaceImage[index] : nullptr; }
    bool isPreviewLoaded() const { return previewLoaded != 0; }

    Font lettering;
    int32_t reserved7;
    FileArray reserved8;
    int32_t reserved9;
    Color textColor;
    Color selectionFill;
    Color selectionBorder;
    Color iconSurface;
    Color iconText;
    int32_t mode;
    Color colorInside;
    Color colorOutside;
    int32_t surfaceRepeat[6];
    int32_t reflection;
    FileArray preview;

protected:
    BasePackage* findExisting(const String& title) override;
    // The window's room wears the design, then its 32 x 32 preview is rendered.
    void prepareSave(Window* window, EnvMap* envMap, D3D::Device::SwapChain* view) override;
    void afterSave(int editMode) override;

private:
    void freeSurfaceImages();
    // The five colours, font and reserved fields at their defaults.
    void setFieldDefaults();
    // The tags after the version text (and the preview of "v1.1"); false when the first
    // five tags are not 1 to 5.
    bool readTags(FileInterface& file);

    FileArray* surfaceImage[6];
};

// The program's design manager; null until the shell makes it.
extern Design* design;
