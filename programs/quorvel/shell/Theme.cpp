// The theme record: its defaults, the current theme's registry values and setters, and the
// effects they have on the room, the icons, the light and the caption font.
#include "shell/Theme.h"

#include "shell/Quorvel.h"
#include "shell/Settings.h"
#include "workspace/Icon.h"

#include "core/FileSystem.h"
#include "platform/ShellServices.h"

#include <shellapi.h>
#include <wchar.h>

// Holds the values of one look and moves them between memory, the registry and the scene. A setter
// changes the field, stores it and, where there is an immediate effect, passes it on to the room
// or the icons. Reading the registry fills the fields without going through the setters; apply()
// then stores and applies them, while applyToScene() applies them without storing. Effects on the
// room are skipped while the program object does not exist. The surface index is shared by these
// name tables, the pictures and the repeat counts, so their order must stay the same.
const wchar_t* const Theme::pictureValues[Theme::surfaceCount] = {L"CustomWallRight", L"CustomWallLeft",
                                                                    L"CustomWallBack",  L"CustomWallFront",
                                                                    L"CustomSurface",   L"CustomCeiling"};
const wchar_t* const Theme::repeatValues[Theme::surfaceCount] = {L"RepeatWallRight", L"RepeatWallLeft",
                                                                   L"RepeatWallBack",  L"RepeatWallFront",
                                                                   L"RepeatSurface",   L"RepeatCeiling"};

namespace {

// The highest byte of these four matters beyond the default: readRegistry() puts it back over
// whatever alpha was stored.
const uint32_t iconSelDefault = 0x68316AC5u;
const uint32_t iconTextSelDefault = 0xD7316AC5u;
const uint32_t lariatFillDefault = 0x6480FF3Cu;
const uint32_t lariatBorderDefault = 0xC880FF3Cu;

Workspace* workspace()
{
    return quorvel ? &quorvel->workspace : nullptr;
}

void storeColour(const wchar_t* valueName, uint32_t colour)
{
    // The cast keeps the bits, so a colour with a high alpha is stored as a negative number:
    // 0xC8FFFFFF becomes -922746881, and readColour() casts it back.
    Settings::storeInt(valueName, int32_t(colour));
}

void readColour(const wchar_t* valueName, uint32_t& colour)
{
    // Starts from the present colour, so that a missing registry value leaves it as it was.
    int32_t value = int32_t(colour);
    Settings::readInt(valueName, value);
    colour = uint32_t(value);
}

// The colour's red, green and blue with the alpha of another.
uint32_t withAlphaOf(uint32_t colour, uint32_t alphaSource)
{
    return (colour & 0x00FFFFFFu) | (alphaSource & 0xFF000000u);
}

// The numbered COM and LPT names are not listed, since isValidName() tests them by their digit.
const wchar_t* const deviceNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};

} // namespace

Theme::Theme(const String& themeName, int32_t isBuiltIn)
    : name(themeName), builtIn(isBuiltIn), lightingDirection(1), userLightingDirection{30, 45},
      iconSelColor(iconSelDefault), iconTextSelColor(iconTextSelDefault), lariatFillColor(lariatFillDefault),
      lariatBorderColor(lariatBorderDefault), iconTextColor(0xC8FFFFFFu), fontName(L"Tahoma"), fontSize(8),
      fontFlags(0), iconStyle(4), iconReflection(90), ambient(0), repeat{1, 1, 1, 1, 1, 1}, surfaceReflection(19),
      lightingColor(0xFFFFFFFFu), ambientLighting(70)
{
}

// The caller owns the returned object. Direction 2, icon style 0 and reflection 50 replace the
// constructor's 1, 4 and 90 and stand until something is read over them.
Theme* Theme::fromFile(const String& filePath)
{
    String fileName = filePath.getFileName();
    fileName.stripExtension();
    Theme* theme = new Theme(fileName, 0);
    theme->path = filePath;
    theme->lightingDirection = 2;
    theme->iconStyle = 0;
    theme->iconReflection = 50;
    return theme;
}

bool Theme::isValidName(const String& name)
{
    const int length = name.getLength();
    if (name.isEmpty() || length > 200)
        return false;
    for (int i = 0; i < length; ++i) {
        const wchar_t c = *name.charAt(i);
        // Refusing separators and the colon keeps the name inside the folder that pathForName()
        // puts in front of it. The test for control characters also catches a null character,
        // which wcschr would find as the end of its list.
        if (c < 32 || wcschr(L"\\/:*?\"<>|", c))
            return false;
    }
    // Windows drops trailing dots and blanks, so such a name would end up as a different file.
    // This also refuses "." and "..". The length is at least 1 here, which makes the index valid.
    const wchar_t last = *name.charAt(length - 1);
    if (last == L'.' || last == L' ')
        return false;
    // A device name stays one with any extension ("NUL.tme").
    String stem(name);
    // The first dot counts, not the last: "NUL.a.b" gives the stem "NUL".
    const int dot = stem.findCStr(L".", 0);
    if (dot >= 0)
        stem = stem.substring(dot, 0, false);
    // Blanks before the dot go too, so "NUL .x" is still recognised as "NUL".
    while (!stem.isEmpty() && *stem.charAt(stem.getLength() - 1) == L' ')
        stem = stem.substring(stem.getLength() - 1, 0, false);
    for (const wchar_t* device : deviceNames)
        if (_wcsicmp(stem.getText(), device) == 0)
            return false;
    // Exactly four characters with a digit at the end: "com1" is refused, "COM10" and "COMA" pass.
    if (stem.getLength() == 4 && (_wcsnicmp(stem.getText(), L"COM", 3) == 0 || _wcsnicmp(stem.getText(), L"LPT", 3) == 0) &&
        *stem.charAt(3) >= L'0' && *stem.charAt(3) <= L'9')
        return false;
    return true;
}

String Theme::pathForName(const String& themeName)
{
    // One empty result covers both missing settings and a bad name, so callers such as rename()
    // need a single test.
    if (!settings || !isValidName(themeName))
        return String();
    return settings->getThemesFolder().concatText(L"\\").concatString(themeName).concatText(L".tme");
}

// ---- Effects.

void Theme::applyLightingDirection() const
{
    if (Workspace* room = workspace())
        room->setLightDirection(lightingDirection, nullptr, 0);
}

void Theme::applyUserLightingDirection() const
{
    // The angles matter for direction 3 alone. applyLightingDirection() passes no angles, so this
    // call has to follow it for them to reach the room.
    if (lightingDirection != 3)
        return;
    if (Workspace* room = workspace())
        room->setLightDirection(3, userLightingDirection, 0);
}

void Theme::applyIconSelColor() const
{
    Icon::setHighlightColour(iconSelColor);
    Icon::Style::refreshIcons(false);
}

void Theme::applyIconStyle() const
{
    Icon::Style::set(iconStyle, iconStyle == 3);
}

void Theme::applyIconReflection() const
{
    // An unchanged value returns early and saves the refresh of the icons.
    if (Icon::Style::transparency == iconReflection)
        return;
    Icon::Style::transparency = iconReflection;
    Icon::Style::refreshIcons(false);
}

void Theme::applyLight() const
{
    // Colour and ambient level travel in one call, so a change of either one sends both.
    if (Workspace* room = workspace())
        room->setLightColour(lightingColor, ambientLighting, 0);
}

void Theme::applyFont()
{
    if (!settings)
        return;
    // At most 31 characters are copied. wcsncpy writes no terminator when the name is that long or
    // longer, hence the explicit zero in the last place.
    wcsncpy(settings->font.faceName, fontName.getText(), 31);
    settings->font.faceName[31] = 0;
    settings->font.height = fontSize;
    settings->font.flags = fontFlags;
    // Fonts are rebuilt when one already exists; before that, just the settings are filled.
    if (quorvel && quorvel->getFont(0))
        quorvel->setFonts();
}

// ---- Setters of the current theme.

void Theme::setLightingDirection(int32_t value)
{
    lightingDirection = value;
    Settings::storeInt(L"Lighting Direction", value);
    applyLightingDirection();
}

void Theme::setUserLightingDirection(uint16_t horizontal, uint16_t vertical)
{
    userLightingDirection[0] = horizontal;
    userLightingDirection[1] = vertical;
    // Horizontal goes in the low 16 bits, vertical in the high 16: 315 and 32 give 32 * 65536 +
    // 315 = 2097467. The unsigned casts come before the shift, so a large vertical value cannot
    // overflow a signed int.
    Settings::storeInt(L"User Lighting Direction", int32_t(uint32_t(horizontal) | uint32_t(vertical) << 16));
    applyUserLightingDirection();
}

void Theme::setIconSelColor(uint32_t colour)
{
    iconSelColor = colour;
    storeColour(L"IconSelColor", colour);
    applyIconSelColor();
}

void Theme::setIconTextSelColor(uint32_t colour)
{
    iconTextSelColor = colour;
    storeColour(L"IconTextSelColor", colour);
    Icon::textHighlightColour = colour;
}

void Theme::setLariatFillColor(uint32_t colour)
{
    lariatFillColor = colour;
    storeColour(L"LariatFillColor", colour);
}

void Theme::setLariatBorderColor(uint32_t colour)
{
    lariatBorderColor = colour;
    storeColour(L"LariatBorderColor", colour);
}

void Theme::setIconTextColor(uint32_t colour)
{
    iconTextColor = colour;
    storeColour(L"IconTextColor", colour);
    Icon::captionColour = colour;
}

// The three font setters store without touching the live font. applyFont() carries name, size and
// flags over together, so a caller can set all three and rebuild once.
void Theme::setFontName(const String& value)
{
    fontName = value;
    Settings::storeText(L"FontName", value);
}

void Theme::setFontSize(int32_t value)
{
    fontSize = value;
    Settings::storeInt(L"FontSize", value);
}

void Theme::setFontFlags(int32_t value)
{
    fontFlags = value;
    Settings::storeInt(L"FontFlags", value);
}

void Theme::setIconStyle(int32_t value)
{
    iconStyle = value;
    Settings::storeInt(L"Icon Style", value);
    applyIconStyle();
}

void Theme::setCustomIconStyle(const String& value)
{
    customIconStyle = value;
    Settings::storeText(L"Custom Icon Style", value);
    Icon::Style::setPicture(value);
}

void Theme::setIconReflection(int32_t value)
{
    iconReflection = value;
    Settings::storeInt(L"Icon Reflection", value);
    applyIconReflection();
}

void Theme::setAmbient(int32_t value)
{
    ambient = value;
    Settings::storeInt(L"Ambient", value);
    if (Workspace* room = workspace())
        room->surface.setMaterial(value, 1);
}

void Theme::setCustomPicture(int index, const String& value)
{
    // The test comes first because the index selects both the field and the registry value name; a
    // bad index changes nothing.
    if (index < 0 || index >= surfaceCount)
        return;
    pictures[index] = value;
    Settings::storeText(pictureValues[index], value);
    if (Workspace* room = workspace())
        room->surface.setFaceFile(index, value);
}

void Theme::setRepeat(int index, int32_t count)
{
    if (index < 0 || index >= surfaceCount)
        return;
    repeat[index] = count;
    Settings::storeInt(repeatValues[index], count);
    if (Workspace* room = workspace())
        room->surface.setFaceTiling(index, count);
}

void Theme::setSurfaceReflection(int32_t value)
{
    surfaceReflection = value;
    Settings::storeInt(L"Surface Reflection", value);
    if (Workspace* room = workspace())
        room->surface.setReflection(value);
}

void Theme::setLightingColor(uint32_t colour)
{
    lightingColor = colour;
    storeColour(L"Lighting Color", colour);
    applyLight();
}

void Theme::setAmbientLighting(int32_t value)
{
    ambientLighting = value;
    Settings::storeInt(L"Ambient Lighting", value);
    applyLight();
}

// ---- The current theme as a whole.

void Theme::readRegistry()
{
    Settings::readInt(L"Lighting Direction", lightingDirection);
    // The packed form is built from the present fields first, so a missing value unpacks to the
    // same two angles.
    int32_t angles = int32_t(uint32_t(userLightingDirection[0]) | uint32_t(userLightingDirection[1]) << 16);
    Settings::readInt(L"User Lighting Direction", angles);
    userLightingDirection[0] = uint16_t(uint32_t(angles));
    userLightingDirection[1] = uint16_t(uint32_t(angles) >> 16);
    readColour(L"IconSelColor", iconSelColor);
    readColour(L"IconTextSelColor", iconTextSelColor);
    readColour(L"LariatFillColor", lariatFillColor);
    readColour(L"LariatBorderColor", lariatBorderColor);
    readColour(L"IconTextColor", iconTextColor);
    Settings::readText(L"FontName", fontName);
    Settings::readInt(L"FontSize", fontSize);
    Settings::readInt(L"FontFlags", fontFlags);
    Settings::readInt(L"Icon Style", iconStyle);
    Settings::readText(L"Custom Icon Style", customIconStyle);
    Settings::readInt(L"Icon Reflection", iconReflection);
    Settings::readInt(L"Ambient", ambient);
    // A stored material of 9 or more falls back to 0.
    if (ambient >= 9)
        ambient = 0;

    String text;
    // The left wall's own value decides which scheme is read. Without it, the single "Custom Wall"
    // picture is spread over the four walls and the ceiling; the floor is left out because it has
    // its own fallback below.
    if (Settings::readText(L"CustomWallLeft", text)) {
        pictures[1] = text;
    } else if (Settings::readText(L"Custom Wall", text)) {
        for (int surface : {1, 0, 3, 2, 5})
            pictures[surface] = text;
    }
    // Runs after the shared picture, so that a wall's own value overrides it.
    for (int surface : {0, 3, 2})
        Settings::readText(pictureValues[surface], pictures[surface]);
    if (!Settings::readText(L"CustomSurface", pictures[4]))
        Settings::readText(L"Custom Floor", pictures[4]);
    Settings::readText(L"CustomCeiling", pictures[5]);
    // With material 8 the room is told that its picture files may have changed. This is the one
    // place where this method touches the room.
    if (ambient == 8)
        if (Workspace* room = workspace())
            room->surface.markFaceFilesChanged();

    // The same scheme for the repeat counts, except that the left wall's count is spread even when
    // "Wall Repeat" is missing too. With "Wall Repeat" 3 and "RepeatWallBack" 2, the back wall
    // ends at 2, the other walls at 3, and so does the ceiling unless "RepeatCeiling" exists.
    if (!Settings::readInt(L"RepeatWallLeft", repeat[1])) {
        Settings::readInt(L"Wall Repeat", repeat[1]);
        for (int surface : {5, 3, 2, 0})
            repeat[surface] = repeat[1];
    }
    for (int surface : {0, 3, 2})
        Settings::readInt(repeatValues[surface], repeat[surface]);
    if (!Settings::readInt(L"RepeatSurface", repeat[4]))
        Settings::readInt(L"Surface Repeat", repeat[4]);
    Settings::readInt(L"RepeatCeiling", repeat[5]);
    Settings::readInt(L"Surface Reflection", surfaceReflection);
    readColour(L"Lighting Color", lightingColor);
    Settings::readInt(L"Ambient Lighting", ambientLighting);

    // The selection colours keep their default alpha.
    iconSelColor = withAlphaOf(iconSelColor, iconSelDefault);
    // A stored 0xFF112233 becomes 0xD7112233 here. The icon text colour is not treated this way
    // and keeps the alpha it was read with.
    iconTextSelColor = withAlphaOf(iconTextSelColor, iconTextSelDefault);
    lariatFillColor = withAlphaOf(lariatFillColor, lariatFillDefault);
    lariatBorderColor = withAlphaOf(lariatBorderColor, lariatBorderDefault);
}

// Going through the setters writes each value back to the registry as well, which makes this theme
// the current one. The font is stored here but not rebuilt.
void Theme::apply()
{
    setLightingDirection(lightingDirection);
    setUserLightingDirection(userLightingDirection[0], userLightingDirection[1]);
    setIconSelColor(iconSelColor);
    setIconTextSelColor(iconTextSelColor);
    setLariatFillColor(lariatFillColor);
    setLariatBorderColor(lariatBorderColor);
    setIconTextColor(iconTextColor);
    // A temporary copy is passed because the setter takes a reference and would otherwise assign
    // the field to itself.
    setFontName(String(fontName));
    setFontSize(fontSize);
    setFontFlags(fontFlags);
    setIconStyle(iconStyle);
    setCustomIconStyle(String(customIconStyle));
    setIconReflection(iconReflection);
    setAmbient(ambient);
    setSurfaceReflection(surfaceReflection);
    setLightingColor(lightingColor);
    setAmbientLighting(ambientLighting);
    for (int i = 0; i < surfaceCount; ++i) {
        setCustomPicture(i, String(pictures[i]));
        setRepeat(i, repeat[i]);
    }
}

void Theme::applyToScene()
{
    // Direction first, then the user's angles, which the second call sends just for direction 3.
    applyLightingDirection();
    applyUserLightingDirection();
    applyIconSelColor();
    // The two text colours are assigned directly, since their setters would also write the
    // registry.
    Icon::textHighlightColour = iconTextSelColor;
    Icon::captionColour = iconTextColor;
    applyFont();
    Icon::Style::setPicture(customIconStyle);
    applyIconStyle();
    applyIconReflection();
    Workspace* room = workspace();
    if (room)
        room->surface.setReflection(surfaceReflection);
    // Once for the light colour, once for the ambient light.
    applyLight();
    applyLight();
    // Icons and font are done by now and need no room; the surfaces do.
    if (!room)
        return;
    for (int i = 0; i < surfaceCount; ++i) {
        room->surface.setFaceFile(i, pictures[i]);
        room->surface.setFaceTiling(i, repeat[i]);
    }
    room->surface.setMaterial(ambient, 1);
}

// Name, path and the built-in flag stay, so the target keeps its identity and its file.
void Theme::copyValues(const Theme& other)
{
    lightingDirection = other.lightingDirection;
    userLightingDirection[0] = other.userLightingDirection[0];
    userLightingDirection[1] = other.userLightingDirection[1];
    iconSelColor = other.iconSelColor;
    iconTextSelColor = other.iconTextSelColor;
    lariatFillColor = other.lariatFillColor;
    lariatBorderColor = other.lariatBorderColor;
    iconTextColor = other.iconTextColor;
    fontName = other.fontName;
    fontSize = other.fontSize;
    fontFlags = other.fontFlags;
    iconStyle = other.iconStyle;
    customIconStyle = other.customIconStyle;
    iconReflection = other.iconReflection;
    ambient = other.ambient;
    for (int i = 0; i < surfaceCount; ++i) {
        // An empty picture in the other theme leaves the present one in place, while the repeat
        // count is copied regardless.
        if (!other.pictures[i].isEmpty())
            pictures[i] = other.pictures[i];
        repeat[i] = other.repeat[i];
    }
    surfaceReflection = other.surfaceReflection;
    lightingColor = other.lightingColor;
    ambientLighting = other.ambientLighting;
}

String Theme::getDisplayName() const
{
    // "_DEF_" is an internal name, replaced by a translatable text for display.
    if (stringsEqual(name, String(L"_DEF_")))
        return Quorvel::getText(L"ThemeDefault");
    return name;
}

String Theme::rename(const String& newName)
{
    // The old path is derived from the display name, not from the path field. An invalid new name
    // yields an empty path and ends the call before the disk is touched.
    const String from = pathForName(getDisplayName());
    const String to = pathForName(newName);
    if (from.isEmpty() || to.isEmpty() || !FileSystem::renameFile(from, to))
        return String();
    // Name and path change after the file has really moved, so a failed rename leaves the object
    // matching its file.
    name = newName;
    path = to;
    return newName;
}

void Theme::deleteFile()
{
    // Allowing undo is what sends the file to the recycle bin. The object itself stays unchanged
    // and still holds the path.
    WinShell::fileOperation(path, String(), FO_DELETE, FOF_ALLOWUNDO | FOF_NOCONFIRMATION);
}

// Sets fields alone; nothing is stored or shown until apply() or applyToScene() runs. Name, path
// and font keep their values.
void Theme::makeColdIron()
{
    // Direction 3 is what brings the two angles below into use.
    lightingDirection = 3;
    userLightingDirection[0] = 315;
    userLightingDirection[1] = 32;
    // The alphas 68, D7, 64 and C8 equal those of the default colours, so readRegistry() gives
    // these four back unchanged.
    iconSelColor = 0x68C8C8C8u;
    iconTextSelColor = 0xD7B4B4B4u;
    lariatFillColor = 0x64BEBEBEu;
    lariatBorderColor = 0xC8969696u;
    iconTextColor = 0xC8FFFFFFu;
    iconStyle = 4;
    iconReflection = 90;
    ambient = 1;
    surfaceReflection = 25;
    lightingColor = 0xFFFFFFFFu;
    ambientLighting = 70;
    customIconStyle = String();
    for (int i = 0; i < surfaceCount; ++i) {
        pictures[i] = String();
        repeat[i] = 1;
    }
}

// Works like makeColdIron(), with the same four alphas in the selection colours and direction 3
// for its own angles.
void Theme::makeSunset()
{
    lightingDirection = 3;
    userLightingDirection[0] = 295;
    userLightingDirection[1] = 22;
    iconSelColor = 0x68FAAC96u;
    iconTextSelColor = 0xD7AF6849u;
    lariatFillColor = 0x64F85B10u;
    lariatBorderColor = 0xC8933304u;
    iconTextColor = 0xC8FFFFFFu;
    iconStyle = 2;
    iconReflection = 75;
    ambient = 2;
    surfaceReflection = 12;
    // An opaque light with full red, less green and little blue, which tints the room orange.
    lightingColor = 0xFFFFB062u;
    ambientLighting = 92;
    customIconStyle = String();
    for (int i = 0; i < surfaceCount; ++i) {
        // Pictures are cleared here because copyValues() and the setters would not remove them on
        // their own.
        pictures[i] = String();
        repeat[i] = 1;
    }
}
