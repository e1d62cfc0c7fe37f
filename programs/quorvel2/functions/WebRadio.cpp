// The web radio kind's definition: its record, the display element, the button sound, the
// display's editor object and the editor page.
#include "functions/WebRadio.h"

#include "base/LanguageManager.h"
#include "decorations/DecoMesh.h"
#include "functions/FunctionRecords.h"
#include "resources/WebRadioResources.h"

#include "core/ArrayHeap.h"
#include "core/File.h"
#include "platform/DialogTools.h"
#include "platform/SoundData.h"
#include "platform/SoundFile.h"
#include "platform/Sound2D.h"
#include "render/DebugDraw.h"
#include "render/Device.h"

#include <windows.h>

#include <math.h>

#include <new>

using namespace FunctionRecords;

// Holds the web radio's four control meshes, its optional display and its optional button sound,
// and connects them to the stored record, the editor and the page. The display exists only while
// it is switched on, so code that touches it checks the pointer first, and switching it off clears
// the selection before the element is deleted. The editor's handles work through DisplayObject,
// which selects the display, forwards to the definition's own getters and setters, and copies the
// new bounds into its own box. A control gets its mesh in two steps: a select button on the page
// records which control is waiting, and onMeshPicked later fills it. The sound object is built
// over a pointer to soundData, so dropSound has to delete it before that buffer is emptied or
// refilled.
typedef class DecoManager::Functions::WebRadio W;

namespace {

// Sent to an open page when its labels have to be fetched again in another language.
const UINT languageChanged = WM_USER + 20;
// The sound files' filter set of the open dialog.
const int soundFilter = 7;

// Stored order of the controls: tags 1 to 4 hold Play, Stop, Volume, Stations.
const int controlOfTag[4] = {W::Play, W::Stop, W::Volume, W::Stations};

// Default behind askSoundFile; a false result means that no path was chosen, and chooseSound then
// leaves the sound alone.
bool openSoundDialog(HWND owner, String& path)
{
    return DialogTools::askOpenFile(nullptr, path, owner, soundFilter, nullptr);
}

// A zero vector is returned unchanged, so a scale of 0 on an axis does not cause a division by
// zero in the bounds.
vec3d normalised(const vec3d& v)
{
    const float l = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? vec3d(v.x / l, v.y / l, v.z / l) : v;
}

float length(const vec3d& v)
{
    return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The page's read-only field and select button of each control.
struct ControlRow
{
    int control;
    int field;
    int select;
};
// The rows follow their own order, with Stations before Volume, unlike the stored order above.
// Code has to go through the control member and not use a row's position as an index into
// controls.
const ControlRow controlRows[] = {{W::Play, IDC_RADIO_PLAY_MESH, IDC_RADIO_PLAY_SELECT},
                                  {W::Stop, IDC_RADIO_STOP_MESH, IDC_RADIO_STOP_SELECT},
                                  {W::Stations, IDC_RADIO_STATIONS_MESH, IDC_RADIO_STATIONS_SELECT},
                                  {W::Volume, IDC_RADIO_VOLUME_MESH, IDC_RADIO_VOLUME_SELECT}};

} // namespace

// Optional hook, called at the end of each construction when it is set.
void (*W::onCreated)() = nullptr;
// Replaceable so that a path can be supplied without opening the dialog; chooseSound also accepts
// null here and then loads nothing.
bool (*W::askSoundFile)(HWND owner, String& path) = openSoundDialog;
// Name given to a sound that comes from a record, because the record holds only type and data and
// no file name.
const wchar_t W::storedSoundName[] = L"WebRadioButtonUserDefined";

// ---- Elements.

W::Element::Element(WebRadio* definition, int32_t elementKind)
    : owner(definition), position(0.0f, 0.0f, 0.0f), rotation(0.0f, 0.0f, 0.0f), scale(1.0f, 1.0f, 1.0f),
      kind(elementKind)
{
    rebuild();
}

// Shared by Element::read and Display::read, so the placement tags are decoded in one place. An
// unknown tag succeeds without reading a payload.
bool W::Element::readTag(FileInterface& file, int32_t tag)
{
    switch (tag) {
    case 1: return readVec(file, position);
    case 2: return readVec(file, rotation);
    case 3: return readVec(file, scale);
    default: return true;
    }
}

bool W::Element::read(FileInterface& file)
{
    const bool ok = readPayload(file, [&](int32_t tag) { return readTag(file, tag); });
    // Done even when the read failed part way, so that matrix and bounds agree with the values now
    // held.
    rebuild();
    return ok;
}

bool W::Element::write(FileInterface& file)
{
    return writeInt(file, 1) && writeVec(file, position) && writeInt(file, 2) && writeVec(file, rotation) &&
           writeInt(file, 3) && writeVec(file, scale) && writeInt(file, 0);
}

// A cube of half size 0.04 centred on the position. The rows are normalised first, so the
// element's scale does not change its size.
void W::Element::computeBounds()
{
    bounds.axis1 = normalised(matrix.getRow(1));
    bounds.axis2 = normalised(matrix.getRow(2));
    bounds.axis3 = normalised(matrix.getRow(3));
    bounds.half1 = bounds.half2 = bounds.half3 = 0.04f;
    bounds.center = position;
    bounds.updateRadius();
}

String W::Element::getName() const
{
    return kind == 0 ? String(L"Display") : String();
}

// Rows 1 to 3 become the scaled axes and row 4 the position. The rotation replaces the whole
// matrix, so scale and position have to be put in after it, and the bounds come last because they
// read the rows.
void W::Element::rebuild()
{
    matrix3d turn;
    turn.setRotationDegrees(rotation.y, rotation.x, rotation.z);
    matrix = turn;
    float* rows[3] = {&matrix.m11, &matrix.m21, &matrix.m31};
    // Each axis has its own factor: a scale of (2, 1, 1) doubles the first row and leaves the
    // other two alone.
    const float factors[3] = {scale.x, scale.y, scale.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rows[r][c] *= factors[r];
    matrix.m41 = position.x;
    matrix.m42 = position.y;
    matrix.m43 = position.z;
    matrix.m44 = 1.0f;
    computeBounds();
}

W::Display::Display(WebRadio* definition)
    : Element(definition, 0), backgroundColour(Color::ColorARGB(255, 0, 0, 0)),
      textColour(Color::ColorARGB(255, 180, 180, 180)), quadIndices{0, 1, 2, 2, 1, 3}, font(nullptr)
{
    // The base constructor ran Element's computeBounds, because the Display part did not exist
    // yet, and left the small cube. This call replaces it with the display's own flat box.
    computeBounds();
}

W::Display::~Display()
{
    // Only a face that getFont really made is handed back to the shared store.
    if (font)
        UserInterface::UIFont::getShared().release(font);
}

// Made at the first call and kept until the destructor, so callers must not release it. A null
// result is not remembered as a failure; the next call tries again.
UserInterface::UIFont::Face* W::Display::getFont()
{
    if (!font)
        font = UserInterface::UIFont::getShared().create(String(L"Quorvel Digits"), 24, 400, 8, 18.0f,
                                                          vec2d(0.0f, 0.0f), 0.3f, Color());
    return font;
}

// Colours and placement share one tag list with a single closing 0, so one loop reads them all and
// passes everything but 4 and 5 to the base.
bool W::Display::read(FileInterface& file)
{
    const bool ok = readPayload(file, [&](int32_t tag) {
        switch (tag) {
        case 4: return readColor(file, backgroundColour);
        case 5: return readColor(file, textColour);
        default: return readTag(file, tag);
        }
    });
    rebuild();
    return ok;
}

bool W::Display::write(FileInterface& file)
{
    return writeInt(file, 1) && writeVec(file, position) && writeInt(file, 2) && writeVec(file, rotation) &&
           writeInt(file, 3) && writeVec(file, scale) && writeInt(file, 4) && writeColor(file, backgroundColour) &&
           writeInt(file, 5) && writeColor(file, textColour) && writeInt(file, 0);
}

// The scale goes into the half sizes while the axes are kept at unit length. With scale (2, 1, 1)
// the halves are 0.3, 0.03 and 0.005.
void W::Display::computeBounds()
{
    const vec3d x = matrix.getRow(1), y = matrix.getRow(2), n = matrix.getRow(3);
    bounds.axis1 = normalised(x);
    bounds.axis2 = normalised(y);
    bounds.axis3 = normalised(n);
    bounds.half1 = 0.15f * length(x);
    bounds.half2 = 0.03f * length(y);
    bounds.half3 = 0.005f * length(n);
    // Moving the centre up by half the height puts the lower edge on the position. In depth the
    // box stays centred on it.
    bounds.center = vec3d(position.x + bounds.axis2.x * bounds.half2, position.y + bounds.axis2.y * bounds.half2,
                          position.z + bounds.axis2.z * bounds.half2);
    bounds.updateRadius();
}

// ---- The definition.

// What the editor's picking and handles take: a function object whose box is the display's
// and whose values are the display's.
class W::DisplayObject : public DecoManager::Functions::BaseFunction
{
public:
    // Keeps a reference to the definition, which owns this object and deletes it in its
    // destructor.
    explicit DisplayObject(WebRadio& definition) : BaseFunction(definition.owner), radio(definition) {}

    // Nothing is stored here: the display's values belong to the definition's own record under tag
    // 5.
    bool write(FileInterface&) override { return true; }
    bool read(FileInterface&) override { return true; }
    void refresh() override { follow(); }
    bool canMove() override { return true; }
    bool canScale() override { return true; }
    bool canRotate() override { return true; }
    // The pick box becomes the display's.
    void follow()
    {
        // Copies the bounds, so it has to be called again after each change; without a display the
        // last box stays.
        if (radio.display)
            box = radio.display->bounds;
    }

    // The definition's getters and setters act on its selected element, so choose has to run
    // before each of them. The setters finish with follow, since the box here is a copy that would
    // otherwise stay at the old place.
    void getPosition(vec3d& out) override { choose(), radio.getPosition(out); }
    void setPosition(const vec3d& value) override { choose(), radio.setPosition(value), follow(); }
    void getRotation(vec3d& angles) override { choose(), radio.getRotation(angles); }
    void getCenter(vec3d& out) override { choose(), radio.getPosition(out); }
    void setRotation(const vec3d& angles) override { choose(), radio.setRotation(angles), follow(); }
    int getScaleAxes() override { return radio.display ? 7 : 0; }
    void getBox(OrientedBox& out) override { out = radio.display ? radio.display->bounds : OrientedBox(); }
    float getSizeX() override { return choose(), radio.getSizeX(); }
    float getSizeY() override { return choose(), radio.getSizeY(); }
    float getSizeZ() override { return choose(), radio.getSizeZ(); }
    void setSizeX(float size) override { choose(), radio.setSizeX(size), follow(); }
    void setSizeY(float size) override { choose(), radio.setSizeY(size), follow(); }
    void setSizeZ(float size) override { choose(), radio.setSizeZ(size), follow(); }

private:
    // Goes through the hovered element, as a click in the editor would. With no display the
    // hovered element is null and commitSelection keeps the present selection, which setDisplay
    // has already cleared.
    void choose()
    {
        radio.hoveredElement = radio.display;
        radio.commitSelection();
    }

    WebRadio& radio;
};


// Starts without meshes, display or sound. A pendingControl of -1 means that no control waits for
// a mesh; the editor object is made only when getEditorObject is first asked for it.
W::WebRadio(Functions* block)
    : owner(block), controls{nullptr, nullptr, nullptr, nullptr}, display(nullptr), soundType(noSound),
      soundData(4096), preview(nullptr), pendingControl(-1), selectedElement(nullptr), hoveredElement(nullptr),
      buttonSound(nullptr), editorObject(nullptr)
{
    if (onCreated)
        onCreated();
}

W::~WebRadio()
{
    // Closed while the members still exist, because DestroyWindow sends WM_DESTROY and dialogProc
    // frees the button font there.
    if (hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
    hwnd = nullptr;
    delete display;
    dropSound();
    delete editorObject;
}

// Afterwards there is no sound object, the type is noSound and the buffer is empty. setSound and
// read both start from this state.
void W::dropSound()
{
    if (buttonSound) {
        // Sounds still playing the data are stopped before it goes.
        Audio::SoundData::release(buttonSound);
        delete buttonSound;
        buttonSound = nullptr;
    }
    soundType = noSound;
    soundData.clear();
}

// Each step is joined to ok, so after the first failure nothing more is written and the result is
// false. Tag 5 writes a flag, with the display's record behind it only when the flag is 1.
bool W::write(FileInterface& file)
{
    bool ok = true;
    for (int32_t tag = 1; tag <= 4; ++tag)
        ok = ok && writeInt(file, tag) && writeMesh(file, controls[controlOfTag[tag - 1]]);
    ok = ok && writeInt(file, 5) && writeInt(file, display ? 1 : 0);
    if (display)
        ok = ok && display->write(file);
    return ok && writeInt(file, 6) && writeSound(file, soundType, soundData) && writeInt(file, 0);
}

bool W::read(FileInterface& file)
{
    // Display and sound are removed first, so a record without tag 5 or 6 leaves none of the old
    // ones behind. This also clears the selection, which may point at the display.
    setDisplay(false);
    dropSound();
    const bool ok = readPayload(file, [&](int32_t tag) {
        if (tag >= 1 && tag <= 4)
            return readMesh(file, *owner, controls[controlOfTag[tag - 1]]);
        if (tag == 6)
            return readSound(file, soundType, soundData);
        int32_t present;
        if (tag != 5)
            return true;
        if (!readInt(file, present))
            return false;
        if (present == 0) {
            setDisplay(false);
            return true;
        }
        // A display already made by an earlier tag 5 of the same record is reused and read over.
        if (!display)
            display = new (std::nothrow) Display(this);
        if (display)
            return display->read(file);
        // With no memory for the display, a temporary one reads the record, so that the next tag
        // is found at the right place.
        Display skipped(this);
        return skipped.read(file);
    });
    // Built after the loop, once type and data are both complete, and with the data set back to
    // its start. A type with empty data gives no sound object, which playButtonSound handles.
    if (soundType != noSound && soundData.size() > 0) {
        soundData.seek(0, SEEK_SET);
        buttonSound = new (std::nothrow) Audio::File(&soundData, soundType, String(storedSoundName), false);
    }
    return ok;
}

// Drops the definition's references to a mesh that is going away, then redraws the page so that
// the affected field shows the text for no selection.
void W::onMeshRemoved(Mesh* mesh)
{
    forgetMesh(controls, controlCount, mesh);
    refreshPage();
}

// Passes the text colour to the preview and renews the selected element's bounds. The background
// colour is not handed over here.
void W::refresh()
{
    if (preview && display)
        preview->setTextColour(display->textColour);
    if (selectedElement)
        selectedElement->computeBounds();
}

void W::setPreview(Preview* instance)
{
    preview = instance;
    // Null detaches the preview; the display keeps its bounds, which depend on its matrix alone.
    if (!preview)
        return;
    preview->runUpdate();
    if (display)
        display->computeBounds();
}

// Switching on twice keeps the existing display with its colours and placement. If the allocation
// fails, nothing changes.
void W::setDisplay(bool on)
{
    if (on) {
        if (!display)
            display = new (std::nothrow) Display(this);
        if (!display)
            return;
        if (preview)
            preview->runUpdate();
        display->computeBounds();
        // The new display is selected at once, so the handles have something to act on without a
        // pick.
        selectedElement = display;
        selected = 1;
        return;
    }
    // Both pointers may refer to the display, so they are cleared before it is deleted.
    selectedElement = hoveredElement = nullptr;
    selected = 0;
    delete display;
    display = nullptr;
}

// The old sound goes before the new file is opened, so a failed load ends with no sound and not
// with the previous one. An empty path just removes the sound and counts as success.
bool W::setSound(const String& path)
{
    dropSound();
    if (path.isEmpty())
        return true;
    ::File file(path, false, true, true);
    if (!file.isOpen() || !soundData.assignFromFile(file)) {
        soundData.clear();
        return false;
    }
    // Set only after the data has loaded, so that noSound still holds when loading fails. The type
    // comes from the path, not from the contents.
    soundType = Audio::File::typeFromExtension(path);
    soundData.seek(0, SEEK_SET);
    buttonSound = new (std::nothrow) Audio::File(&soundData, soundType, path.getFileName(), false);
    return true;
}

// Ignored unless a select button is waiting; the range check also protects the index into
// controls. Resetting to -1 makes each request good for one pick, and refreshPage replaces the
// prompt with the mesh's name.
void W::onMeshPicked(Mesh* mesh)
{
    if (pendingControl < 0 || pendingControl >= controlCount)
        return;
    controls[pendingControl] = mesh;
    pendingControl = -1;
    refreshPage();
}

void W::playButtonSound() const
{
    // Does nothing without a sound object, for example after a failed load, or when its type is
    // noSound.
    if (!buttonSound || buttonSound->type == noSound)
        return;
    Audio::Sound2D::playOnce(
        Audio::SoundData::setupBuffers(Audio::SoundData::acquire(buttonSound, 1, 4, 1), false, true, false, false),
        1.0f);
}

// ---- The editor object.

DecoManager::Functions::BaseFunction* W::getEditorObject()
{
    // Callers have to expect null, both without a display and when the allocation fails. The
    // object is made once and reused, and its box is renewed at each request because the display
    // may have moved since.
    if (!display)
        return nullptr;
    if (!editorObject)
        editorObject = new (std::nothrow) DisplayObject(*this);
    if (editorObject)
        editorObject->follow();
    return editorObject;
}

bool W::pick(const vec3d& origin, const vec3d& direction)
{
    // Cleared first, so a miss leaves nothing for commitSelection to take over.
    hoveredElement = nullptr;
    float t;
    // The result 7 is treated as a miss. The direction is passed before the origin, the reverse of
    // this method's parameters.
    if (display && OrientedBox::intersectRay(t, display->bounds, direction, origin) != 7)
        hoveredElement = display;
    return hoveredElement != nullptr;
}

void W::commitSelection()
{
    // Without a hovered element the earlier selection stays, and selected is set again to agree
    // with it.
    if (hoveredElement)
        selectedElement = hoveredElement;
    selected = selectedElement ? 1 : 0;
}

void W::getBox(OrientedBox& out)
{
    out = selectedElement ? selectedElement->bounds : OrientedBox();
}

void W::drawEditorObjects(bool withSelection)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device || !display)
        return;
    // The bounds already contain the display's placement, so both the selection and the edges have
    // to be drawn without a further world transform.
    matrix3d identity;
    identity.setIdentity();
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    if (withSelection)
        drawSelection();
    D3D::drawEdges(display->bounds, Color::ColorARGB(255, 255, 255, 255));
}

// All handle setters pass through here and do nothing without a selection. The order is fixed:
// store the value, derive matrix and bounds from it, then refresh the preview.
template<class Change>
void W::change(Change apply)
{
    if (!selectedElement)
        return;
    apply(*selectedElement);
    selectedElement->rebuild();
    refresh();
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

// ---- The editor page.

void W::setPageTexts()
{
    static const struct {
        int id;
        const wchar_t* key;
    } texts[] = {
        {IDC_RADIO_CONTROLS_GROUP, L"Controls"}, {IDC_RADIO_PLAY_LABEL, L"Play"},
        {IDC_RADIO_STOP_LABEL, L"Stop"},         {IDC_RADIO_VOLUME_LABEL, L"Volume"},
        {IDC_RADIO_STATIONS_LABEL, L"Stations"}, {IDC_RADIO_DISPLAY_GROUP, L"Display"},
        {IDC_RADIO_DISPLAY_ON, L"Activate"},     {IDC_RADIO_BACKGROUND_LABEL, L"Background"},
        {IDC_RADIO_TEXT_LABEL, L"Text"},         {IDC_RADIO_SOUND_GROUP, L"Sound"},
        {IDC_RADIO_SOUND_NONE, L"NoneM"},        {IDC_RADIO_SOUND_OWN, L"UserDefined"},
        {IDC_RADIO_SOUND_OPEN, L"Open"},
    };
    // Works on hwnd, so dialogProc has to store the handle before the first call.
    SetWindowTextW(hwnd, LanguageManager::getText(L"WebRadio").getText());
    for (const auto& entry : texts)
        SetDlgItemTextW(hwnd, entry.id, LanguageManager::getText(entry.key).getText());
}

// Brings the controls in line with the present state and may be called when no page is open. It
// also undoes a selection prompt or a radio button whose action was cancelled.
void W::refreshPage()
{
    if (!hwnd || !IsWindow(hwnd))
        return;
    for (const ControlRow& row : controlRows) {
        Mesh* mesh = controls[row.control];
        const String name = mesh ? mesh->meshName : LanguageManager::getText(L"NoSelection");
        SetDlgItemTextW(hwnd, row.field, name.getText());
    }
    // Without a display the two swatches are disabled, and dialogProc paints them white.
    for (int id : {IDC_RADIO_BACKGROUND, IDC_RADIO_TEXT}) {
        EnableWindow(GetDlgItem(hwnd, id), display != nullptr);
        InvalidateRect(GetDlgItem(hwnd, id), nullptr, TRUE);
    }
    CheckDlgButton(hwnd, IDC_RADIO_DISPLAY_ON, display ? BST_CHECKED : BST_UNCHECKED);
    // The buttons follow soundType and not the last click, so choosing an own sound and then
    // cancelling the dialog jumps back to none.
    CheckRadioButton(hwnd, IDC_RADIO_SOUND_NONE, IDC_RADIO_SOUND_OWN,
                     soundType == noSound ? IDC_RADIO_SOUND_NONE : IDC_RADIO_SOUND_OWN);
}

// Cancelling keeps the present sound. The result of setSound is not needed, because refreshPage
// shows from soundType whether a sound was loaded.
void W::chooseSound()
{
    String path;
    if (askSoundFile && askSoundFile(hwnd, path))
        setSound(path);
    refreshPage();
}

INT_PTR W::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto colourOf = [&](int id) -> Color* {
        if (!display)
            return nullptr;
        // Null for other controls, and for both swatches while there is no display.
        return id == IDC_RADIO_BACKGROUND ? &display->backgroundColour
                                          : id == IDC_RADIO_TEXT ? &display->textColour : nullptr;
    };
    switch (message) {
    case WM_INITDIALOG:
        hwnd = window;
        setPageTexts();
        // Character U+25BA is a triangle pointing right, used as the play sign.
        SetDlgItemTextW(window, IDC_RADIO_SOUND_PLAY, L"\x25BA");
        // 15 points at 96 dots per inch are 15 * 96 / 72 = 20 pixels; the minus sign asks for
        // character height and not cell height. The button does not own a font set by WM_SETFONT,
        // so it is freed in WM_DESTROY. If creation fails, the button keeps the dialog's font.
        if (HFONT arrowFont = CreateFontW(-MulDiv(15, 96, 72), 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                          L"Arial"))
            SendDlgItemMessageW(window, IDC_RADIO_SOUND_PLAY, WM_SETFONT, WPARAM(arrowFont), FALSE);
        refreshPage();
        return TRUE;
    case languageChanged:
        setPageTexts();
        // Needed besides the labels, since the text for no selection in the mesh fields is
        // translated too.
        refreshPage();
        return 0;
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!item || (item->CtlID != IDC_RADIO_BACKGROUND && item->CtlID != IDC_RADIO_TEXT))
            return 0;
        const Color white = Color::ColorARGB(255, 255, 255, 255);
        Color* colour = colourOf(int(item->CtlID));
        return drawPreviewButton(nullptr, item, colour ? colour : &white);
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        for (const ControlRow& row : controlRows)
            if (id == row.select) {
                String prompt = LanguageManager::getText(L"PleaseSelectMesh");
                prompt.addText(L"...");
                SetDlgItemTextW(window, row.field, prompt.getText());
                // Only the request is noted here; the mesh arrives later through onMeshPicked.
                // Pressing another select button before that moves the request to the other
                // control.
                pendingControl = row.control;
                return TRUE;
            }
        switch (id) {
        case IDC_RADIO_SOUND_NONE:
        case IDC_RADIO_SOUND_OWN:
            // The checked button decides, not the id that sent the message. The own-sound button
            // opens the dialog only while there is no sound, so clicking it again does not ask for
            // a new file; the open button asks each time.
            if (IsDlgButtonChecked(window, IDC_RADIO_SOUND_NONE) == BST_CHECKED)
                setSound(String());
            else if (IsDlgButtonChecked(window, IDC_RADIO_SOUND_OWN) == BST_CHECKED && soundType == noSound)
                chooseSound();
            // Puts the radio buttons back on none if the dialog was cancelled or the file could
            // not be loaded.
            refreshPage();
            return TRUE;
        case IDC_RADIO_SOUND_PLAY:
            playButtonSound();
            return TRUE;
        case IDC_RADIO_SOUND_OPEN:
            chooseSound();
            return TRUE;
        case IDC_RADIO_DISPLAY_ON:
            setDisplay(IsDlgButtonChecked(window, IDC_RADIO_DISPLAY_ON) == BST_CHECKED);
            // Enables or disables the swatches, and clears the check mark again if the display
            // could not be made.
            refreshPage();
            return TRUE;
        case IDC_RADIO_BACKGROUND:
        case IDC_RADIO_TEXT: {
            Color* colour = colourOf(id);
            if (!colour)
                return TRUE;
            ArrayHeap<Color> custom(customColourCount);
            if (chooseColor(custom, *colour, window, 0)) {
                // The chosen colour is kept opaque, whatever alpha the picker returned.
                colour->a = 255;
                InvalidateRect(GetDlgItem(window, id), nullptr, TRUE);
            }
            // Hands the text colour to the preview; after a cancelled picker it just sends the
            // unchanged one again.
            refresh();
            return TRUE;
        }
        case IDOK:
        case IDCANCEL:
            close(0);
            return TRUE;
        default:
            return 0;
        }
    }
    case WM_DESTROY:
        // Counterpart of the CreateFontW call in WM_INITDIALOG; without it each opening of the
        // page would leave a font behind.
        deleteFont(window, IDC_RADIO_SOUND_PLAY);
        return 0;
    default:
        return 0;
    }
}
