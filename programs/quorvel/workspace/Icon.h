// A desktop item in the room: a tile showing the item's shell icon or thumbnail on the icon
// style's material, with a caption that fades in near the mouse; its names, rename and drop
// action; and the icons' shared look (style, base textures, link arrow, mesh).
#pragma once

#include "workspace/Thumbs.h"
#include "workspace/WidgetEntity.h"

#include "core/Color.h"
#include "core/String.h"
#include "interface/TCList.h"
#include "platform/ItemIDList.h"
#include "render/EnvMap.h"
#include "render/StructTexture.h"
#include "render/UIFont.h"

#include <windows.h>

#include <stdint.h>

#include <memory>
#include <vector>

class Workspace;
class Shader;

class Icon : public WidgetEntity, public TCList::Function
{
public:
    // ---- Shared look (settings and theme values)
    static int fadeInFilenames;
    static float fadeInDistance;
    static int dynamicPointer;
    static int shortcutArrows;
    static int thumbFolders;
    static int thumbFiles;
    // A8R8G8B8.
    static uint32_t highlightColour;
    // The caption background colour; its alpha is the caption's full opacity.
    static uint32_t textHighlightColour;
    static uint32_t captionColour;
    static int captionWidth;
    // The program's two interface fonts (the first for selected captions); null in tests.
    static UserInterface::UIFont::Face* fonts[2];
    // The tile's size: x and y across, z its thickness.
    static const vec3d tileSize;
    // Largest shell icon asked for (256 on Vista and 7, else 96).
    static int largestIcon;
    // The link arrow covers the bottom-left quarter (Vista and 7) instead of the whole picture.
    static int quarterArrow;

    // Square textures by width: the first is the master, the others scaled copies of it.
    class TexManager
    {
    public:
        TexManager() {}
        ~TexManager() { clear(); }
        TexManager(const TexManager&) = delete;
        TexManager& operator=(const TexManager&) = delete;

        // Cleared, with one new empty master; returns it.
        StructTexture& reset();
        StructTexture* getMaster() { return entries.empty() ? nullptr : entries.front().get(); }
        bool hasTextures() const { return !entries.empty(); }
        // The entry of that level-0 width, else null.
        StructTexture* find(int width);
        // The entry of that width, made from the master when missing.
        StructTexture& getTex(int width);
        void clear();
        int count() const { return int(entries.size()); }

    private:
        std::vector<std::unique_ptr<StructTexture>> entries;
    };

    // The icons' material: 0 metal, 1 wood, 2 ultraviolet, 3 the user's picture, 4 black glass.
    struct Style
    {
        static int number;
        static String picture;
        // Percent 0 to 100: the base's alpha in the composed picture ("Icon Reflection").
        static int transparency;
        static TexManager textures;
        // Mean of the master's texels.
        static Color average;
        // Times the icons were asked to reload their pictures.
        static int refreshes;

        // Nothing when n is current and force is false.
        static void set(int n, bool force);
        static void setPicture(const String& path) { picture = path; }
        static const String& getPicture() { return picture; }
        // The theme's style, picture and transparency.
        static void applyTheme(int n, const String& path, int percent);
        // Every icon (or every link) reloads its shell icon and queues its thumbnail.
        static void refreshIcons(bool linksOnly);
        static void release() { textures.clear(); }
    };

    // The icon of the item (relative to the desktop folder) of that kind, placed by mode; it
    // enters the workspace's icon list.
    Icon(Workspace& workspace, const ItemIDList& relative, int kind, int mode);
    ~Icon() override;

    // ---- Shared state: set up with the device, freed with the workspace.
    static void initShared();
    static void releaseShared();
    // The shared 64-pixel reflection map of the room, drawn by the painter (the workspace);
    // every icon reflects it. Nothing without a view or when it exists.
    static void createReflection(D3D::Device::SwapChain* view, EnvMap::Interface* painter);
    // The map drawn again from (0, 0, 5.25), at most once per minInterval ms (0 forces it).
    static void updateReflection(int minInterval);
    // Null before createReflection.
    static StructTexture* reflectionTexture();
    // The selection colour (A8R8G8B8): both highlight looks made again and given to every icon.
    static void setHighlightColour(uint32_t colour);
    static const std::vector<Icon*>& all() { return icons; }
    // The link arrow's pool (master "Link", the shell's shortcut overlay).
    static TexManager& linkArrows();
    // The system item list of a kind (1024: the all-items control panel; unknown: the computer).
    static const ItemIDList& getSpecialItemList(int kind);
    static String getSpecialItemName(int kind);
    // The shell shows file extensions (Explorer's "HideFileExt" off).
    static bool showsExtensions();
    // The user key holding "HideFileExt" (tests point it at a key of their own, since the
    // setting is shared by every program of the user).
    static const wchar_t* explorerSettingsKey;

    // ---- Entity
    bool isIcon() const override { return true; }
    void attach() override;
    void detach() override;
    String getName() const override { return getPath(); }
    vec3d localSize() const override { return tileSize; }
    void showCaption(bool on) override { captionShown = on ? 1 : 0; }
    QVEntity* setSelected(bool on) override;
    void updateShadow(bool wanted, const vec3d& lightDirection) override;
    void onPick(EntityManager::SubEntity* hit, EntityManager::PickEvent& event) override;
    void postRender() override;

    // ---- Names
    // The lists: the relative one set, the absolute one made from it.
    void setList(const ItemIDList& list);
    // The absolute list again from the relative one (only while its name still resolves).
    void rebuildAbsolute();
    // The file-system path of a plain item, the display name of a system item.
    String getPath() const;
    String getItemName() const;
    String getCaptionName() const;
    String getPileName() const;
    // Mode 1 the item's name, 2 the pile's; 0 refreshes the current mode.
    void setCaption(int mode);
    // Renames the item (one file-name component; the extension kept as the shell shows it).
    // True when unchanged or renamed.
    bool rename(const String& newName);
    bool updateHiddenState();
    // 1 move into it, 2 open with it, 0 nothing; target receives the list it acts on.
    int getDropAction(ItemIDList* target) const;
    // The icon's drop action; path receives the target's path.
    int dropKind(ItemIDList* list, String* path) const;

    // ---- Picture
    void loadShellIcon();
    void loadTexFromIcon(int index);
    // Composes the source (shell icon or thumbnail) onto the style's base.
    void updateTex(StructTexture& source);
    int getShellIconIndex() const;
    void reloadShellIcon();
    void requestImage();
    bool applyThumbnail();
    uint64_t getFileStamp() const;
    void run() override;
    static void checkShellIcons(DWORD period);
    static void refreshAll();
    static void setThumbnailKinds(int folders, int files);
    static bool refreshShellIconCache();
    static void setAllCaptionColors(uint32_t colour);
    static void setAllCaptionWidths(int width);
    // The two interface fonts (the first for selected captions): every caption takes its new
    // face at once, so the old faces may be released after.
    static void setFonts(UserInterface::UIFont::Face* selectedFace, UserInterface::UIFont::Face* normalFace);
    // The caption's face; null without a caption.
    UserInterface::UIFont::Face* captionFace() const;
    static void setCaptionBackground(uint32_t colour) { textHighlightColour = colour; }
    // The style alpha b and picture alpha c of a transparency percentage.
    static int styleAlpha(int percent);
    static int pictureAlpha(int styleAlphaValue);
    // The caption's alpha for the mouse at distance d pixels, with full opacity full.
    static int captionAlpha(float d, int full, bool forced);
    // The icon menu's entries (for the icon's current flags): commands and texts' keys.
    struct MenuEntry
    {
        UINT command;
        const wchar_t* key;
        UINT flags;
    };
    std::vector<MenuEntry> menuEntries() const;
    // The icon menu at the mouse for the view's window, in the host's language. send: the
    // chosen command goes to the window; else it is returned (0 when none was chosen).
    int showMenu(bool send);

    // The composed picture (stage 0), for tests and the render states.
    StructTexture& pictureTexture() { return picture; }
    // The icons' thumbnail job list (made by initShared).
    static TCList* jobs;
    // The window of the view, for the mouse position (null: no mouse, captions fade out).
    static HWND viewWindow;

    Workspace& workspace;
    ItemIDList relativeList;
    ItemIDList absoluteList;
    // The caption's text.
    String name;
    // The item's file-system path; empty for virtual items.
    String path;
    int32_t shellIconIndex;
    int32_t generation;
    int32_t kind;
    int32_t captionMode;
    int32_t captionShown;
    int32_t captionForced;
    int32_t cut;
    int32_t copied;
    int32_t hiddenItem;
    int32_t link;
    Color tint;
    int32_t refreshMark;
    float refreshPhase;
    Thumbs::Image image;
    int32_t jobHandle;
    uint64_t fileStamp;
    // The stamp as the thumbnail cache keys it.
    FILETIME stampTime() const
    {
        FILETIME time;
        time.dwLowDateTime = DWORD(fileStamp & 0xFFFFFFFFu);
        time.dwHighDateTime = DWORD(fileStamp >> 32);
        return time;
    }
    // The caption's current alpha and its screen place (the caption widget reads them).
    int32_t captionOpacity;
    intvec2d captionPosition;
    // File operations run by rename (none when the name is unchanged).
    static int renameOperations;

private:
    class Caption;

    static void setRenderStates(EntityManager::Entity* owner, void* part, Shader& material);
    static void bindReflection(EntityManager::Entity* owner, void* part, Shader& material);
    void refreshMaterial();
    void updateCaptionLook();
    void createDrawing();
    void destroyCaption();
    void showCaptionWidget(bool on);
    void setCaptionText();
    // The link's target list (empty when it does not resolve).
    ItemIDList linkTarget(String* targetPath) const;

    static std::vector<Icon*> icons;
    StructTexture picture;
    EntityManager::SubEntity* part;
    Caption* caption;
};
