// A placed clock: its hands or digital texts follow the local time, its menu switches the hour
// format and opens the alarm dialog, and its alarm rings with a looping sound and a blinking
// light for the whole alarm minute.
#pragma once

#include "core/Matrix.h"
#include "decorations/FuncInstInterface.h"
#include "functions/Clock.h"
#include "platform/DialogHyperLink.h"
#include "platform/DialogTemplate.h"
#include "render/SwapChain.h"
#include "render/TextWidget.h"

#include <windows.h>

#include <stdint.h>

class BaseEntityData;
class Decoration;

namespace SpriteManager {
class Sprite;
}

class DecoManager::Functions::Clock::Instance : public Template, public FuncInstInterface
{
public:
    static constexpr int commandAlarm = 30031;
    static constexpr int commandFormat12 = 30032;
    static constexpr int commandFormat24 = 30033;
    // Flag of the decoration's record: the alarm is on.
    static constexpr int32_t flagAlarmOn = 0x4;

    // The alarm of one placed clock: its time, whether it is on, and while it rings its
    // light and sound.
    struct AlarmState
    {
        explicit AlarmState(Instance* holder);
        // Light and sound go.
        ~AlarmState();
        AlarmState(const AlarmState&) = delete;
        AlarmState& operator=(const AlarmState&) = delete;

        // Every clock update: the alarm minute starts light and looping sound and its end
        // stops both; while it rings the light blinks (hidden in the second half of every
        // second of the millisecond timer). True when the light turned on or off.
        bool check(const SYSTEMTIME& now);
        // The alarm goes on or off; off stops sound and light at once.
        void setOn(bool value);
        // A blended sprite of "ClockAlarmDot" in the clock's render view; nothing when there
        // is one.
        void showLight();
        void hideLight();
        // The light at the pivot P moved by the definition's offset along P's rows, its x and
        // y rows scaled by 0.1 x the light scale.
        void placeLight(const matrix3d& pivot);
        // The sound stops and goes; the light goes too.
        void stopRinging();

        int32_t on;
        uint8_t hour;
        uint8_t minute;
        Instance* owner;
        int32_t ringing;
        SpriteManager::Sprite* light;
        Audio::Sound2D* sound;
    };

    // The local time and the millisecond timer; tests replace them.
    static void (*localTime)(SYSTEMTIME& now);
    static DWORD (*milliseconds)();

    // Null when it cannot be allocated.
    static Instance* create(Clock& definition, D3D::Device::SwapChain* view, Decoration* decoration,
                            BaseEntityData* data);
    // The clock of a decoration, or null (also for a null decoration).
    static Instance* of(Decoration* decoration);
    // The display built for the decoration (null: the editor's preview); the stored hour
    // format and alarm when data is given.
    Instance(Clock& definition, D3D::Device::SwapChain* view, Decoration* decoration, BaseEntityData* data);
    // Closes the alarm dialog; texts, light and sound go.
    ~Instance() override;

    // ---- FuncInstInterface.
    // The alarm dialog and the two hour formats; the window's menu record is cleared after them.
    void onCommand(int command, Window* window) override;
    // "ClockAlarm"; a digital clock also the "ClockFormat" sub-menu with the current format
    // checked.
    void addMenuItems(EntityManager::SubEntity* hit, Window* window, DialogMenu& menu) override;
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    // The hour format, the alarm's on flag, hour and minute.
    void writeData(BaseEntityData& record) override;
    // Both step the clock, so an idle window's clock keeps running.
    void update() override { step(); }
    void onIdle() override { step(); }
    // The digital texts and the alarm light follow the decoration; the preview draws its text.
    void preRender(const matrix3d& world) override;

    // The alarm check, then the hands or the digital texts for the local time; a frame is asked
    // for only when the shown second (analog) or minute (digital) changes or the alarm light
    // blinks.
    void step();
    // The hands looked up among the decoration's sub-entities (analog) or the two texts made
    // (digital).
    void buildDisplay(Decoration* decoration);
    int getType() const { return definition.type; }
    // The hour shown and whether it is afternoon, for an hour 0 to 23 in the current format.
    static int displayHour(int hour, int format, bool& afternoon);

    // The alarm dialog (resource 383) beside the decoration in the window, or brought to the
    // front when it is open.
    void openAlarmDialog(Window* window);
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The alarm edits: digits only, limited when they lose the focus.
    static LRESULT CALLBACK alarmEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
    // The value an alarm edit keeps: hours at most 23, minutes at most 59, never below 0.
    static int limitAlarmValue(int value, bool hour);

    Decoration* getDecoration() const { return decoration; }
    EntityManager::SubEntity* getHandEntity(int hand) const { return handEntities[hand]; }
    UserInterface::Text* getTimeText() const { return timeText; }
    UserInterface::Text* getPeriodText() const { return periodText; }
    D3D::Device::SwapChain* getView() const { return renderView; }
    Clock& getDefinition() const { return definition; }

    AlarmState alarm;
    int32_t hourFormat;

private:
    bool isPreview() const;
    Window* roomWindow() const;
    void stepAnalog(const SYSTEMTIME& now, bool frames);
    void stepDigital(const SYSTEMTIME& now, bool frames);
    void setTexts();
    void saveRoom();
    void closeAlarmDialog();

    Clock& definition;
    D3D::Device::SwapChain* renderView;
    Decoration* decoration;
    Window* menuWindow;
    UserInterface::UIFont::Face* digitFont;
    UserInterface::Text* timeText;
    UserInterface::Text* periodText;
    EntityManager::SubEntity* handEntities[handCount];
    uint16_t lastShown;
    DialogTools::HyperLink helpLink;
};
