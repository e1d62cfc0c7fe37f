// The dialog registry: creating getters, deferred deletion, placement, close-all and the
// open test.
#include "dialogs/Dialog.h"

#include "dialogs/CameraControl.h"
#include "dialogs/ComboBox.h"
#include "dialogs/DialogRoomManager.h"
#include "dialogs/Game.h"
#include "dialogs/GlobalSettingsDialog.h"
#include "dialogs/NewRoom.h"
#include "dialogs/Performance.h"
#include "dialogs/PopupGuide.h"
#include "dialogs/PopupInfo.h"
#include "dialogs/PopupQuickGuide.h"
#include "dialogs/PopupScoreboard.h"
#include "dialogs/ResolutionChanged.h"
#include "dialogs/RoomSettingsDialog.h"
#include "dialogs/Slider.h"

#include "base/GlobalSettings.h"

#include "core/CrashTrace.h"
#include "platform/DialogTemplate.h"

// Keeps one slot per dialog kind and controls how long the object in it lives. The creating
// getters go through obtain, which fills an empty slot or takes back a pending deletion, and the
// plain getters only read the slot. Deletion has two steps: requestDestroy sets a bit, and a later
// update deletes the object and empties the slot, so a dialog can ask for its own end while its
// code is still running. The table of kinds links slots to bits and decides which dialogs count as
// open and which are placed again.
TRACE_FILE(L"dialogs/Dialog.cpp");

Dialog* dialog = nullptr;

namespace {

// Per kind in table order: its bit, whether it counts as open (always, or only when popups
// are not ignored) and whether placeAll moves it.
struct KindRecord
{
    uint32_t bit;
    bool counted;
    bool countedUnlessPopupsIgnored;
    bool placed;
};

// Rows are matched to Dialog::Kind by position alone. A forgotten last row would still compile and
// be filled with zeros, and update could then never delete that kind because its bit would be 0.
const KindRecord kindRecords[Dialog::kindCount] = {
    {Dialog::newRoomBit, true, false, true},
    {Dialog::createDesignBit, true, false, true},
    {Dialog::submitScreenshotBit, true, false, true},
    {Dialog::renameBit, true, false, true},
    {Dialog::createDecorationBit, true, false, true},
    {Dialog::shareBit, true, false, true},
    {Dialog::infoBit, true, false, true},
    {Dialog::performanceBit, true, false, true},
    {Dialog::cameraControlBit, true, false, true},
    {Dialog::popupInfoBit, false, true, true},
    {Dialog::roomSettingsBit, true, false, true},
    {Dialog::globalSettingsBit, true, false, true},
    {Dialog::browserWindowBit, true, false, true},
    {Dialog::popupScoreboardBit, true, false, true},
    {Dialog::popupQuickGuideBit, false, true, true},
    {Dialog::gameBit, true, false, true},
    {Dialog::popupGuideBit, true, false, true},
    {Dialog::sliderBit, false, false, false},
    {Dialog::comboBoxBit, false, false, false},
    {Dialog::roomManagerBit, true, false, false},
    {Dialog::resolutionChangedBit, true, false, true},
    {Dialog::popupAdvertBit, false, true, true},
};

} // namespace

uint32_t Dialog::bitOf(Kind kind)
{
    // An invalid kind gives 0, which leaves a mask unchanged whether it is set or cleared.
    return kind >= 0 && kind < kindCount ? kindRecords[kind].bit : 0;
}

Dialog::Dialog() : destroyMask(0)
{
    // Raw pointers start with no defined value, and obtain, the getters and the destructor all
    // take null to mean an empty slot.
    for (int i = 0; i < kindCount; ++i) {
        kinds[i] = nullptr;
        placers[i] = nullptr;
    }
}

Dialog::~Dialog()
{
    // Goes by the slots and not by destroyMask, so open dialogs are deleted as well as marked
    // ones; deleting a null slot does nothing.
    for (int i = 0; i < kindCount; ++i) {
        delete kinds[i];
        kinds[i] = nullptr;
    }
}

void Dialog::closeAll()
{
    TRACE_HERE();
    for (int i = 0; i < kindCount; ++i)
        if (kinds[i])
            kinds[i]->close(0);
}

void Dialog::update()
{
    // Walks upward from the lowest bit until the mask is empty. With 0x5, bit 0x1 deletes the
    // new-room dialog, 0x2 is skipped, 0x4 deletes the screenshot dialog, and the loop ends.
    for (uint32_t bit = 1; destroyMask != 0; bit <<= 1) {
        if (!(destroyMask & bit))
            continue;
        // Cleared even if no dialog is held for the bit, since the loop ends only when the mask
        // reaches 0.
        destroyMask &= ~bit;
        for (int i = 0; i < kindCount; ++i) {
            if (kindRecords[i].bit != bit)
                continue;
            Template* object = kinds[i];
            // Emptied before the delete, so code that runs from the destructor and asks the
            // registry finds no dialog instead of a half-destroyed one.
            kinds[i] = nullptr;
            delete object;
        }
    }
}

void Dialog::placeAll()
{
    // Kinds obtained without a placement function have a null placer and are passed over.
    for (int i = 0; i < kindCount; ++i)
        if (kinds[i] && kindRecords[i].placed && placers[i])
            placers[i](kinds[i]);
}

bool Dialog::isAnyOpen(bool ignorePopups) const
{
    // Looks at the slots only, so a closed dialog still counts until update deletes it. With just
    // the information popup held, the result is false when popups are ignored and true otherwise.
    for (int i = 0; i < kindCount; ++i) {
        if (!kinds[i])
            continue;
        if (kindRecords[i].counted || (kindRecords[i].countedUnlessPopupsIgnored && !ignorePopups))
            return true;
    }
    return false;
}

bool Dialog::isDialogWindow(HWND window) const
{
    // A held dialog may have no window yet, and its null hwnd would otherwise match a null
    // argument.
    if (!window)
        return false;
    for (int i = 0; i < kindCount; ++i)
        if (kinds[i] && kinds[i]->hwnd == window)
            return true;
    return false;
}

Dialog::Performance* Dialog::getPerformance() const
{
    Performance* performance = static_cast<Performance*>(kinds[performanceKind]);
    // Stricter than the other getters: an object that is held but has no window is reported as
    // null.
    return performance && performance->hwnd ? performance : nullptr;
}

Dialog::Performance* Dialog::createPerformance()
{
    TRACE_HERE();
    // The dialog edits the global settings.
    if (!kinds[performanceKind] && !globalSettings)
        return nullptr;
    return obtain<Performance>(performanceKind, &placeOver<Performance>);
}

Dialog::ResolutionChanged* Dialog::createResolutionChanged()
{
    TRACE_HERE();
    // The slots store plain Template pointers, so placeOver is instantiated with the concrete type
    // to let placeAll reach that type's placeOverOwner later.
    return obtain<ResolutionChanged>(resolutionChangedKind, &placeOver<ResolutionChanged>);
}

void Dialog::openRoomManagerPopup()
{
    if (RoomManager* popup = createRoomManager())
        popup->show();
}

void Dialog::clickPopups(Window* window)
{
    // The plain getters are used so that a click never creates a popup just to close it.
    if (Slider* slider = getSlider())
        slider->onWindowClicked(window);
    if (ComboBox* comboBox = getComboBox())
        comboBox->onWindowClicked(window);
    // Deletes every marked dialog, not just these two popups, so this must not be called from code
    // of a dialog that may be marked.
    update();
}

void Dialog::openCameraControl(Window* owner)
{
    if (CameraControl* pad = createCameraControl())
        pad->open(owner);
}

void Dialog::openPopupQuickGuide(const String& url, Window* owner)
{
    if (PopupQuickGuide* guide = createPopupQuickGuide())
        guide->open(owner, url);
}

Dialog::RoomManager* Dialog::createRoomManager()
{
    TRACE_HERE();
    // The null placement agrees with the table, where this kind is not placed.
    return obtain<RoomManager>(roomManagerKind, nullptr);
}

Dialog::CameraControl* Dialog::createCameraControl()
{
    TRACE_HERE();
    return obtain<CameraControl>(cameraControlKind, &placeOver<CameraControl>);
}

Dialog::PopupInfo* Dialog::createPopupInfo()
{
    TRACE_HERE();
    return obtain<PopupInfo>(popupInfoKind, &placeOver<PopupInfo>);
}

Dialog::PopupInfo* Dialog::getPopupInfo() const
{
    // The cast is unchecked and relies on this slot being filled with a PopupInfo, as
    // createPopupInfo does. A closed popup that awaits deletion is still returned.
    return static_cast<PopupInfo*>(kinds[popupInfoKind]);
}

Dialog::PopupGuide* Dialog::createPopupGuide()
{
    TRACE_HERE();
    return obtain<PopupGuide>(popupGuideKind, &placeOver<PopupGuide>);
}

Dialog::PopupGuide* Dialog::getPopupGuide() const
{
    return static_cast<PopupGuide*>(kinds[popupGuideKind]);
}

Dialog::PopupQuickGuide* Dialog::createPopupQuickGuide()
{
    TRACE_HERE();
    return obtain<PopupQuickGuide>(popupQuickGuideKind, &placeOver<PopupQuickGuide>);
}

Dialog::ComboBox* Dialog::createComboBox()
{
    TRACE_HERE();
    return obtain<ComboBox>(comboBoxKind, nullptr);
}

Dialog::ComboBox* Dialog::getComboBox() const
{
    return static_cast<ComboBox*>(kinds[comboBoxKind]);
}

Dialog::Slider* Dialog::createSlider()
{
    TRACE_HERE();
    return obtain<Slider>(sliderKind, nullptr);
}

Dialog::Slider* Dialog::getSlider() const
{
    return static_cast<Slider*>(kinds[sliderKind]);
}

Dialog::PopupScoreboard* Dialog::createPopupScoreboard()
{
    TRACE_HERE();
    return obtain<PopupScoreboard>(popupScoreboardKind, &placeOver<PopupScoreboard>);
}

Dialog::PopupScoreboard* Dialog::getPopupScoreboard() const
{
    return static_cast<PopupScoreboard*>(kinds[popupScoreboardKind]);
}

Dialog::Game* Dialog::createGame()
{
    TRACE_HERE();
    return obtain<Game>(gameKind, &placeOver<Game>);
}

Dialog::Game* Dialog::getGame() const
{
    return static_cast<Game*>(kinds[gameKind]);
}

bool Dialog::isGameWindowOpen()
{
    // The registry pointer may be null, which counts as no game window.
    return dialog && dialog->getGame();
}

void Dialog::forgetWindow(Window* window)
{
    // Uses the plain getters, so a window that goes away creates no dialogs.
    if (RoomSettings* settings = getRoomSettings())
        settings->forgetWindow(window);
    if (NewRoom* newRoom = getNewRoom())
        newRoom->forgetWindow(window);
    // Inside Dialog this name means the nested dialog class, not the settings record. Its pointer
    // is cleared only if it refers to this window, so a dialog over another window keeps its
    // owner.
    if (GlobalSettings* settings = getGlobalSettings())
        if (settings->window == window)
            settings->window = nullptr;
}
