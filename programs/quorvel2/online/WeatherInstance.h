// A placed weather decoration: finds its city, keeps the city's current weather fresh through
// the weather jobs, shows city name and temperature as 3D texts on plates, drives the
// weather animation and opens the four weather windows from its context menu.
#pragma once

#include "core/Matrix.h"
#include "core/String.h"
#include "core/Vector.h"
#include "decorations/FuncInstInterface.h"
#include "decorations/FunctionManager.h"
#include "functions/Weather.h"
#include "online/LocalWeather.h"
#include "platform/DialogBitmap.h"
#include "platform/DialogTemplate.h"
#include "render/TextWidget.h"

#include <stdint.h>

#include <vector>

class Decoration;
class Window;

namespace SpriteManager {
class Sprite;
}

class DecoManager::Functions::Weather::Instance : public Template, public FuncInstInterface, public Weather::Preview
{
public:
    // Window modes (which window the one window slot shows).
    enum Mode { modeIdle = 0, modeToday = 1, modeForecast = 2, modeSearch = 3, modeSettings = 5 };
    // Refresh progress, kept apart from the window mode so that a window opened meanwhile
    // does not end the wait.
    enum Progress { progressIdle = 0, progressLocating = 4, progressWaiting = 6 };
    enum Command { commandToday = 30785, commandForecast = 30786, commandSearch = 30787, commandSettings = 30788,
                   commandRefresh = 30790 };
    static const uint32_t firstRefreshDelay = 1800000;
    static const uint32_t refreshInterval = 3600000;
    static const uint32_t retryDelay = 60000;
    // Size of the forecast graph.
    static const int graphWidth = 496;
    static const int graphHeight = 180;

    // One scale label of the forecast graph.
    struct Division
    {
        int32_t value;
        // Row counted from the bottom; after drawing, the label's top from the picture's top.
        int32_t row;
        HWND label;
    };

    class Animation;

    // The function manager's maker of the kind; null when it cannot be made.
    static FuncInstInterface* make(DecoManager::Functions::Definition& definition, const FunctionManager::MakeArgs& args);

    // With a decoration: the stored city and units, then locating (no city) or a refresh.
    // Without one (the editor's preview): the animation's fixed picture, no request.
    Instance(Weather& definition, D3D::Device::SwapChain* view, Decoration* decoration, BaseEntityData* data);
    ~Instance() override;

    // ---- FuncInstInterface.
    void onCommand(int command, Window* window) override;
    // "Today", "Forecast", a separator, "Refresh", "SearchCity", "Settings".
    void addMenuItems(EntityManager::SubEntity* hit, Window* window, DialogMenu& menu) override;
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    // Text (tag 9) the city name, value (13) the city id, option (16) and option2 (17) the units.
    void writeData(BaseEntityData& record) override;
    void update() override { step(); }
    void onIdle() override { step(); }
    void preRender(const matrix3d& world) override;

    // ---- The preview's side for the definition.
    void runUpdate() override { step(); }
    bool getPlate(int kind, vec3d corners[4]) const override;
    void setTextColour(int kind, const Color& colour) override;

    // Does nothing while the current job runs; else empties the temperature text, resets
    // the data, clears the animation and requests the current weather.
    void refresh();
    // One step: texts made, locating and waiting followed, the automatic refresh, placement.
    void step();

    // "%5.1f °C" of the value, or "%5.1f °F" of value x 1.8 + 32; empty for another unit.
    String formatTemperature(float celsius) const;
    // "%4.1f km/h" of the value, or "%4.1f mph" of value / 1.609344; empty for another unit.
    String formatSpeed(float speed) const;
    // The language key of the compass sector ("Nord" around 0).
    static const wchar_t* windDirectionKey(int32_t degrees);
    static String windDirectionName(int32_t degrees);
    // The bitmap resource of a forecast icon name (254 for one the table lacks).
    static int iconBitmap(const String& icon);
    // The scale lines of a graph from low to high (the first step of 5, 3, 1 giving more
    // than one line inside the picture); range 0 gives one line at mid height.
    static std::vector<Division> graphDivisions(float low, float high);
    // The graph of seven minima and maxima (degrees of the window's unit) into bitmap
    // (graphWidth x graphHeight, rows from the bottom); the divisions drawn.
    static std::vector<Division> drawGraph(Draw<Color>& bitmap, const float minima[7], const float maxima[7]);

    // The window procedure of whichever weather window is open.
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    int32_t getMode() const { return mode; }
    int32_t getProgress() const { return progress; }
    int32_t getCityId() const { return cityId; }
    const String& getCityName() const { return cityName; }
    int32_t getTemperatureUnit() const { return temperatureUnit; }
    int32_t getSpeedUnit() const { return speedUnit; }
    void setTemperatureUnit(int32_t unit) { temperatureUnit = unit; }
    void setSpeedUnit(int32_t unit) { speedUnit = unit; }
    uint32_t getRefreshTimer() const { return refreshTimer; }
    UserInterface::Text* getCityText() const { return cityText; }
    UserInterface::Text* getTemperatureText() const { return temperatureText; }
    const matrix3d& getCityMatrix() const { return cityMatrix; }
    const matrix3d& getTemperatureMatrix() const { return temperatureMatrix; }
    LocalWeather::Current& getCurrent() { return current; }
    LocalWeather::Forecast& getForecast() { return forecast; }
    LocalWeather::CitySearch& getSearch() { return search; }
    Animation& getAnimation() { return *animation; }
    Decoration* getDecoration() const { return decoration; }
    D3D::Device::SwapChain* getView() const { return view; }
    Weather& getDefinition() const { return definition; }
    bool isPreview() const { return decoration == nullptr; }

private:
    void openWindow(int windowMode, int resourceId, Window* window);
    void closeWindow();
    void makeTexts();
    void deleteTexts();
    void placeTexts();
    // The plate and text matrix of a text on axes (right, up, forward) at the origin.
    void placeText(UserInterface::Text& text, const vec3d& right, const vec3d& up, const vec3d& forward,
                   const vec3d& origin, float margin, matrix3d& matrix, vec3d plate[4]);
    void setText(UserInterface::Text* text, const String& value);
    void wakeRoomWindow();

    INT_PTR todayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR forecastProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR searchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR settingsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void fillToday(HWND window);
    void fillForecast(HWND window);
    void clearDivisions();
    void fillSearchResults(HWND window);
    void updateSearchButtons(HWND window);

    Weather& definition;
    D3D::Device::SwapChain* view;
    Decoration* decoration;
    Window* menuWindow;
    int32_t temperatureUnit;
    int32_t speedUnit;
    uint32_t refreshTimer;
    int32_t cityId;
    String cityName;
    int32_t mode;
    int32_t progress;
    LocalWeather::CitySearch search;
    LocalWeather::Current current;
    LocalWeather::Forecast forecast;
    DialogTools::Bitmap graph;
    std::vector<Division> divisions;
    UserInterface::Text* cityText;
    UserInterface::Text* temperatureText;
    matrix3d cityMatrix;
    matrix3d temperatureMatrix;
    vec3d cityPlate[4];
    vec3d temperaturePlate[4];
    Animation* animation;
    HFONT titleFont;
    HFONT listFont;
};

// The sun or moon, cloud, rain and snow sprites at the animation element.
class DecoManager::Functions::Weather::Instance::Animation
{
public:
    enum SpriteKind { sun = 0, moon = 1, cloud = 2, rain = 3, snow = 4 };
    enum { slotCount = 7 };
    struct State
    {
        int32_t sky = 0;
        int32_t clouds = 0;
        int32_t precipitation = 0;
        bool operator==(const State& o) const
        {
            return sky == o.sky && clouds == o.clouds && precipitation == o.precipitation;
        }
    };
    // One sprite to make: its kind, its slot (0 sun/moon, 1-3 clouds A-C, 4-6 rain or snow
    // A-C) and its colour.
    struct Planned
    {
        int32_t kind;
        int32_t slot;
        Color colour;
    };

    explicit Animation(Instance& owner);
    ~Animation();

    // Sky, clouds and precipitation of the data (preview: sun, three clouds, three rain).
    static State compute(const LocalWeather::Current::Data& data, bool day, bool hasData, bool preview);
    // The sprites of a state in the order they are made.
    static std::vector<Planned> plan(const State& state);

    // Recomputes the state; a changed state replaces every sprite.
    void rebuild();
    // Places the sprites for the decoration's world matrix and the view's camera.
    void layout(const matrix3d& world);
    // Deletes every sprite.
    void clear();

    const State& getState() const { return state; }
    SpriteManager::Sprite* getSprite(int slot) const { return slot >= 0 && slot < slotCount ? sprites[slot] : nullptr; }
    // The slots in the order their sprites were made.
    const std::vector<int32_t>& getOrder() const { return order; }

private:
    Instance& owner;
    State state;
    SpriteManager::Sprite* sprites[slotCount];
    std::vector<int32_t> order;
};
