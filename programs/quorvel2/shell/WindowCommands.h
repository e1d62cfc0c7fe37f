// The window's background menu and command identifiers: the identifier ranges, the decoration
// packages' grouping into sub-menus, and the lists' caps.
#pragma once

#include "core/String.h"

template<class T> class DynArray;

namespace WindowCommands {

// Identifier ranges that enumerate objects, and their caps.
const int exitCommand = 30000;
const int firstRoom = 30143;
const int roomCap = 32;
const int firstDesign = 30179;
const int designCap = 256;
const int firstDecorationPackage = 30450;
const int packageCap = 256;

// A decoration package as the menu sees it.
struct MenuPackage
{
    String name;
    // Its category text and number.
    String category;
    int categoryId;
    // It has a menu name (a grouping text).
    bool hasMenuName;
    // It can be added to the shown room.
    bool addable;
};

// True when a sorts after b: UTF-16 code units, case-sensitive; an equal text, a prefix and an
// empty text do not sort after.
bool sortsAfter(const String& a, const String& b);
// Splits packages (in package-list order; games left out) into the group list, ordered by
// category text with one entry per category and one for all system categories, and the plain
// list (no category text, no menu name) ordered by name. Both hold package indexes.
void groupPackages(const MenuPackage* packages, int count, DynArray<int>& groups, int& groupCount,
                   DynArray<int>& plain, int& plainCount);
// Whether a group entry is shown as a sub-menu.
bool showsGroup(const MenuPackage& entry);
// Whether package is an item of the sub-menu of entry.
bool belongsToGroup(const MenuPackage& package, const MenuPackage& entry);

} // namespace WindowCommands
