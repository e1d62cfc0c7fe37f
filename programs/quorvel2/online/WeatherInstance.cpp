// The weather decoration's instance: its city and units, the refresh timing on the weather
// jobs, the two 3D texts with their plates, the menu and its commands.
#include "online/WeatherInstance.h"

#include "base/LanguageManager.h"
#include "decorations/BaseEntityData.h"
#include "decorations/Decoration.h"
#include "functions/FunctionHost.h"
#include "resources/WeatherResources.h"
#include "rooms/Room.h"

#include "platform/DialogMenu.h"
#include "render/Device.h"
#include "render/SwapChain.h"
#include "render/UserInterface.h"

#include <new>

// Runs one weather decoration, from finding its city to drawing its texts and opening its dialogs.
// The constructor restores the stored city and units and starts either a city search or a weather
// request. Each step then follows the running job, copies finished data into the texts, starts
// timed refreshes and places texts and plates, and preRender draws from the matrices and plates
// that the last step left. The job state in progress and the dialog state in mode are separate, so
// both can change independently. Without a decoration the instance is a preview that shows sample
// texts.
typedef DecoManager::Functions::Weather::Instance Instance;

namespace {

// Text units to model units.
const float textScale = 0.002f;

vec3d scaled(const vec3d& v, float s)
{
    return vec3d(v.x * s, v.y * s, v.z * s);
}

vec3d sum(const vec3d& a, const vec3d& b)
{
    return vec3d(a.x + b.x, a.y + b.y, a.z + b.z);
}

// Builds a matrix for row vectors: the three axes fill the first three rows and the origin the
// fourth. The identity set first leaves the fourth column at 0, 0, 0, 1, which the assignments
// don't touch.
void setRows(matrix3d& m, const vec3d& r1, const vec3d& r2, const vec3d& r3, const vec3d& origin)
{
    m.setIdentity();
    m.m11 = r1.x, m.m12 = r1.y, m.m13 = r1.z;
    m.m21 = r2.x, m.m22 = r2.y, m.m23 = r2.z;
    m.m31 = r3.x, m.m32 = r3.y, m.m33 = r3.z;
    m.m41 = origin.x, m.m42 = origin.y, m.m43 = origin.z;
}

} // namespace

// The cast is unchecked, so this maker must only be given a definition that really is a Weather. A
// failed allocation comes back as null instead of an exception.
FuncInstInterface* Instance::make(DecoManager::Functions::Definition& definition, const FunctionManager::MakeArgs& args)
{
    return new (std::nothrow)
        Instance(static_cast<class DecoManager::Functions::Weather&>(definition), args.view, args.decoration, args.data);
}

Instance::Instance(Weather& owner, D3D::Device::SwapChain* renderView, Decoration* body, BaseEntityData* data)
    : definition(owner), view(renderView), decoration(body), menuWindow(nullptr), temperatureUnit(0), speedUnit(0),
      refreshTimer(Weather::clock() + firstRefreshDelay), cityId(0), mode(modeIdle), progress(progressIdle),
      cityText(nullptr), temperatureText(nullptr), animation(nullptr), titleFont(nullptr), listFont(nullptr)
{
    cityMatrix.setIdentity();
    temperatureMatrix.setIdentity();
    animation = new (std::nothrow) Animation(*this);
    // A preview ends here with progress still idle, so step never enters its locating or waiting
    // branches on account of the constructor.
    if (!decoration) {
        if (animation)
            animation->rebuild();
        return;
    }
    if (data) {
        cityName = data->text;
        cityId = data->value;
        // A stored unit other than 0 or 1 reads as 0.
        temperatureUnit = data->option == 1 ? 1 : 0;
        speedUnit = data->option2 == 1 ? 1 : 0;
    }
    // Locating needs both parts to be missing. A stored name with id 0 still goes to refresh, as
    // does an id without a name; a null data record leaves both empty and so starts the search.
    if (cityId == 0 && cityName.getLength() == 0) {
        progress = progressLocating;
        search.locate();
    } else {
        refresh();
    }
}

// The dialog goes first, while the members its procedures work on still exist and dialogProc still
// dispatches to this class. The definition's preview pointer is cleared only if it points here, so
// another instance registered since then stays registered.
Instance::~Instance()
{
    closeWindow();
    deleteTexts();
    if (definition.getPreview() == this)
        definition.setPreview(nullptr);
    delete animation;
    clearDivisions();
    graph.release();
}

// Starts a request and leaves its result to step, which picks it up once progress is waiting and
// the job is done. It can run before the texts exist, as it does from the constructor, hence the
// null checks.
void Instance::refresh()
{
    if (!current.isDone())
        return;
    if (temperatureText) {
        temperatureText->setText(L"");
        temperatureText->calc();
    }
    // The old data must be gone before the animation is rebuilt, or its state would be computed
    // from the previous weather.
    current.reset();
    if (animation)
        animation->rebuild();
    progress = progressWaiting;
    current.request(cityId);
}

// Follows decoration, room and window, any of which may be null, and wakes the window so that
// newly arrived weather gets shown without waiting for another event.
void Instance::wakeRoomWindow()
{
    Room* room = decoration ? decoration->getRoom() : nullptr;
    Window* window = room ? room->getWindow() : nullptr;
    if (window && FunctionHost::instance)
        FunctionHost::instance->wake(window);
}

void Instance::setText(UserInterface::Text* text, const String& value)
{
    if (!text)
        return;
    // Taken as it stands: a name from the service is never a format.
    text->setText(value.getText());
    text->calc();
}

// Makes only the text that is missing, so a failed allocation is tried again in the next step.
// Both elements are dereferenced unchecked; step has tested them before calling.
void Instance::makeTexts()
{
    Text* cityElement = definition.getCityElement();
    Text* temperatureElement = definition.getTemperatureElement();
    const bool preview = definition.getPreview() == this;
    if (!cityText) {
        cityText = new (std::nothrow) UserInterface::Text(view, cityElement->getFont(), 0, 200, 2, 0.5f, 0.1f);
        if (cityText) {
            cityText->visible = 1;
            cityText->inScene = 1;
            cityText->colour = cityElement->textColour;
            setText(cityText, preview ? String(L"City name") : cityName);
        }
    }
    if (!temperatureText) {
        temperatureText =
            new (std::nothrow) UserInterface::Text(view, temperatureElement->getFont(), 0, 300, 2, 0.5f, 0.1f);
        if (temperatureText) {
            // Not visible to the layer's own pass, because preRender draws this text itself after
            // the plates.
            temperatureText->visible = 0;
            temperatureText->inScene = 1;
            temperatureText->colour = temperatureElement->textColour;
            // The literal is split after the degree sign because C is a hex digit: written
            // together, the escape would read as \x00B0C, a single different character.
            setText(temperatureText, preview ? String(L"10.0 \x00B0"
                                                      L"C")
                                             : String());
        }
    }
}

void Instance::deleteTexts()
{
    delete cityText;
    cityText = nullptr;
    delete temperatureText;
    temperatureText = nullptr;
}

// Order matters here: the texts are made before a finished job writes into them, and placed last
// because a new string changes the width that placeText centres on.
void Instance::step()
{
    if (!definition.getCityElement() || !definition.getTemperatureElement()) {
        deleteTexts();
        return;
    }
    makeTexts();
    if (progress == progressLocating) {
        search.poll();
        // A search that is done but still reports a found position is not finished for this
        // purpose; it is polled again in later steps until it has results or ends without them.
        if (search.isDone() && !search.isPositionFound()) {
            SCList<LocalWeather::CitySearch::City>::Node* first = search.getResults().getHead();
            if (first) {
                cityId = first->element->id;
                cityName = first->element->name;
                // Locating ends before refresh is called, since refresh returns early while a job
                // runs and would then leave progress at locating. Otherwise it moves progress on
                // to waiting.
                progress = progressIdle;
                refresh();
            } else {
                progress = progressIdle;
            }
        }
    } else if (progress == progressWaiting && current.isDone()) {
        if (current.hasData()) {
            if (temperatureText) {
                // The city text may have been made while the city was still being located, with an
                // empty name, so it is set again together with the temperature.
                setText(cityText, cityName);
                setText(temperatureText, formatTemperature(current.getData().temperature));
                if (animation)
                    animation->rebuild();
                wakeRoomWindow();
            }
        } else {
            // Replaces the longer interval after a failed request. The timer now lies 60000 ahead,
            // so the check further down in this same step does not fire at once.
            refreshTimer = Weather::clock() + retryDelay;
        }
        progress = progressIdle;
    }
    // The signed difference keeps the comparison right when the 32-bit clock wraps: with the timer
    // at 0xFFFFFFF0 and the clock at 0x10 the difference is 32, so the refresh is due. Requiring
    // idle progress keeps the timer from interrupting a city search or a result not yet taken
    // over.
    if (decoration && int32_t(Weather::clock() - refreshTimer) > 0 && current.isDone() && !current.isFresh() &&
        progress == progressIdle) {
        refresh();
        refreshTimer = Weather::clock() + refreshInterval;
    }
    placeTexts();
}

// Centres the text on the origin along right and stands it on the origin along up. A text 200 wide
// and 50 high gives w = 0.2 and h = 0.1; with margin 0.04 the plate reaches 0.24 to each side. The
// lengths of the axes passed in scale all of this, margin included.
void Instance::placeText(UserInterface::Text& text, const vec3d& right, const vec3d& up, const vec3d& forward,
                         const vec3d& origin, float margin, matrix3d& matrix, vec3d plate[4])
{
    const float w = text.getWidth() * 0.5f * textScale;
    const float h = text.getHeight() * textScale;
    const float m = w + margin;
    // The text's own origin becomes its top left corner, at -w along right and +h along up. The up
    // axis is negated because text rows run downwards.
    setRows(matrix, scaled(right, textScale), scaled(up, -textScale), scaled(forward, -textScale),
            sum(sum(origin, scaled(right, -w)), scaled(up, h)));
    // The plate is shifted slightly along forward so that it does not lie in the text's plane and
    // compete with it for depth. The corner order, right then left, bottom then top, is what the
    // element's plateIndices refer to.
    const vec3d base = sum(origin, scaled(forward, 0.005f));
    plate[0] = sum(base, scaled(right, m));
    plate[1] = sum(base, scaled(right, -m));
    plate[2] = sum(sum(base, scaled(right, m)), scaled(up, h));
    plate[3] = sum(sum(base, scaled(right, -m)), scaled(up, h));
}

// Runs in every step, since the temperature text has to follow the camera. The city text keeps the
// fixed placement of its element.
void Instance::placeTexts()
{
    Text* cityElement = definition.getCityElement();
    Text* temperatureElement = definition.getTemperatureElement();
    if (cityText) {
        const matrix3d& p = cityElement->placement;
        placeText(*cityText, p.getRow(1), p.getRow(2), p.getRow(3), cityElement->position, 0.04f, cityMatrix,
                  cityPlate);
    }
    if (!temperatureText)
        return;
    if (decoration && view) {
        // Turned towards the camera: its axes brought into the decoration's model space.
        matrix3d toModel = decoration->worldMatrix;
        toModel.invert();
        const Camera& camera = view->camera;
        vec3d axes[3];
        vec3d::rotated(axes[0], camera.right, toModel);
        vec3d::rotated(axes[1], camera.up, toModel);
        vec3d::rotated(axes[2], camera.forward, toModel);
        const float s = decoration->getScale() * 1.2f;
        const float factors[3] = {temperatureElement->scale.x, temperatureElement->scale.y, temperatureElement->scale.z};
        // Normalizing removes whatever scale the inverted world matrix brought in, so only the
        // element's factor and the decoration's scale count. With a decoration scale of 2 and a
        // factor of 1 an axis ends up 2.4 long.
        for (int k = 0; k < 3; ++k)
            axes[k] = scaled(axes[k].normalized(), factors[k] * s);
        placeText(*temperatureText, axes[0], axes[1], axes[2], temperatureElement->position, 0.0f, temperatureMatrix,
                  temperaturePlate);
    } else {
        const matrix3d& p = temperatureElement->placement;
        placeText(*temperatureText, p.getRow(1), p.getRow(2), p.getRow(3), temperatureElement->position, 0.0f,
                  temperatureMatrix, temperaturePlate);
    }
}

// Both texts must exist even when one plate is asked for. Texts are made and placed within the
// same step, so their presence also means that the corners have been filled; on false the caller's
// array is untouched.
bool Instance::getPlate(int kind, vec3d corners[4]) const
{
    if (!cityText || !temperatureText || (kind != cityKind && kind != temperatureKind))
        return false;
    const vec3d* plate = kind == cityKind ? cityPlate : temperaturePlate;
    for (int k = 0; k < 4; ++k)
        corners[k] = plate[k];
    return true;
}

void Instance::setTextColour(int kind, const Color& colour)
{
    UserInterface::Text* text = kind == cityKind ? cityText : kind == temperatureKind ? temperatureText : nullptr;
    if (text)
        text->colour = colour;
}

// May be called before the first step or after an element has gone, so texts and elements are
// checked again here. Each text's world matrix is its model space matrix followed by the
// decoration's.
void Instance::preRender(const matrix3d& world)
{
    Text* cityElement = definition.getCityElement();
    Text* temperatureElement = definition.getTemperatureElement();
    if (!cityText || !temperatureText || !cityElement || !temperatureElement)
        return;
    cityText->world.multiply(cityMatrix, world);
    temperatureText->world.multiply(temperatureMatrix, world);
    if (IDirect3DDevice9* device = D3D::Device::device) {
        device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));
        // The plate vertices carry a position and nothing else, so the colour has to come from the
        // texture factor, set per plate below.
        device->SetTexture(0, nullptr);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        device->SetFVF(D3DFVF_XYZ);
        // The plates show from both sides.
        DWORD cull = D3DCULL_CCW;
        // If the device cannot report the state, as with a pure device, the preset
        // counter-clockwise value is what gets put back afterwards.
        device->GetRenderState(D3DRS_CULLMODE, &cull);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        const Text* elements[2] = {cityElement, temperatureElement};
        const vec3d* plates[2] = {cityPlate, temperaturePlate};
        for (int k = 0; k < 2; ++k) {
            const Color& c = elements[k]->plateColour;
            device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(c.a, c.r, c.g, c.b));
            device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, elements[k]->plateIndices, D3DFMT_INDEX16,
                                           plates[k], sizeof(vec3d));
        }
        // These stage states are set to fixed values for the drawing that follows, not to what
        // they were before; only the cull mode is read and restored.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetRenderState(D3DRS_CULLMODE, cull);
    }
    if (animation)
        animation->layout(world);
    UserInterface* layer = view ? view->userInterface : nullptr;
    if (layer && D3D::Device::device) {
        layer->beginRender();
        temperatureText->draw();
        layer->endRender();
    }
}

// Must stay the mirror of the constructor, which reads the same four fields back. The units fit a
// byte because the stored values are 0 and 1.
void Instance::writeData(BaseEntityData& record)
{
    record.text = cityName;
    record.value = cityId;
    record.option = uint8_t(temperatureUnit);
    record.option2 = uint8_t(speedUnit);
}

void Instance::addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu& menu)
{
    menu.addItem(LanguageManager::getText(L"Today"), commandToday, MF_ENABLED);
    menu.addItem(LanguageManager::getText(L"Forecast"), commandForecast, MF_ENABLED);
    menu.addSeparator();
    menu.addItem(LanguageManager::getText(L"Refresh"), commandRefresh, MF_ENABLED);
    menu.addItem(LanguageManager::getText(L"SearchCity"), commandSearch, MF_ENABLED);
    menu.addItem(LanguageManager::getText(L"Settings"), commandSettings, MF_ENABLED);
}

void Instance::onCommand(int command, Window* window)
{
    switch (command) {
    case commandToday: openWindow(modeToday, IDD_WEATHER_TODAY, window); break;
    case commandForecast: openWindow(modeForecast, IDD_WEATHER_FORECAST, window); break;
    case commandSearch: openWindow(modeSearch, IDD_WEATHER_SEARCH, window); break;
    case commandSettings: openWindow(modeSettings, IDD_WEATHER_SETTINGS, window); break;
    case commandRefresh: refresh(); break;
    // An unknown command leaves the menu context alone and wakes nothing.
    default: return;
    }
    if (window && FunctionHost::instance) {
        FunctionHost::instance->clearMenuContext(window);
        FunctionHost::instance->wake(window);
    }
}

void Instance::openWindow(int windowMode, int resourceId, Window* window)
{
    // This holds for any of the four dialogs: asking for the forecast while the settings are open
    // raises the settings and leaves mode as it is.
    if (hwnd && IsWindow(hwnd)) {
        // One window at a time: the open one comes to the front.
        SetForegroundWindow(hwnd);
        return;
    }
    menuWindow = window;
    // Has to be set before the dialog is opened, because dialogProc chooses the procedure by mode
    // and would ignore messages arriving during creation.
    mode = windowMode;
    HWND parent = window && FunctionHost::instance ? FunctionHost::instance->getHandle(window) : nullptr;
    open(resourceId, parent, true);
    if (!hwnd) {
        mode = modeIdle;
        return;
    }
    if (!window || !FunctionHost::instance || !decoration || !view)
        return;
    // The decoration's projected bounds in screen pixels.
    const D3D::Device::SwapChain::RenderTarget& target = view->currentTarget();
    // Starts inverted, so the first projected corner replaces all four sides.
    RECT rect = {LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    vec3d corners[8];
    OrientedBox box;
    box.setFromBBox(decoration->worldBox);
    box.getCorners(corners);
    for (vec3d& corner : corners) {
        corner.project(view->camera.viewProjection);
        // Projected coordinates are fractions of the target: 0.25 on a target 800 wide becomes
        // pixel 200.
        const LONG x = LONG(corner.x * float(target.width));
        const LONG y = LONG(corner.y * float(target.height));
        rect.left = x < rect.left ? x : rect.left;
        rect.top = y < rect.top ? y : rect.top;
        rect.right = x > rect.right ? x : rect.right;
        rect.bottom = y > rect.bottom ? y : rect.bottom;
    }
    if (parent) {
        // Treats the rectangle as two points and converts them from the parent's client area to
        // the screen, which a null destination stands for.
        MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    }
    FunctionHost::instance->placeDialogNearEntity(window, hwnd, rect);
}

void Instance::closeWindow()
{
    if (hwnd && IsWindow(hwnd))
        close(0);
    hwnd = nullptr;
    mode = modeIdle;
}

INT_PTR Instance::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    INT_PTR result = 0;
    switch (mode) {
    case modeToday: result = todayProc(window, message, wParam, lParam); break;
    case modeForecast: result = forecastProc(window, message, wParam, lParam); break;
    case modeSearch: result = searchProc(window, message, wParam, lParam); break;
    case modeSettings: result = settingsProc(window, message, wParam, lParam); break;
    default: return 0;
    }
    // The window's own procedure has already run, so it can read its controls on OK before the
    // dialog is closed here for both buttons.
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        close(0);
        hwnd = nullptr;
        mode = modeIdle;
        return TRUE;
    }
    // Covers a dialog destroyed in some other way. The handle is compared so that a late message
    // from an earlier window cannot clear the state of a newer one.
    if (message == WM_NCDESTROY && hwnd == window) {
        hwnd = nullptr;
        mode = modeIdle;
    }
    return result;
}
