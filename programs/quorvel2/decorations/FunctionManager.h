// The function instances of one placed decoration: one per enabled kind of its package,
// made in two groups, with the fixation, task and pin listeners, and the broadcasts of the
// decoration's events to them.
#pragma once

#include "core/DynArray.h"
#include "core/Vector.h"
#include "decorations/DecoFunctions.h"
#include "decorations/DecoListeners.h"
#include "decorations/FuncInstInterface.h"
#include "decorations/GrabInterface.h"
#include "render/SwapChain.h"

#include <stdint.h>

class BaseEntityData;
class Decoration;
class EnvMap;
class Room;
class Window;
struct bbox3d;

class FunctionManager
{
public:
    typedef class DecoManager::Functions::Pin PinListener;
    typedef class DecoManager::Functions::Task TaskListener;
    typedef class DecoManager::Functions::Fixation FixationListener;
    typedef DecoManager::Functions::Kind Kind;

    // One instance (owned, may be null when making it failed) with its kind bit.
    struct Function
    {
        FuncInstInterface* instance;
        int32_t kind;
    };

    // The call context of a mouse event in a window: the window's input context
    // (Window::makeInputContext).
    typedef InputContext Context;

    // What a kind's instance is made from.
    struct MakeArgs
    {
        D3D::Device::SwapChain* view;
        Decoration* decoration;
        BaseEntityData* data;
        EnvMap* envMap;
        // The room box for the kinds that fill the room (Snow); null outside a room.
        const bbox3d* roomBox;
    };
    // Makes a kind's instance from its definition; null when it cannot be made.
    typedef FuncInstInterface* (*Maker)(DecoManager::Functions::Definition& definition, const MakeArgs& args);
    // The instance makers by kind; a kind without one gets a null entry.
    static Maker makers[DecoManager::Functions::kindCount];
    // The verb callback of the shell menu of a decoration with the recycle-bin kind (set where
    // the makers are): non-zero when it carried the verb out.
    static int (*recycleBinVerb)(HWND owner, const wchar_t* verb);
    // Around a new decoration of a package that the room adds (set where the makers are):
    // placeThroughDialog opens the dialog from whose OK the decoration comes (a web link asks
    // for its address first) and answers true, else false; onPlaced lets the new decoration
    // ask at once for what it needs (a label's text).
    static bool (*placeThroughDialog)(DecoManager::Package& package, Room* room);
    static void (*onPlaced)(Decoration& decoration, Window* window);

    // The kind bit of a kind (0 for CamFocus, which makes no instance).
    static int32_t kindBit(Kind kind);

    explicit FunctionManager(Decoration* owner);
    ~FunctionManager();
    FunctionManager(const FunctionManager&) = delete;
    FunctionManager& operator=(const FunctionManager&) = delete;

    // Appends an entry, also for a null instance; the bit joins kinds.
    void add(int32_t bit, FuncInstInterface* instance);
    bool has(int32_t bit) const { return (kinds & bit) != 0; }
    // The first entry of the kind and its index; null (index -1) when there is none.
    Function* find(int32_t bit, int* index = nullptr);
    // The instance of the first entry of the kind, or null.
    FuncInstInterface* findInstance(int32_t bit);
    // Destroys every instance and the listeners.
    void clear();
    int32_t getCount() const { return count; }
    int32_t getKinds() const { return kinds; }

    // The first group, before the decoration gets its body: StickyNote, Wallpaper (packageBox
    // becomes the package's box), Zozazodor, URL, RecycleBin (and for the recycle-bin category
    // the package's box), Butterflies, ChristmasBalls, TicTacToe, Basketball and DazeZoda
    // (both clear the movable flag).
    void createFirst(BaseEntityData* data, EnvMap* envMap, bbox3d& packageBox);
    // The second group at the end of the build, then a stored fixation and pin.
    void createSecond(BaseEntityData* data);

    void onCommand(int command, Window* window);
    // Every instance's and listener's entries, then Attach, ScaleUp, ScaleDown, DefSize and
    // DefOrientation as the package's switches ask.
    void addMenuItems(EntityManager::SubEntity* hit, Window* window, DialogMenu& menu);
    // Instances, then fixation, task and pin until one takes it; then the web search page or
    // the camera focus.
    bool onClick(EntityManager::SubEntity* hit, Window* window);
    void writeData(BaseEntityData& record);
    void appendTooltip(String& text);
    void onMouseDown(const MouseRecord& record);
    // The instances' onControlClick until one takes the press; true then.
    bool onControlClick(Window* window);
    void onRelease();
    void refresh();
    void onCameraFocus();
    void onCameraRelease();
    void onBuild();
    // Instances, then the fixation's, the task's (deleted when it ends) and the pin's steps.
    void update();
    void postUpdate();
    void onIdle();
    void onHidden();
    void preRender(const matrix3d& world);
    void onRemove();

    // False for TeddyBear, DazeZoda and Basketball packages.
    bool needsBody() const;
    // False for StickyNote and TicTacToe packages.
    bool usesPackagePhysics() const;
    // One per StickyNote, Wallpaper, Zozazodor, URL, IconProjection and TicTacToe definition,
    // three for ChristmasBalls.
    int extraMeshCount() const;
    // False while a task runs or while an instance does not let the window idle.
    bool canIdle() const;

    // Makes a fixation (deleted again when it cannot attach) or deletes the one there is.
    void toggleFixation();
    void dropPin();
    // Re-anchors the pin there is, or makes one with the side of the record's flags (7
    // without a record); a pin that does not come to life is deleted.
    void pin(BaseEntityData* data);
    // Side of a stored record's pin flags: 0, 1, 2, 3 or 7.
    static int pinSideFromFlags(int32_t flags);
    // The facing vector's sign towards the pin's wall (the floor without a pin).
    bool isPinFacing() const;
    // Starts (making it when needed) the task: scale 0 keeps the decoration's scale, the
    // start point is point + direction x the decoration's height offset.
    void startTask(int kind, const vec3d& point, const vec3d& direction, const vec3d& up, float scale,
                   TaskListener::Group* group);

    FixationListener* getFixation() const { return fixation; }
    TaskListener* getTask() const { return task; }
    PinListener* getPin() const { return pinListener; }

    // The web search page opened by a double-click on a WebSearch package ("WebSearchPage"
    // service setting); tests replace the opener.
    static void (*openWebPage)(const String& address);

private:
    const DecoManager::Functions* settings() const;
    void create(Kind kind, const MakeArgs& args);

    DynArray<Function> entries;
    int32_t count;
    int32_t kinds;
    FixationListener* fixation;
    TaskListener* task;
    PinListener* pinListener;
    Decoration* decoration;
};
