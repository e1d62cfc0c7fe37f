// The look of the room and its icons: light, colours, caption font, icon style, the room's
// material with six surface pictures and their repeat counts, reflections. The current theme
// lives in the registry, named ones in ".tme" files that carry their pictures.
#pragma once

#include "core/String.h"

#include <stdint.h>

class FileInterface;

class Theme
{
public:
    static const int surfaceCount = 6;
    // Longest name of a picture embedded in a theme file, in characters.
    static const int maxPictureName = 255;
    // Largest picture embedded in a theme file, in bytes.
    static const int32_t maxPictureBytes = 64 * 1024 * 1024;

    // The defaults of a theme of that name.
    Theme(const String& themeName, int32_t isBuiltIn);
    // A theme of the file at path (name: the file name without extension); nothing read yet.
    static Theme* fromFile(const String& filePath);

    // A name that can stand as one file name: no \ / : * ? " < > |, no control characters,
    // not "." or "..", no trailing dot or blank, no device name, at most 200 characters.
    static bool isValidName(const String& name);
    // The Themes folder, a backslash, name, ".tme"; empty when name is no file name.
    static String pathForName(const String& name);

    // The setters store the field, write its registry value and apply the effect.
    void setLightingDirection(int32_t value);
    void setUserLightingDirection(uint16_t horizontal, uint16_t vertical);
    void setIconSelColor(uint32_t colour);
    void setIconTextSelColor(uint32_t colour);
    void setLariatFillColor(uint32_t colour);
    void setLariatBorderColor(uint32_t colour);
    void setIconTextColor(uint32_t colour);
    void setFontName(const String& value);
    void setFontSize(int32_t value);
    void setFontFlags(int32_t value);
    void setIconStyle(int32_t value);
    void setCustomIconStyle(const String& value);
    void setIconReflection(int32_t value);
    void setAmbient(int32_t value);
    void setCustomPicture(int index, const String& value);
    void setRepeat(int index, int32_t count);
    void setSurfaceReflection(int32_t value);
    void setLightingColor(uint32_t colour);
    void setAmbientLighting(int32_t value);

    // The current theme from the registry; a missing value keeps the field.
    void readRegistry();
    // The file at path read over the fields (not applied); a file that cannot be opened is
    // written from the fields. Nothing for an empty path.
    void readFile();
    // The fields read from a theme file's bytes; pictures go to pictureFolder. False when the
    // data ended before its tag 0 (the fields read so far are kept).
    bool readFrom(FileInterface& file, const String& pictureFolder);
    // The fields written to path (through a temporary file). False when nothing was written.
    bool writeFile();
    // The theme file's bytes into file. False when a write came short.
    bool writeTo(FileInterface& file) const;

    // Every setter with the theme's own values.
    void apply();
    // The effects without storing.
    void applyToScene();
    // Every look field of other; a surface picture only when other's is set.
    void copyValues(const Theme& other);
    // The caption font made again from name, size and flags.
    void applyFont();
    // "ThemeDefault"'s text for "_DEF_", else the name.
    String getDisplayName() const;

    // The new name, or the empty text when the file kept its old name.
    String rename(const String& newName);
    // The file moved to the recycle bin without a question.
    void deleteFile();

    // The built-in looks (pictures cleared, every repeat count 1).
    void makeColdIron();
    void makeSunset();

    String name;
    String path;
    int32_t builtIn;
    int32_t lightingDirection;
    // Horizontal, then vertical angle in degrees.
    uint16_t userLightingDirection[2];
    // Colours A8R8G8B8: blue in the lowest byte, alpha in the highest.
    uint32_t iconSelColor;
    uint32_t iconTextSelColor;
    uint32_t lariatFillColor;
    uint32_t lariatBorderColor;
    uint32_t iconTextColor;
    String fontName;
    int32_t fontSize;
    int32_t fontFlags;
    int32_t iconStyle;
    String customIconStyle;
    int32_t iconReflection;
    int32_t ambient;
    // 0 right wall, 1 left wall, 2 back wall, 3 front wall, 4 floor, 5 ceiling.
    String pictures[surfaceCount];
    int32_t repeat[surfaceCount];
    int32_t surfaceReflection;
    uint32_t lightingColor;
    int32_t ambientLighting;

    // Registry value names of the pictures and repeat counts, by surface.
    static const wchar_t* const pictureValues[surfaceCount];
    static const wchar_t* const repeatValues[surfaceCount];

private:
    void applyLightingDirection() const;
    void applyUserLightingDirection() const;
    void applyIconSelColor() const;
    void applyIconStyle() const;
    void applyIconReflection() const;
    void applyLight() const;
};
