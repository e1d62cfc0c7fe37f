// The room's recycle bin: one object standing on the floor in three styles (0 metal basket,
// 1 normal glass basket, 2 modern glass basket). Its trash rises with the recycle bin's item
// count, selected icons thrown in from above are handed to the workspace for deletion, and its
// style, place and size survive restarts.
#pragma once

#include "workspace/QVEntity.h"

#include "core/FileInterface.h"
#include "core/Plane.h"
#include "platform/DialogMenu.h"
#include "platform/RecycleBinQuery.h"
#include "render/EnvMap.h"

#include <windows.h>
#include <shellapi.h>

#include <stdint.h>

class Wastebasket : public QVEntity, public EnvMap::Interface
{
public:
    // What the wastebasket asks of the room around it.
    class Host
    {
    public:
        virtual ~Host() {}
        // The desktop's recycle-bin icon is set to be shown.
        virtual bool recycleBinShown() = 0;
        // Selected items were thrown in: the workspace deletes the selection.
        virtual void dropIntoWastebasket() = 0;
        virtual void requestFrame() {}
        // A left press landed on the wastebasket: the workspace records it as the pressed
        // object; with Shift the desktop selection is cleared.
        virtual void pressed(Wastebasket*, bool /*shift*/) {}
        // The cursor kind (1 arrow-hand, 4 scaling).
        virtual void setCursor(int) {}
        // The context menu: the shell's menu of the recycle bin and the style choice.
        virtual void showMenu(Wastebasket*) {}
        // One face of the reflection: the depth cleared and the room's surface drawn.
        virtual void drawRoom() {}
    };

    // Style commands of the menu (30008 + style).
    static const UINT styleCommand = 30008;

    static const int defaultStyle = 1;
    // The place of a first start.
    static const vec3d defaultPosition;
    // Drops closer together than this count once.
    static const DWORD dropInterval = 500;
    static const DWORD pollInterval = 1000;

    Wastebasket(EntityManager* scene, Host* host, HKEY key);
    ~Wastebasket() override;

    // The reflection map (64 pixels, of the scene's view), the style built and the map drawn.
    void setUp(float floorZ);
    // The style's body, its scale limits and its stand on the floor at floorZ.
    void build(float floorZ);
    // The reflection drawn again from the centre of the basket, at most once per minInterval
    // milliseconds (0 forces it), with light 0 from the view's light.
    void updateEnvMap(int minInterval);
    // The reflection map's device objects, the parts and the body freed.
    void release();
    // The room and the other objects as the basket sees them: itself hidden.
    void renderEnvMap() override;
    // The reflection strengths (texture-factor alpha 0 to 255) of the body parts and the trash.
    int getBodyReflection() const { return bodyReflection; }
    int getTrashReflection() const { return trashReflection; }
    EnvMap* getEnvMap() const { return envMap; }
    int getStyle() const { return style; }
    // Stores the style (0 to 2), writes "Wastebasket Style" and builds again.
    void setStyle(int value, float floorZ);
    void readStyle();
    void writeStyle() const;
    // "Wastebasket" (the world matrix) and "Wastebasket Size" (the scale).
    void readLayout();
    void writeLayout() const;
    // The world matrix as 64 bytes.
    bool writeToSnapshot(FileInterface& file) const;
    bool readFromSnapshot(FileInterface& file);

    // Visible only while the recycle-bin icon is shown; the trash only while the bin holds items.
    // Shown, it casts a projected shadow on the room; hidden, it casts none.
    void setShown(bool wanted);
    bool isShown() const { return hidden == 0; }
    bool isTrashShown() const { return hidden == 0 && fill != 0.0f; }
    // Once a second: a count of the fixed drives' recycle bins on a worker, taken up when done.
    void pollFill(DWORD now);
    // The fill (8 per item): a change to 0 plays the emptied sound.
    void setFill(float value);
    float getFill() const { return fill; }
    float getFillFactor() const { return fillFactor; }
    // The trash's cut plane for the current fill: it keeps the points x with
    // normal . x + d >= 0.
    plane3d trashPlane() const;
    // Back to the origin when pushed out of the room.
    void frame();
    // A left press: with Shift the selection is left alone and scaling starts; else nothing here
    // (the grab is the workspace's).
    bool pressLeft(bool shift, float mouseX, float mouseY);
    // The double click: the recycle bin opened in the shell's own window.
    static bool openRecycleBin();
    // ShellExecuteW; tests replace it.
    static HINSTANCE(WINAPI* shellExecute)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    // The context menu: the shell's own menu of the recycle-bin item bin in the desktop folder
    // (left out when it has none), a separator, and the "Style" submenu (styles) with the
    // current style checked. text looks up a language key.
    void fillMenu(DialogMenu& menu, DialogMenu& styles, HWND owner, const ShellFolder& desktop,
                  const ItemIDList& bin, String (*text)(const wchar_t*)) const;
    // The menu's verb handler: "empty" (case-sensitive) empties the recycle bin here, without
    // its sound; other verbs are the shell's.
    static int handleVerb(HWND owner, const wchar_t* verb);
    // A command of the window: a style command sets the style; false for other commands.
    bool onCommand(UINT id, float floorZ);
    // The drop test of a contact with another object at time now: true when it counted.
    bool dropTest(QVEntity* other, DWORD now);

    // Workspace picks: 0 left press (grab, or Shift scaling), 1 menu (the sounds paused while
    // it is open), 2 double click, 3 hover.
    void onPick(EntityManager::SubEntity* hit, EntityManager::PickEvent& event) override;

    // The collision box in the world: what the workspace's picks test.
    void getBounds(OrientedBox& box) const override;
    void attach() override {}
    void detach() override {}
    bool isResting() const override;

    // The trash part's cut plane and visibility for this frame.
    void preRender();

    static void collided(EntityManager::Entity* owner, const EntityManager::Physics::Contact& contact);

    // The transform of every mesh of the resources.
    static matrix3d importMatrix();

private:
    void buildParts();
    void dropParts();
public:

    Host* host;
    HKEY key;
    // The first body part (basket, frame or vessel) and the trash; null without a device.
    EntityManager::SubEntity* bodyPart = nullptr;
    EntityManager::SubEntity* trashPart = nullptr;
    int32_t style;
    float fill;
    float fillFactor;
    DWORD lastPoll;
    DWORD lastDrop;
    RecycleBinQuery query;
    bool querying;
    bool everPolled;
    EnvMap* envMap = nullptr;
    int bodyReflection = 0;
    int trashReflection = 0;
};
