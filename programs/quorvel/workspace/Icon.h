// A desktop item in the room, in its least form: its item-id lists, name and kind on a box
// body, with the cut and copied marks; and the icons' shared look, held for the icons that
// read it.
#pragma once

#include "workspace/WidgetEntity.h"

#include "core/String.h"
#include "platform/ItemIDList.h"

#include <stdint.h>

class Workspace;

class Icon : public WidgetEntity
{
public:
    static int fadeInFilenames;
    static float fadeInDistance;
    static int dynamicPointer;
    static int shortcutArrows;
    // A8R8G8B8.
    static uint32_t highlightColour;
    static uint32_t textHighlightColour;
    static uint32_t captionColour;
    static int captionWidth;
    // The tile's size: x and y across, z its thickness.
    static const vec3d tileSize;

    // The icons' material: 0 metal, 1 wood, 2 ultraviolet, 3 the user's picture, 4 black glass.
    struct Style
    {
        static int number;
        static String picture;
        // How much of the room the icons reflect, 0 to 100.
        static int transparency;
        // Icons asked to reload their pictures (links only counted apart).
        static int refreshes;

        // Nothing when n is current and force is false.
        static void set(int n, bool force);
        static void setPicture(const String& path) { picture = path; }
        static const String& getPicture() { return picture; }
        static void refreshIcons(bool) { ++refreshes; }
    };

    // The icon of the item (relative to the desktop folder) of that kind, placed by mode; it
    // enters the workspace's icon list.
    Icon(Workspace& workspace, const ItemIDList& relative, int kind, int mode);
    ~Icon() override;

    bool isIcon() const override { return true; }
    void attach() override;
    void detach() override;
    String getName() const override { return name; }
    void showCaption(bool on) override { captionShown = on ? 1 : 0; }

    // The lists: the relative one set, the absolute one made from it.
    void setList(const ItemIDList& list);
    // The absolute list again from the relative one (only while its name still resolves).
    void rebuildAbsolute();
    // The item's hidden attribute read again; true when it is hidden.
    bool updateHiddenState();
    // The caption from the item's name (mode 0: the shell's in-folder name).
    void setCaption(int mode);
    // A new picture queued (counted: the least icon has none).
    void requestImage() { ++imageRequests; }
    void reloadShellIcon() { ++shellIconReloads; }
    // 1 folder (move into it), 2 program (open with it), 0 nothing; list and path receive the
    // item's.
    int dropKind(ItemIDList* list, String* path) const;
    // The item's file-system path; empty for virtual items.
    String getPath() const;

    Workspace& workspace;
    ItemIDList relativeList;
    ItemIDList absoluteList;
    String name;
    // The item's file-system path; empty for virtual items.
    String path;
    int32_t kind;
    int32_t generation;
    int32_t hiddenItem;
    int32_t cut;
    int32_t copied;
    // The caption is drawn (a pile's name hides its members' captions).
    int32_t captionShown;
    int32_t imageRequests;
    int32_t shellIconReloads;
};
