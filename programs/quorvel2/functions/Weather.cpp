// The weather kind's definition: its elements' record, placement and pick boxes, the editor
// object the handles drive, and the colour page.
#include "functions/Weather.h"

#include "base/LanguageManager.h"
#include "functions/FunctionRecords.h"
#include "resources/WeatherResources.h"

#include "core/ArrayHeap.h"
#include "render/DebugDraw.h"
#include "render/Device.h"

#include <windows.h>
#include <mmsystem.h>

#include <math.h>

#include <new>

using namespace FunctionRecords;

// Keeps the weather kind's three placed elements, two texts and an animation, and carries them
// between file, editor handles, preview and colour page. Position, rotation and scale are the
// stored values; Element::rebuild derives the placement matrix and then the pick box from them, so
// it has to follow each change of those values. The texts' boxes also need a preview, because
// their size is measured on the plate the preview laid out. In the editor, pick finds a candidate,
// commitSelection makes it the selected element, and the handle setters then pass through change,
// which applies, rebuilds and refreshes the preview.
typedef class DecoManager::Functions::Weather W;

namespace {

// Wraps timeGetTime so that its Windows calling convention and DWORD result fit the plain function
// pointer below. The millisecond count wraps to 0 after about 49.7 days, so times have to be
// compared by unsigned difference.
uint32_t systemClock()
{
    return timeGetTime();
}

} // namespace

uint32_t (*W::clock)() = systemClock;

namespace {

// Message that makes an open page fetch its labels again; dialogProc handles it together with
// WM_INITDIALOG.
const UINT languageChanged = WM_USER + 20;

float length(const vec3d& v)
{
    return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Scales to length 1: (0, 3, 4) has length 5 and gives (0, 0.6, 0.8). A zero vector comes back
// unchanged, which avoids a division by zero.
vec3d normalised(const vec3d& v)
{
    const float l = length(v);
    return l > 0.0f ? vec3d(v.x / l, v.y / l, v.z / l) : v;
}

// The step is amount times the axis' own length, so a caller passing a scaled axis moves further
// than one passing a unit axis.
vec3d along(const vec3d& from, const vec3d& axis, float amount)
{
    return vec3d(from.x + axis.x * amount, from.y + axis.y * amount, from.z + axis.z * amount);
}

} // namespace

W::Element::Element(Weather* definition, int32_t elementKind)
    : owner(definition), position(0.0f, elementKind == temperatureKind ? 0.3f : 0.0f, 0.0f), rotation(0.0f, 0.0f, 0.0f),
      scale(1.0f, 1.0f, 1.0f), kind(elementKind)
{
    placement.setIdentity();
    // While this constructor runs, the virtual updateBox resolves to Element's version even for a
    // Text. A Text therefore starts with the animation's kind of box, and its own constructor
    // clears it again.
    rebuild();
}

bool W::Element::write(FileInterface& file)
{
    return writeInt(file, 1) && writeVec(file, position) && writeInt(file, 2) && writeVec(file, rotation) &&
           writeInt(file, 3) && writeVec(file, scale) && writeInt(file, 0);
}

// A tag outside 1 to 3 is accepted without reading anything after it. Tags missing from the record
// leave their values as they were.
bool W::Element::read(FileInterface& file)
{
    const bool ok = readPayload(file, [&](int32_t tag) {
        switch (tag) {
        case 1: return readVec(file, position);
        case 2: return readVec(file, rotation);
        case 3: return readVec(file, scale);
        default: return true;
        }
    });
    // Runs after a failed read too, so that placement and box match whatever values did arrive.
    rebuild();
    return ok;
}

// The matrix is built for row vectors: rows 1 to 3 are the element's axes and row 4 is its
// position. The order matters, since the rotation replaces the whole matrix before scale and
// position go in, and the box is taken from the finished rows.
void W::Element::rebuild()
{
    // x is the master value: a scale of (2, 1, 1) becomes (2, 2, 2) here, and whatever stood in y
    // and z is overwritten.
    scale = vec3d(scale.x, scale.x, scale.x);
    matrix3d turn;
    turn.setRotationDegrees(rotation.y, rotation.x, rotation.z);
    placement = turn;
    // Each pointer addresses three consecutive floats of a row, which relies on the matrix storing
    // its members row by row.
    float* rows[3] = {&placement.m11, &placement.m21, &placement.m31};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rows[r][c] *= scale.x;
    placement.m41 = position.x;
    placement.m42 = position.y;
    placement.m43 = position.z;
    placement.m44 = 1.0f;
    updateBox();
}

void W::Element::updateBox()
{
    // The rows still carry the scale, unlike in Text::updateBox, where they are normalised. With
    // scale 2 the second axis has length 2, so the centre lies 0.6 from the position instead of
    // 0.3.
    box.axis1 = placement.getRow(1);
    box.axis2 = placement.getRow(2);
    box.axis3 = placement.getRow(3);
    box.half1 = box.half2 = box.half3 = 0.3f;
    box.center = along(position, box.axis2, 0.3f);
    box.updateRadius();
}

String W::Element::getName() const
{
    switch (kind) {
    case cityKind: return String(L"City name");
    case temperatureKind: return String(L"Temperature");
    case animationKind: return String(L"Weather animation");
    default: return String();
    }
}

void W::Element::drawBox()
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    // The box is already built from the placement, so a world matrix left over from other drawing
    // would move it a second time.
    matrix3d identity;
    identity.setIdentity();
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    D3D::drawEdges(box, Color::ColorARGB(127, 255, 255, 255));
}

// The six indices form two triangles that share the edge between corners 1 and 2. This fits
// updateBox, where corner 1 is reached from corner 0 along the width and corner 2 along the
// height.
W::Text::Text(Weather* definition, int32_t elementKind)
    : Element(definition, elementKind), plateIndices{0, 1, 2, 2, 1, 3}, plateColour(Color::ColorARGB(255, 0, 0, 0)),
      textColour(Color::ColorARGB(255, 180, 180, 180)), font(nullptr)
{
    // Empty until a preview lays the text out.
    box = OrientedBox();
}

// The face exists only if getFont was called; it goes back to the shared font store that made it.
W::Text::~Text()
{
    if (font)
        UserInterface::UIFont::getShared().release(font);
}

UserInterface::UIFont::Face* W::Text::getFont()
{
    // The element keeps the face until its destructor, so callers must not release it. If creation
    // returned null, the next call tries again.
    if (!font)
        font = UserInterface::UIFont::getShared().create(String(L"Arial"), 24, 700, 0, -1.0f, vec2d(0.0f, 0.0f), 1.0f,
                                                          Color());
    return font;
}

bool W::Text::write(FileInterface& file)
{
    return writeInt(file, 1) && writeVec(file, position) && writeInt(file, 2) && writeVec(file, rotation) &&
           writeInt(file, 3) && writeVec(file, scale) && writeInt(file, 4) && writeColor(file, plateColour) &&
           writeInt(file, 5) && writeColor(file, textColour) && writeInt(file, 0);
}

bool W::Text::readTag(FileInterface& file, int32_t tag)
{
    switch (tag) {
    case 1: return readVec(file, position);
    case 2: return readVec(file, rotation);
    case 3: return readVec(file, scale);
    case 4: return readColor(file, plateColour);
    case 5: return readColor(file, textColour);
    default: return true;
    }
}

// Does not call Element::read, because the tags of placement and colours stand in one list closed
// by a single 0 and have to be read in one loop.
bool W::Text::read(FileInterface& file)
{
    const bool ok = readPayload(file, [&](int32_t tag) { return readTag(file, tag); });
    rebuild();
    return ok;
}

// Half sizes come from the distances between plate corners. A plate 0.4 wide and 0.1 high gives
// 0.2 and 0.05, and the centre then lies 0.05 up the second axis so that the lower edge passes
// through the position.
void W::Text::updateBox()
{
    Preview* preview = owner ? owner->getPreview() : nullptr;
    vec3d corners[4];
    if (!preview || !preview->getPlate(kind, corners))
        return;
    box.half1 = length(vec3d(corners[0].x - corners[1].x, corners[0].y - corners[1].y, corners[0].z - corners[1].z)) *
                0.5f;
    box.half2 = length(vec3d(corners[0].x - corners[2].x, corners[0].y - corners[2].y, corners[0].z - corners[2].z)) *
                0.5f;
    box.half3 = 0.0025f;
    // The size is already in the half lengths, so the axes are reduced to unit length; otherwise
    // the scale would enter the centre offset again.
    box.axis1 = normalised(placement.getRow(1));
    box.axis2 = normalised(placement.getRow(2));
    box.axis3 = normalised(placement.getRow(3));
    // The shift of 0.0025 equals half the thickness, which puts one face of the thin box in the
    // plane through the position.
    box.center = along(along(position, box.axis2, box.half2), box.axis3, 0.0025f);
    box.updateRadius();
}

// The elements are allocated without exceptions, so each of the three pointers can be null; the
// methods here check before they use one.
W::Weather(Functions* block)
    : owner(block), modified(0), preview(nullptr), city(new (std::nothrow) Text(this, cityKind)),
      temperature(new (std::nothrow) Text(this, temperatureKind)),
      animation(new (std::nothrow) Element(this, animationKind)), selectedElement(nullptr), candidate(nullptr)
{
}

W::~Weather()
{
    // The window goes first, because destroying it sends messages and dialogProc looks at the
    // elements. IsWindow covers a handle whose window is already gone.
    if (hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
    delete city;
    delete temperature;
    delete animation;
}

bool W::write(FileInterface& file)
{
    Element* elements[elementCount] = {city, temperature, animation};
    for (int32_t k = 0; k < elementCount; ++k) {
        // A missing element still writes its tag with flag 0, so a complete record reads 1, flag,
        // 2, flag, 3, flag, 0, with an element record after each flag of 1.
        if (!writeInt(file, k + 1) || !writeInt(file, elements[k] ? 1 : 0))
            return false;
        if (elements[k] && !elements[k]->write(file))
            return false;
    }
    return writeInt(file, 0);
}

bool W::read(FileInterface& file)
{
    Element* elements[elementCount] = {city, temperature, animation};
    return readPayload(file, [&](int32_t tag) {
        int32_t present;
        if (tag < 1 || tag > elementCount)
            return true;
        if (!readInt(file, present))
            return false;
        // Flag 0 has no element record behind it; the existing element keeps its present values.
        if (present == 0)
            return true;
        Element* element = elements[tag - 1];
        if (element)
            return element->read(file);
        // No room for the element: its record is passed over.
        Element skipped(this, tag - 1);
        return skipped.read(file);
    });
}

void W::setPreview(Preview* instance)
{
    preview = instance;
    if (!preview)
        return;
    // The step has to come before updateBox, since the texts measure the plates that this step
    // lays out.
    preview->runUpdate();
    Element* elements[elementCount] = {city, temperature, animation};
    for (Element* element : elements)
        if (element)
            element->updateBox();
}

bool W::pick(const vec3d& origin, const vec3d& direction)
{
    Element* elements[elementCount] = {city, temperature, animation};
    for (Element* element : elements) {
        float t;
        // A result of 7 is taken as a miss and anything else as a hit. intersectRay wants the
        // direction before the origin, the reverse of this method's own parameters.
        if (element && OrientedBox::intersectRay(t, element->box, direction, origin) != 7) {
            candidate = element;
            return true;
        }
    }
    return false;
}

void W::commitSelection()
{
    // With no candidate an earlier selection stays. The candidate is used up here, so a second
    // call does not apply it again.
    if (candidate) {
        selectedElement = candidate;
        candidate = nullptr;
    }
    selected = selectedElement ? 1 : 0;
    modified = 1;
}

void W::getBox(OrientedBox& out)
{
    if (selectedElement)
        out = selectedElement->box;
    else
        out = OrientedBox();
}

String W::getName() const
{
    return selectedElement ? selectedElement->getName() : String();
}

void W::drawBoxes(bool withSelection)
{
    Element* elements[elementCount] = {city, temperature, animation};
    for (Element* element : elements)
        if (element)
            element->drawBox();
    IDirect3DDevice9* device = D3D::Device::device;
    if (!withSelection || !device)
        return;
    // Set here as well because the elements' drawing above leaves the transform alone when there
    // is no animation element.
    matrix3d identity;
    identity.setIdentity();
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    drawSelection();
}

void W::refreshPreview()
{
    if (!preview)
        return;
    if (city)
        preview->setTextColour(cityKind, city->textColour);
    if (temperature)
        preview->setTextColour(temperatureKind, temperature->textColour);
    if (selectedElement)
        selectedElement->updateBox();
}

// Common path of the handle setters. The value is stored first, because rebuild derives matrix and
// box from it, and the preview is refreshed last.
template<class Change>
void W::change(Change apply)
{
    if (!selectedElement)
        return;
    apply(*selectedElement);
    selectedElement->rebuild();
    refreshPreview();
}

void W::getPosition(vec3d& out)
{
    out = selectedElement ? selectedElement->position : vec3d(0.0f, 0.0f, 0.0f);
}

void W::setPosition(const vec3d& value)
{
    change([&](Element& e) { e.position = value; });
}

void W::getRotation(vec3d& angles)
{
    angles = selectedElement ? selectedElement->rotation : vec3d(0.0f, 0.0f, 0.0f);
}

void W::setRotation(const vec3d& angles)
{
    change([&](Element& e) { e.rotation = angles; });
}

int W::getScaleAxes()
{
    return selectedElement ? selectedElement->getManipulators() : 0;
}

float W::getSizeX()
{
    return selectedElement ? selectedElement->scale.x : 0.0f;
}

float W::getSizeY()
{
    return selectedElement ? selectedElement->scale.y : 0.0f;
}

float W::getSizeZ()
{
    return selectedElement ? selectedElement->scale.z : 0.0f;
}

void W::setSizeX(float size)
{
    change([&](Element& e) { e.scale.x = size; });
}

void W::setSizeY(float size)
{
    change([&](Element& e) { e.scale.y = size; });
}

void W::setSizeZ(float size)
{
    change([&](Element& e) { e.scale.z = size; });
}

void W::setTexts()
{
    static const struct {
        int id;
        const wchar_t* key;
    } texts[] = {
        {IDC_WEATHER_CITY_GROUP, L"CityName"},
        {IDC_WEATHER_CITY_PLATE_LABEL, L"Background"},
        {IDC_WEATHER_CITY_TEXT_LABEL, L"Text"},
        {IDC_WEATHER_TEMPERATURE_GROUP, L"Temperature"},
        {IDC_WEATHER_TEMPERATURE_PLATE_LABEL, L"Background"},
        {IDC_WEATHER_TEMPERATURE_TEXT_LABEL, L"Text"},
    };
    // Needs hwnd, which dialogProc stores before calling this.
    SetWindowTextW(hwnd, LanguageManager::getText(L"Weather").getText());
    for (const auto& entry : texts)
        SetDlgItemTextW(hwnd, entry.id, LanguageManager::getText(entry.key).getText());
}

INT_PTR W::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The colour each swatch button shows and changes.
    auto colourOf = [&](int id) -> Color* {
        switch (id) {
        case IDC_WEATHER_CITY_PLATE: return city ? &city->plateColour : nullptr;
        case IDC_WEATHER_CITY_TEXT: return city ? &city->textColour : nullptr;
        case IDC_WEATHER_TEMPERATURE_PLATE: return temperature ? &temperature->plateColour : nullptr;
        case IDC_WEATHER_TEMPERATURE_TEXT: return temperature ? &temperature->textColour : nullptr;
        default: return nullptr;
        }
    };
    switch (message) {
    case WM_INITDIALOG:
    case languageChanged:
        hwnd = window;
        setTexts();
        return message == WM_INITDIALOG ? TRUE : 0;
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        Color* colour = item ? colourOf(int(item->CtlID)) : nullptr;
        // Returns 0 for a control that is not a swatch, and also for a swatch whose element could
        // not be allocated.
        return colour ? drawPreviewButton(nullptr, item, colour) : 0;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDOK || id == IDCANCEL) {
            close(0);
            return TRUE;
        }
        // The high word is the notification code, so other button notifications, such as focus
        // changes, do not open the picker.
        Color* colour = HIWORD(wParam) == BN_CLICKED ? colourOf(id) : nullptr;
        if (!colour)
            return 0;
        // The picker keeps no custom colours between calls.
        ArrayHeap<Color> custom(customColourCount);
        if (chooseColor(custom, *colour, window, 0)) {
            // Alpha is put back to 255 whatever the picker returned, so a colour chosen here is
            // stored opaque.
            colour->a = 255;
            InvalidateRect(GetDlgItem(window, id), nullptr, TRUE);
            refreshPreview();
        }
        return TRUE;
    }
    default: return 0;
    }
}
