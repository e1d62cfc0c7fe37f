// The workspace's selection: the selected objects in selection order, the press on objects or
// empty space, the lasso or box drawn with the mouse, selection by initial letter and by arrow
// keys, the selection's shell menu and opening its items.
#pragma once

#include "core/Matrix.h"
#include "core/Vector.h"
#include "render/UserInterfaceAreaSelection.h"

#include <stdint.h>

#include <vector>

class Workspace::Selection : public UserInterface::AreaSelection
{
public:
    // The drawing kind of new areas: 0 lasso, 1 box ("SelectionType").
    static int type;
    static void setType(int kind) { type = kind; }
    static int getType() { return type; }

    // Press states.
    enum { pressNone = 0, pressArea = 1, pressObject = 2 };

    explicit Selection(Workspace& owner);
    ~Selection() override;

    void clear();
    // Marks and appends an object that is not selected.
    void add(QVEntity* object);
    // Unmarks and drops the object's first entry; nothing when it is not selected.
    void remove(QVEntity* object);
    // An object that goes away leaves every list (it is not unmarked).
    void forget(QVEntity* object);
    // Clear, then add (nothing for null).
    void selectOnly(QVEntity* object);
    // Every object of the icon list.
    void selectAll();
    // The selected list in the icon list's order.
    void restoreListOrder();
    const std::vector<QVEntity*>& getSelected() const { return selected; }
    bool isEmpty() const { return selected.empty(); }
    std::vector<QVEntity*> selectedIcons() const;
    // The distinct piles (their bottom members) that selected objects lie in.
    std::vector<QVEntity*> selectedPiles() const;
    // Empties the lists without unmarking (tear-down).
    void forgetAll();

    // The left button's press and release (the workspace's handlers call them).
    void onPress();
    void onRelease();
    // The press ends without a click (its release was taken by a drag out of the window): the
    // selection stays as it is.
    void endPress();
    // Every selected object lets go; the held selection is dropped on its target.
    void releaseAll();
    // Per frame: the area follows the mouse; buttons released outside the window end the press.
    void frame();
    // The area over everything (the render hook after the interface layer).
    void draw();
    // The shell's context menu of the selected items; the shell's desktop menu when empty.
    void showItemMenu();
    // Enter: the shell opens every selected item.
    void openItems();
    // The next icon after the first selected one whose name starts with the character (either
    // case), around the list once, becomes the only selection. False when none does.
    bool selectByLetter(wchar_t character);
    // 0 Down, 1 Right, 2 Up, 3 Left: the nearest object in that direction becomes the only
    // selection; false (with the "Default" sound) when there is none.
    bool selectNeighbour(int direction);

    // The base's callbacks: the area reached three points, the area changed.
    void onBegin() override;
    void onChange() override;

    // The screen projection that areas test the objects with (the camera's view times
    // projection, and the view's size); taken from the main view at each press when there is
    // one.
    matrix3d viewProjection;
    intvec2d screenSize;

    int32_t pressState;
    // The object the current left press hit (its own press handler records it), or null.
    QVEntity* pressedObject;

private:
    // A press reached the selection since the last release.
    int32_t pressSeen;

    bool contains(const vec2d& point);
    // The object's position on the screen; false behind the camera.
    bool screenPoint(QVEntity* object, vec2d& point) const;
    static vec3d positionOf(QVEntity* object);

    Workspace& workspace;
    std::vector<QVEntity*> selected;
    std::vector<QVEntity*> beforeArea;
};
