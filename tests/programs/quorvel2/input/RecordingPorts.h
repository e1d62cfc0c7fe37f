// Test tool: strict recording fakes of the window's ports.
#pragma once

#include "shell/Window.h"
#include "shell/WindowCommands.h"
#include "shell/WindowPorts.h"

#include "core/Array.h"
#include "core/ArrayHeap.h"
#include "platform/ItemIDList.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// Recording fakes of all the window's ports in one object, strict: a call of a method the
// test did not expect (or answer) fails the test. Calls are kept in order as
// "method(arguments)"; objects appear by the name the test gave them, texts as they are.
class RecordingPorts : public WindowRoomPort,
                       public WindowFolderPort,
                       public WindowDecorationPort,
                       public WindowMenuPort,
                       public WindowDialogPort
{
public:
    // The same pointer is given five times and converts to a different port base at each position,
    // so all ports share one log, one set of expectations and one set of answers. The object must
    // outlive everything that uses the returned ports.
    WindowPorts all() { return WindowPorts{this, this, this, this, this}; }
    // Methods the next calls may reach, besides those already expected.
    void expect(std::initializer_list<const char*> methods)
    {
        // Names are added to what is already expected. Repeated calls accumulate until
        // expectNothing, and a name given twice changes nothing.
        for (const char* method : methods)
            expected.insert(method);
    }
    // The method of every call text ("deleteRoom(room,0)" expects deleteRoom).
    void expectCalls(const std::vector<std::string>& calls)
    {
        // A call without arguments has no parenthesis, so find gives npos and substr keeps the
        // whole text: "quit" expects quit, while "turnView(2,1)" expects turnView. The arguments
        // are not part of the expectation; a test compares them through acts or asks.
        for (const std::string& call : calls)
            expected.insert(call.substr(0, call.find('(')));
    }
    // A question's answer; the question is expected.
    void answer(const char* method, int value)
    {
        // The answer stays in force for each later call of the method, whatever its arguments,
        // until another answer replaces it or expectNothing removes it. It is not a queue of
        // answers used up one by one.
        expected.insert(method);
        answers[method] = value;
    }
    // Forgets expectations and answers only. The recorded calls, the object names and the drop and
    // menu fields stay, so a test that wants an empty log clears acts and asks itself.
    void expectNothing()
    {
        expected.clear();
        answers.clear();
    }
    // The address is the key, and it must equal the one the port method later receives. For a
    // class with several bases, pass the pointer as the type the port takes, because converting to
    // another base can change the address.
    void name(const void* object, const char* text) { names[object] = text; }

    // Actions (methods without an answer) and questions, in order.
    std::vector<std::string> acts;
    // Questions have a list of their own, so the order is kept within each list, but not between
    // an action and a question.
    std::vector<std::string> asks;

    // Drop: the folder path dropFolder gives and what dropItems received.
    std::wstring folder;
    // These fields hold the last dropItems call only; an earlier one is overwritten.
    int droppedCount = 0;
    bool droppedPlain = false;
    DWORD droppedEffect = 0;
    // One target after a plain drop, otherwise one for each dropped item.
    std::vector<std::wstring> dropTargets;
    // Menus: the designs and packages listed.
    std::vector<std::wstring> designs;
    // What listDesigns returns, whatever the length of designs; -1 unless the test sets another
    // index.
    int shownDesignIndex = -1;
    std::vector<WindowCommands::MenuPackage> packages;

    // Yes-or-no questions share the int answers: 0 or no answer at all gives false, any other
    // value true.
    bool pickObject(int code) override { return ask("pickObject", {num(code)}) != 0; }
    int faceUnderCursor() override { return ask("faceUnderCursor"); }
    int viewedFace() override { return ask("viewedFace"); }
    bool isViewZoomed() override { return ask("isViewZoomed") != 0; }
    int cameraMode() override { return ask("cameraMode"); }
    bool isGameOpen() override { return ask("isGameOpen") != 0; }
    // Flags are recorded as numbers, so turnView(2, true) appears as "turnView(2,1)".
    void turnView(int face, bool zoom) override { act("turnView", {num(face), num(zoom)}); }
    void turnViewToFacePoint(int face, bool zoom) override { act("turnViewToFacePoint", {num(face), num(zoom)}); }
    void freeCamera() override { act("freeCamera"); }
    void moveCameraToMenuPosition(int position) override { act("moveCameraToMenuPosition", {num(position)}); }
    bool isCameraPositionGreyed(int position) override { return ask("isCameraPositionGreyed", {num(position)}) != 0; }
    void roomLeftDown() override { act("roomLeftDown"); }
    void roomLeftUp() override { act("roomLeftUp"); }
    void roomRightDown() override { act("roomRightDown"); }
    void roomRightUp() override { act("roomRightUp"); }
    bool isGameOfWindow() override { return ask("isGameOfWindow") != 0; }
    void gameLeftDown() override { act("gameLeftDown"); }
    void gameLeftUp() override { act("gameLeftUp"); }
    int countSelectedEntities() override { return ask("countSelectedEntities"); }
    void unselectEntities() override { act("unselectEntities"); }
    void endEntityPress() override { act("endEntityPress"); }
    void releaseGrab() override { act("releaseGrab"); }
    void arrangeIcons(int order, bool selectedOnly) override { act("arrangeIcons", {num(order), num(selectedOnly)}); }
    void moveSelectionToCursor(int order) override { act("moveSelectionToCursor", {num(order)}); }
    void createPileAtMenuPoint() override { act("createPileAtMenuPoint"); }
    int roomCount() override { return ask("roomCount"); }
    void switchToRoom(int index) override { act("switchToRoom", {num(index)}); }
    // Only the request is recorded; the room itself is not touched and can still be compared or
    // named afterwards.
    void deleteRoom(Room* room, bool keepFiles) override { act("deleteRoom", {object(room), num(keepFiles)}); }

    void openSelection() override { act("openSelection"); }
    void moveSelectionByKey(int key) override { act("moveSelectionByKey", {num(key)}); }
    void copySelection() override { act("copySelection"); }
    void cutSelection() override { act("cutSelection"); }
    void pasteIntoFolder() override { act("pasteIntoFolder"); }
    void renameSelection() override { act("renameSelection"); }
    void refreshFolder() override { act("refreshFolder"); }
    // The character is narrowed to char, so the recorded text is exact for ASCII: L'a' gives
    // "typeAhead(a)".
    void typeAhead(wchar_t character) override { act("typeAhead", {std::string(1, char(character))}); }
    int deleteSelection(bool toBin) override { return ask("deleteSelection", {num(toBin)}); }
    bool refreshesAfterDelete() override { return ask("refreshesAfterDelete") != 0; }
    bool systemIconsChanged() override { return ask("systemIconsChanged") != 0; }
    void updateIconPlacement() override { act("updateIconPlacement"); }
    void showSelectionMenu() override { act("showSelectionMenu"); }
    void showFolderMenu() override { act("showFolderMenu"); }
    void unselectItems() override { act("unselectItems"); }
    void selectInOutline(bool add) override { act("selectInOutline", {num(add)}); }
    void setSortKey(FolderManager* folder, int key) override { act("setSortKey", {object(folder), num(key)}); }
    void setSortDirection(FolderManager* folder, int direction) override
    {
        act("setSortDirection", {object(folder), num(direction)});
    }
    bool spaceTakesKey(int key) override { return ask("spaceTakesKey", {num(key)}) != 0; }
    int deleteInSpace(bool toBin) override { return ask("deleteInSpace", {num(toBin)}); }
    bool pasteIntoSpace() override { return ask("pasteIntoSpace") != 0; }
    void refreshSpaces() override { act("refreshSpaces"); }
    void unselectSpaces() override { act("unselectSpaces"); }
    bool dropFolder(String& path) override
    {
        // The result of ask is dropped on purpose: the outcome depends on folder alone, so
        // expect("dropFolder") is enough and a number set with answer has no effect here. The path
        // is assigned even when folder is empty and the method returns false.
        ask("dropFolder");
        path = String(folder.c_str());
        return !folder.empty();
    }
    void dropItems(ArrayHeap<ItemIDList>& items, Array<String>& targets, const ItemIDList&, bool plain,
                   DWORD effect) override
    {
        // The log text carries no arguments; what was dropped goes into the fields above, where a
        // test can compare it value by value.
        act("dropItems");
        droppedCount = items.getCount();
        droppedEffect = effect;
        dropTargets.clear();
        // A plain drop reads just the first target, however many items there are; otherwise each
        // item has its own. Three items give three entries, or one when plain. The caller's
        // targets array must hold at least that many.
        for (int i = 0; i < (plain ? 1 : items.getCount()); ++i)
            dropTargets.push_back(targets.at(i)->getText());
        droppedPlain = plain;
    }

    BasePackage* shownDesign() override
    {
        // The question is logged and checked, but the reply is always null, so code under test
        // sees no shown design here.
        ask("shownDesign");
        return nullptr;
    }
    int listDesigns(ArrayHeap<String>& names) override
    {
        ask("listDesigns");
        // The list is sized first because the loop assigns through the pointers at returns, which
        // need existing elements.
        names.resize(int(designs.size()));
        for (size_t i = 0; i < designs.size(); ++i)
            *names.at(int(i)) = String(designs[i].c_str());
        // Returned without a comparison with the list's size, so the test has to keep
        // shownDesignIndex and designs consistent.
        return shownDesignIndex;
    }
    void listDecorationPackages(ArrayHeap<WindowCommands::MenuPackage>& list) override
    {
        ask("listDecorationPackages");
        // As in listDesigns, the elements must exist before they are assigned. The caller gets
        // copies, and packages keeps its own entries.
        list.resize(int(packages.size()));
        for (size_t i = 0; i < packages.size(); ++i)
            *list.at(int(i)) = packages[i];
    }
    void switchDesign(int index) override { act("switchDesign", {num(index)}); }
    void deleteDesign(BasePackage* design) override { act("deleteDesign", {object(design)}); }
    void deleteDecorationPackage(BasePackage* package) override { act("deleteDecorationPackage", {object(package)}); }
    void addDecoration(int index) override { act("addDecoration", {num(index)}); }
    void removeDecoration(Decoration* decoration) override { act("removeDecoration", {object(decoration)}); }
    void toggleFixation(Decoration* decoration) override { act("toggleFixation", {object(decoration)}); }
    void growDecoration(Decoration* decoration) override { act("growDecoration", {object(decoration)}); }
    void shrinkDecoration(Decoration* decoration) override { act("shrinkDecoration", {object(decoration)}); }
    void resetDecorationSize(Decoration* decoration) override { act("resetDecorationSize", {object(decoration)}); }
    void putDecorationOnFloor(Decoration* decoration) override { act("putDecorationOnFloor", {object(decoration)}); }
    void chooseStyle(Decoration* decoration, int index) override { act("chooseStyle", {object(decoration), num(index)}); }
    void changeDecorationPackage(Decoration* decoration, int index) override
    {
        act("changeDecorationPackage", {object(decoration), num(index)});
    }
    void openLightSettings(Decoration* decoration, int light) override
    {
        act("openLightSettings", {object(decoration), num(light)});
    }
    void passCommand(Decoration* decoration, int command) override { act("passCommand", {object(decoration), num(command)}); }
    void wallpaperCamera(bool take) override { act("wallpaperCamera", {num(take)}); }

    bool hasMenuBar() override { return ask("hasMenuBar") != 0; }
    bool isMenuBarOpen() override { return ask("isMenuBarOpen") != 0; }
    void menuBarLeftDown() override { act("menuBarLeftDown"); }
    void menuBarLeftUp() override { act("menuBarLeftUp"); }
    void menuBarRightDown() override { act("menuBarRightDown"); }
    void menuBarRightUp() override { act("menuBarRightUp"); }
    bool menuBarTakesContextMenu() override { return ask("menuBarTakesContextMenu") != 0; }
    void clickPopups() override { act("clickPopups"); }
    void wake() override { act("wake"); }
    void requestFrame() override { act("requestFrame"); }

    void openRoomSettings(Room* room) override { act("openRoomSettings", {object(room)}); }
    void renameRoom(Room* room) override { act("renameRoom", {object(room)}); }
    void renameDesign(BasePackage* design) override { act("renameDesign", {object(design)}); }
    void editDesign(const String& name) override { act("editDesign", {text(name)}); }
    void createDesign() override { act("createDesign"); }
    void renameDecorationPackage(BasePackage* package) override { act("renameDecorationPackage", {object(package)}); }
    void editDecorationPackage(BasePackage* package) override { act("editDecorationPackage", {object(package)}); }
    void createDecoration() override { act("createDecoration"); }
    void renameItem(void* item) override { act("renameItem", {object(item)}); }
    void openNewRoom() override { act("openNewRoom"); }
    void openCameraControl() override { act("openCameraControl"); }
    void openGlobalSettings() override { act("openGlobalSettings"); }
    void openPerformance() override { act("openPerformance"); }
    void openShare(int mode) override { act("openShare", {num(mode)}); }
    void openScreenshot() override { act("openScreenshot"); }
    void openQuickGuide() override { act("openQuickGuide"); }
    void openInfo() override { act("openInfo"); }
    void openWebPage(const String& page) override { act("openWebPage", {text(page)}); }
    void openSuggestionPage() override { act("openSuggestionPage"); }
    void openErrorReportPage() override { act("openErrorReportPage"); }
    bool browserBlocksExit() override { return ask("browserBlocksExit") != 0; }
    void quit() override { act("quit"); }

private:
    // A bool argument converts to int on the way in, hence the 0 and 1 for flags in the call
    // texts.
    static std::string num(int value) { return std::to_string(value); }
    std::string object(const void* pointer) const
    {
        // Null has a text of its own, so a test can tell a missing object from one it forgot to
        // name, which shows as "?". Two unnamed objects look alike in the log.
        if (!pointer)
            return "null";
        const auto found = names.find(pointer);
        return found == names.end() ? "?" : found->second;
    }
    static std::string text(const String& value)
    {
        std::string narrow;
        // Copies up to the terminating zero and narrows each character, so the result is exact for
        // ASCII texts. An empty text adds nothing.
        for (const wchar_t* c = value.getText(); *c; ++c)
            narrow += char(*c);
        return narrow;
    }
    static std::string format(const char* method, std::initializer_list<std::string> arguments)
    {
        std::string call = method;
        // No empty parentheses are written for a call without arguments; the expected texts in the
        // tests have to follow the same form.
        if (arguments.size() == 0)
            return call;
        // The opening parenthesis serves as the first separator and a comma as each later one: "2"
        // and "1" after turnView become "turnView(2,1)". A single empty argument still gives "()",
        // unlike a call with no arguments.
        const char* separator = "(";
        for (const std::string& argument : arguments) {
            call += separator + argument;
            separator = ",";
        }
        return call + ")";
    }
    void check(const char* method, const std::string& call)
    {
        // Only the method name is looked up. ADD_FAILURE does not stop the test, so the call is
        // still recorded and the code under test runs on, which lets one run report several
        // unexpected calls.
        if (!expected.count(method))
            ADD_FAILURE() << "unexpected call of the window's ports: " << call;
    }
    void act(const char* method, std::initializer_list<std::string> arguments = {})
    {
        const std::string call = format(method, arguments);
        check(method, call);
        // Recorded after the check and regardless of its outcome, so the log is complete even in a
        // failing test.
        acts.push_back(call);
    }
    int ask(const char* method, std::initializer_list<std::string> arguments = {})
    {
        const std::string call = format(method, arguments);
        check(method, call);
        asks.push_back(call);
        // Looked up by method name alone: isCameraPositionGreyed, for example, gives the same
        // answer for each position.
        const auto found = answers.find(method);
        // A question that is expected but has no answer gives 0, which the bool methods turn into
        // false.
        return found == answers.end() ? 0 : found->second;
    }

    std::set<std::string> expected;
    std::map<std::string, int> answers;
    // Entries stay until the test object goes, even when the named object is destroyed earlier. A
    // later object at the same address would appear under the old name.
    std::map<const void*, std::string> names;
};
