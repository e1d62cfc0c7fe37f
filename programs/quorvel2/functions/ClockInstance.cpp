// A placed clock: its display built from the package's hands or the digital face, the step that
// turns the hands or writes the time, its placement before drawing, its menu and commands.
#include "functions/ClockInstance.h"

#include "base/LanguageManager.h"
#include "decorations/BaseEntityData.h"
#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationRoom.h"
#include "decorations/DecorationWindow.h"
#include "decorations/FunctionManager.h"
#include "functions/FunctionHost.h"

#include "platform/DialogMenu.h"
#include "render/Device.h"
#include "render/UIFont.h"
#include "render/UserInterface.h"
#include "scene/SubEntity.h"

#include <mmsystem.h>

#include <new>
#include <stdio.h>
#include <wchar.h>

namespace {

// Runs one clock face, either on a decoration or on none for the preview. The constructor builds
// the display, as pointers to hand meshes or as two text widgets, and then takes over the stored
// settings. step() reads the time, checks the alarm and updates the display, and preRender()
// places texts and alarm light from the decoration's world matrix. lastShown links the steps: it
// holds the second or minute shown last, so that frames are requested only on a change.
typedef DecoManager::Functions::Clock::Instance ClockInstance;

void systemLocalTime(SYSTEMTIME& now)
{
    GetLocalTime(&now);
}

DWORD systemMilliseconds()
{
    return timeGetTime();
}

// One text pixel in clock units; the texts' rows run downwards.
const float textPixel = 0.03f;
const float periodScale = 0.252f;

void scaleRow(matrix3d& m, int row, float factor)
{
    // Rows count from 1 and hold four floats each, so row 2 starts at m21. The fourth float is
    // left alone.
    float* r = &m.m11 + 4 * (row - 1);
    r[0] *= factor;
    r[1] *= factor;
    r[2] *= factor;
}

void moveOrigin(matrix3d& m, const vec3d& along, float distance)
{
    // along is not normalised, so distance counts in lengths of that vector and the offset grows
    // with a scaled matrix.
    m.m41 += along.x * distance;
    m.m42 += along.y * distance;
    m.m43 += along.z * distance;
}

// Writes text only when it differs, so an unchanged text is not laid out again.
void putText(UserInterface::Text* text, const wchar_t* value)
{
    if (wcscmp(text->getText(), value) != 0)
        text->setText(value);
}

} // namespace

void (*ClockInstance::localTime)(SYSTEMTIME& now) = systemLocalTime;
DWORD (*ClockInstance::milliseconds)() = systemMilliseconds;

ClockInstance* ClockInstance::create(Clock& definition, D3D::Device::SwapChain* view, Decoration* decoration,
                                     BaseEntityData* data)
{
    return new (std::nothrow) Instance(definition, view, decoration, data);
}

ClockInstance* ClockInstance::of(Decoration* decoration)
{
    // The static_cast below has no runtime check; it relies on the Clock kind bit finding only
    // clock instances.
    FuncInstInterface* found =
        decoration ? decoration->getFunctions().findInstance(FunctionManager::kindBit(Kind::Clock)) : nullptr;
    return static_cast<ClockInstance*>(found);
}

ClockInstance::Instance(Clock& owner, D3D::Device::SwapChain* view, Decoration* body, BaseEntityData* data)
    : alarm(this), hourFormat(0), definition(owner), renderView(view), decoration(body), menuWindow(nullptr),
      digitFont(nullptr), timeText(nullptr), periodText(nullptr), handEntities{nullptr, nullptr, nullptr},
      lastShown(0xFFFF)
{
    // Comes before the early return, so a clock without stored data still gets its display.
    buildDisplay(decoration);
    if (!data)
        return;
    // Only the value 1 selects 24 hours; any other stored value falls back to the 12-hour format.
    hourFormat = data->value == 1 ? 1 : 0;
    alarm.on = (data->flags & flagAlarmOn) ? 1 : 0;
    alarm.minute = data->option;
    alarm.hour = data->option2;
}

ClockInstance::~Instance()
{
    closeAlarmDialog();
    alarm.stopRinging();
    alarm.hideLight();
    // The texts were made with the digitFont face, so they go before it is released.
    delete timeText;
    delete periodText;
    if (digitFont)
        UserInterface::UIFont::getShared().release(digitFont);
}

bool ClockInstance::isPreview() const
{
    return !decoration || !decoration->getRoom();
}

Window* ClockInstance::roomWindow() const
{
    DecorationRoom* room = decoration ? DecorationRoom::get(decoration->getRoom()) : nullptr;
    return room ? room->getWindow() : nullptr;
}

void ClockInstance::buildDisplay(Decoration* body)
{
    // The hands come from the decoration's own list, so only the pointers are dropped, while texts
    // and font are freed. The display can thus be built again without leaking the earlier one.
    for (EntityManager::SubEntity*& hand : handEntities)
        hand = nullptr;
    delete timeText;
    delete periodText;
    timeText = periodText = nullptr;
    if (digitFont)
        UserInterface::UIFont::getShared().release(digitFont);
    digitFont = nullptr;
    // No second or minute reaches 0xFFFF, so the next step sees a change.
    lastShown = 0xFFFF;
    if (definition.type != digital) {
        if (!body)
            return;
        // A later sub-entity of the same mesh wins.
        for (SCList<EntityManager::SubEntity>::Node* node = body->subEntities.getHead(); node; node = node->next) {
            const EntityManager::StoredMesh* stored = node->element->getStoredMesh();
            // A sub-entity without a stored mesh skips this loop. A hand without a match stays
            // null and stepAnalog() passes over it.
            for (int i = 0; stored && i < handCount; ++i)
                if (definition.hands[i] && stringsEqual(definition.hands[i]->getName(), stored->name))
                    handEntities[i] = node->element;
        }
        return;
    }
    if (!renderView)
        return;
    digitFont = UserInterface::UIFont::getShared().create(String(L"Quorvel Digits"), 30, 400,
                                                          UserInterface::UIFont::Face::flagFixed, 18.0f,
                                                          vec2d(0.0f, 0.0f), 0.3f, Color());
    UserInterface::Text** texts[2] = {&timeText, &periodText};
    for (UserInterface::Text** text : texts) {
        *text = new (std::nothrow) UserInterface::Text(renderView, digitFont, 0, 0, 0, 0.5f, 0.1f);
        // Each allocation can fail on its own, so stepDigital() writes only when both texts exist.
        if (!*text)
            continue;
        (*text)->visible = 1;
        (*text)->inScene = 1;
        (*text)->filter = 2;
        (*text)->depthTest = 1;
        (*text)->colour = Color::ColorARGB(255, 10, 10, 10);
    }
}

int ClockInstance::displayHour(int hour, int format, bool& afternoon)
{
    // Set in both formats. In the 12-hour format 0 gives 12 with false, 12 gives 12 with true, and
    // 15 gives 3 with true.
    afternoon = hour >= 12;
    if (format == 1)
        return hour;
    if (hour == 0)
        return 12;
    return hour > 12 ? hour - 12 : hour;
}

void ClockInstance::step()
{
    SYSTEMTIME now;
    localTime(now);
    // Runs whether or not there is a window, so the alarm does not depend on drawing.
    const bool blinked = alarm.check(now);
    Window* window = isPreview() ? nullptr : roomWindow();
    const bool frames = window && DecorationWindow::get(window) && DecorationWindow::get(window)->getSwapChain();
    // A resting window draws only on request: each turn of the light needs its frame.
    if (blinked && frames)
        FunctionHost::instance->requestFrame(window);
    if (definition.type == digital)
        stepDigital(now, frames);
    else
        stepAnalog(now, frames);
}

void ClockInstance::stepAnalog(const SYSTEMTIME& now, bool frames)
{
    float angles[handCount];
    Clock::handAngles(now.wHour, now.wMinute, now.wSecond, angles);
    // Only the first step within a second asks for a frame; the hands below are set on every step.
    if (now.wSecond != lastShown) {
        lastShown = now.wSecond;
        if (frames)
            FunctionHost::instance->requestFrame(roomWindow());
    }
    for (int i = 0; i < handCount; ++i) {
        if (!handEntities[i])
            continue;
        // The matrix is replaced, not multiplied on, so rounding errors do not build up from step
        // to step.
        handEntities[i]->localMatrix = definition.handTransform(angles[i]);
        handEntities[i]->updateOwnMatrix();
    }
}

void ClockInstance::stepDigital(const SYSTEMTIME& now, bool frames)
{
    const bool preview = isPreview();
    if (timeText && periodText) {
        // The decoration's hidden and visibility states are copied to the text on each step.
        // Without a decoration the text stays visible as buildDisplay() left it.
        if (decoration && renderView)
            timeText->visible =
                !decoration->hidden && decoration->visibility != EntityManager::visibleOutside ? 1 : 0;
        // Hidden first, so the 24-hour format needs no branch of its own.
        periodText->visible = 0;
        int hour = now.wHour;
        if (hourFormat == 0) {
            periodText->visible = timeText->visible;
            bool afternoon = false;
            hour = displayHour(hour, 0, afternoon);
            putText(periodText, afternoon ? L"PM" : L"AM");
            periodText->colour = definition.digitsColour;
            if (preview)
                periodText->calc();
        }
        wchar_t shown[16];
        // Both numbers get two digits: five past midnight reads 12:05 in the 12-hour format and
        // 00:05 in the 24-hour one.
        swprintf(shown, 16, L"%02i:%02i", hour, int(now.wMinute));
        putText(timeText, shown);
        timeText->colour = definition.digitsColour;
        if (preview)
            timeText->calc();
    }
    // Here lastShown holds a minute, not a second as in stepAnalog().
    if (now.wMinute != lastShown) {
        lastShown = now.wMinute;
        if (frames)
            FunctionHost::instance->requestFrame(roomWindow());
    }
}

void ClockInstance::preRender(const matrix3d& world)
{
    matrix3d pivot;
    // With row vectors the left factor acts first: the definition's matrix places the pivot on the
    // clock, then world carries it into the room.
    pivot.multiply(definition.handMatrix, world);
    if (definition.type == digital && timeText) {
        matrix3d& t = timeText->world;
        t = pivot;
        // Negating two of the three rows turns the text over without mirroring it.
        scaleRow(t, 1, textPixel);
        scaleRow(t, 2, -textPixel);
        scaleRow(t, 3, -textPixel);
        // The offsets use pivot's rows because t's are already scaled. They come to 33 x 0.03 =
        // 0.99 along row 2 and -44 x 0.03 = -1.32 along row 1.
        moveOrigin(t, pivot.getRow(2), 33.0f * textPixel);
        moveOrigin(t, pivot.getRow(1), -44.0f * textPixel);
        if (hourFormat == 0 && periodText) {
            matrix3d& p = periodText->world;
            // Copied only after the time text is scaled and moved, so the period starts from its
            // origin and then shifts by 0.4 x 0.252 = 0.1008.
            p = t;
            for (int row = 1; row <= 3; ++row)
                scaleRow(p, row, periodScale);
            moveOrigin(p, pivot.getRow(2), 0.4f * periodScale);
        }
    }
    alarm.placeLight(pivot);
    IDirect3DDevice9* device = D3D::Device::device;
    if (isPreview() && timeText && device && renderView && renderView->userInterface) {
        matrix3d identity;
        // The text's own matrix already holds its full placement, so no earlier world transform
        // may remain on the device.
        device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
        renderView->userInterface->beginRender();
        timeText->draw();
        renderView->userInterface->endRender();
    }
}

void ClockInstance::addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu& menu)
{
    menu.addItem(LanguageManager::getText(L"ClockAlarm"), commandAlarm, MF_ENABLED);
    if (definition.type != digital)
        return;
    // The parent menu owns the sub-menu and destroys it with itself.
    HMENU formats = CreatePopupMenu();
    // When the sub-menu cannot be made, the alarm item added above still stays.
    if (!formats)
        return;
    AppendMenuW(formats, MF_STRING, commandFormat12, LanguageManager::getText(L"ClockFormat12H").getText());
    AppendMenuW(formats, MF_STRING, commandFormat24, LanguageManager::getText(L"ClockFormat24H").getText());
    DialogMenu::checkInMenu(hourFormat == 0, formats, commandFormat12);
    DialogMenu::checkInMenu(hourFormat == 1, formats, commandFormat24);
    menu.addSubMenu(LanguageManager::getText(L"ClockFormat"), formats);
}

void ClockInstance::onCommand(int command, Window* window)
{
    if (command == commandAlarm)
        openAlarmDialog(window);
    else if (command == commandFormat12 || command == commandFormat24) {
        hourFormat = command == commandFormat24 ? 1 : 0;
        saveRoom();
    } else
        return;
    // Reached only for the clock's own three commands; other ids have returned and leave the menu
    // record as it was.
    if (window)
        FunctionHost::instance->clearMenuContext(window);
}

void ClockInstance::saveRoom()
{
    if (DecorationRoom* room = decoration ? DecorationRoom::get(decoration->getRoom()) : nullptr)
        room->saveRoomSettings();
}

void ClockInstance::writeData(BaseEntityData& record)
{
    // Mirrors what the constructor reads, with the minute in option and the hour in option2, so
    // both places must change together. The flag is ORed in, which keeps the record's other bits.
    record.value = hourFormat;
    if (alarm.on)
        record.flags |= flagAlarmOn;
    record.option = alarm.minute;
    record.option2 = alarm.hour;
}
