// The decoration editor's Light page: the package's point and spot lights with colour, power,
// cone, flicker, lens flare, texture and shadow resolution, and the star each light is drawn
// as in the preview.
#include "dialogs/CreateDecoration.h"
#include "dialogs/CreateDecorationPageTools.h"

#include "decorations/DecoLight.h"
#include "decorations/DecoPackage.h"

#include "resources/CreateDecorationResources.h"

#include "core/ArrayStack.h"
#include "render/CoreDeviceBindings.h"

#include <math.h>

using namespace CreateDecorationPage;

namespace {

// Edits the lights of a package through one current light, and draws a star of lines as a light's
// marker. The values travel in two steps: refreshLightPage copies the current light into the
// editor's own fields, from which the sliders and the colour button work, and lightPageProc copies
// those fields back after a slider has handled a message. So each change of the current light
// needs a refresh before the next slider message. Adding or removing a light also goes to the
// Functions page, where some items need a light. A marker must have had create before draw shows
// anything.
const int imageFilter = 2;

void labelPage(HWND page)
{
    setItemText(page, IDC_LIGHT_ATTRIBUTES, L"Attributes");
    setItemText(page, IDC_LIGHT_POINT, L"Point");
    setItemText(page, IDC_LIGHT_SPOT, L"Spot");
    setItemText(page, IDC_LIGHT_COLOR_LABEL, L"Color", L":");
    setItemText(page, IDC_LIGHT_POWER_LABEL, L"LightPower", L":");
    setItemText(page, IDC_LIGHT_ANGLE_LABEL, L"Angle", L":");
    setItemText(page, IDC_LIGHT_FLICKER_LABEL, L"Flicker", L":");
    setItemText(page, IDC_LIGHT_LENSFLARE, L"LensFlare");
    setItemText(page, IDC_LIGHT_DEFOFF, L"LightDefOff");
    setItemText(page, IDC_LIGHT_MANAGE, L"Manage");
    setItemText(page, IDC_LIGHT_ADD, L"AddShort");
    setItemText(page, IDC_LIGHT_REMOVE, L"RemoveShort");
    setItemText(page, IDC_LIGHT_COUNT_LABEL, L"Count");
    setItemText(page, IDC_LIGHT_NEXT, L"Next");
    setItemText(page, IDC_LIGHT_TEXTURE_GROUP, L"Texture");
    setItemText(page, IDC_LIGHT_NO_TEXTURE, L"None");
    setItemText(page, IDC_LIGHT_USE_TEXTURE, L"Use");
    setItemText(page, IDC_LIGHT_OPEN, L"Open", L"...");
    setItemText(page, IDC_LIGHT_SHADOW_GROUP, L"ShadowResolution");
}

// The warm whites of the colour chooser, then plain white.
void fillLightColours(ArrayStack<Color, 16>& colours)
{
    static const uint8_t warm[8][3] = {{255, 245, 235}, {253, 238, 238}, {255, 247, 236}, {255, 251, 236},
                                       {237, 253, 254}, {237, 250, 254}, {239, 245, 252}, {237, 240, 254}};
    // The index test has to agree with the number of rows in warm: i = 7 reads the last row, and i
    // = 8 to 15 give white without touching the table.
    for (int i = 0; i < 16; ++i)
        *colours.at(i) = i < 8 ? Color::ColorARGB(255, warm[i][0], warm[i][1], warm[i][2])
                               : Color::ColorARGB(255, 255, 255, 255);
}

int lightCount(DecoManager::Package* package)
{
    int count = 0;
    for (SCList<DecoManager::Light>::Node* node = package->getLights().getHead(); node; node = node->next)
        ++count;
    return count;
}

void recompute(DecoManager::Light* light)
{
    // The identity stands for a light with no outer placement, so it is updated from its own
    // values alone. Called for all lights when the page opens, and for the current one after a
    // change of its type or a slider.
    matrix3d identity;
    identity.setIdentity();
    light->updateTransform(identity);
}

} // namespace

// Only works out the sizes; the buffers come with create. A resolution of 4 gives 4 * 4 + 1 = 17
// vertices, the centre and 16 tips, and 2 * 16 = 32 indices, two for each line. The indices are 16
// bits wide, so the resolution may be at most 255: at 256 the last tip would be number 65536,
// which wraps to 0.
Dialog::CreateDecoration::LightMarker::LightMarker(float markerRadius, int markerResolution)
    : radius(markerRadius), resolution(markerResolution), vertexCount(markerResolution * markerResolution + 1),
      indexCount(2 * markerResolution * markerResolution), vertices(nullptr), indices(nullptr)
{
}

// Builds the star: vertex 0 is the centre, the others lie on a sphere of the marker's radius. Old
// buffers are released first, so it can be called again without leaking them. Without a device the
// marker stays empty and draw does nothing.
void Dialog::CreateDecoration::LightMarker::create()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    release();
    if (!d3d)
        return;
    // A vertex is three floats, 12 bytes, which must agree with D3DFVF_XYZ and with the stride in
    // draw; an index takes 2 bytes. If either buffer fails both are given up, so no half-made
    // marker remains. The managed pool lets them outlive a device reset.
    if (FAILED(d3d->CreateVertexBuffer(UINT(vertexCount) * 12u, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED,
                                       &vertices, nullptr)) ||
        FAILED(d3d->CreateIndexBuffer(UINT(indexCount) * 2u, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                      &indices, nullptr))) {
        release();
        return;
    }
    float* position = nullptr;
    if (SUCCEEDED(vertices->Lock(0, 0, reinterpret_cast<void**>(&position), 0))) {
        const int n = resolution;
        position[0] = position[1] = position[2] = 0.0f;
        // The first three floats are the centre, so the tips start at the fourth.
        int at = 3;
        for (int i = 1; i <= n; ++i) {
            // Dividing by n + 1 keeps the rings off the poles, where all tips of a ring would fall
            // together. With n = 4 theta is 36, 72, 108 and 144 degrees.
            const float theta = float(i) * 3.14159265f / float(n + 1);
            for (int k = 1; k <= n; ++k) {
                // Starts at 1 and ends at the full turn, so no direction occurs twice: n = 4 gives
                // 90, 180, 270 and 360 degrees.
                const float phi = float(k) * 2.0f * 3.14159265f / float(n);
                position[at++] = radius * sinf(theta) * sinf(phi);
                position[at++] = radius * cosf(theta);
                position[at++] = radius * sinf(theta) * cosf(phi);
            }
        }
        vertices->Unlock();
    }
    uint16_t* index = nullptr;
    if (SUCCEEDED(indices->Lock(0, 0, reinterpret_cast<void**>(&index), 0))) {
        // Pairs of centre and tip, one line each. For j = 1 the elements 0 and 1 become 0 and 1;
        // for j = 16 the elements 30 and 31 become 0 and 16.
        for (int j = 1; j <= resolution * resolution; ++j) {
            index[2 * (j - 1)] = 0;
            index[2 * (j - 1) + 1] = uint16_t(j);
        }
        indices->Unlock();
    }
}

void Dialog::CreateDecoration::LightMarker::release()
{
    if (vertices)
        vertices->Release();
    if (indices)
        indices->Release();
    // Cleared so that a second release does nothing and draw sees that there is nothing to draw.
    vertices = nullptr;
    indices = nullptr;
}

// Sets no transform, so the star appears where the world matrix set by the caller puts it.
void Dialog::CreateDecoration::LightMarker::draw(const Color& colour)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d || !vertices || !indices)
        return;
    d3d->SetFVF(D3DFVF_XYZ);
    d3d->SetStreamSource(0, vertices, 0, 12);
    d3d->SetIndices(indices);
    // Colour and alpha both come from the texture factor, since the vertices hold positions only
    // and carry no colour of their own.
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    d3d->SetRenderState(D3DRS_TEXTUREFACTOR, colour.toARGB());
    // The count is in lines, not indices: 32 indices make 16 lines.
    d3d->DrawIndexedPrimitive(D3DPT_LINELIST, 0, 0, UINT(vertexCount), 0, UINT(indexCount / 2));
    // Stage 0 is set to fixed values, not to those found on entry. A caller that had others must
    // set them again; the texture factor, format, stream and indices also stay as set here.
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

// Goes from the package to the page, the opposite way to refreshFunctionsPage. Without a light the
// attribute items are greyed and their boxes cleared, while adding stays possible.
void Dialog::CreateDecoration::refreshLightPage(HWND page)
{
    page = pageWindow(page, pageLight);
    if (!page || !package)
        return;
    DecoManager::Light* light = package->getLights().getHead() ? package->getSelectedLight() : nullptr;
    const bool spot = light && light->isSpot();
    const bool textured = light && light->textured == 1;
    enableItems(page,
           {IDC_LIGHT_ATTRIBUTES, IDC_LIGHT_COLOR_LABEL, IDC_LIGHT_COLOR, IDC_LIGHT_POINT, IDC_LIGHT_SPOT,
            IDC_LIGHT_POWER_LABEL, IDC_LIGHT_POWER, IDC_LIGHT_POWER_TEXT, IDC_LIGHT_FLICKER_LABEL, IDC_LIGHT_FLICKER,
            IDC_LIGHT_FLICKER_TEXT, IDC_LIGHT_LENSFLARE, IDC_LIGHT_DEFOFF, IDC_LIGHT_SHADOW_GROUP, IDC_LIGHT_SHADOW,
            IDC_LIGHT_SHADOW_TEXT},
           light != nullptr);
    // Angle and texture apply to spot lights only; the button for opening an image also needs the
    // light to be textured already.
    enableItems(page,
           {IDC_LIGHT_ANGLE_LABEL, IDC_LIGHT_ANGLE, IDC_LIGHT_ANGLE_TEXT, IDC_LIGHT_TEXTURE_GROUP,
            IDC_LIGHT_NO_TEXTURE, IDC_LIGHT_USE_TEXTURE},
           spot);
    enableItems(page, {IDC_LIGHT_OPEN}, spot && textured);
    setChecked(page, IDC_LIGHT_POINT, light && !spot);
    setChecked(page, IDC_LIGHT_SPOT, spot);
    setChecked(page, IDC_LIGHT_NO_TEXTURE, light && !textured);
    setChecked(page, IDC_LIGHT_USE_TEXTURE, textured);
    setChecked(page, IDC_LIGHT_LENSFLARE, light && light->lensFlare() != 0);
    setChecked(page, IDC_LIGHT_DEFOFF, light && light->offByDefault != 0);
    const int count = lightCount(package);
    enableItems(page, {IDC_LIGHT_MANAGE, IDC_LIGHT_COUNT_LABEL, IDC_LIGHT_COUNT, IDC_LIGHT_ADD}, true);
    enableItems(page, {IDC_LIGHT_REMOVE}, count > 0);
    enableItems(page, {IDC_LIGHT_NEXT}, count > 1);
    setItemNumber(page, IDC_LIGHT_COUNT, L"%i", count);
    // The sliders work on these fields, so they are copied before the sliders are refreshed. If
    // this were left out after changing the current light, the next slider message would write the
    // previous light's power, angle, flicker and shadow resolution into the new one.
    if (light) {
        lightColour = light->colour;
        lightPower = light->intensity;
        coneAngle = light->coneAngle;
        flicker = light->flicker;
        shadowResolution = light->shadowResolution;
        powerSlider.refresh(page);
        coneSlider.refresh(page);
        flickerSlider.refresh(page);
        shadowSlider.refresh(page);
    }
    // The colour button is owner-drawn. Invalidating it brings WM_DRAWITEM, which paints it with
    // lightColour.
    InvalidateRect(GetDlgItem(page, IDC_LIGHT_COLOR), nullptr, TRUE);
}

void Dialog::CreateDecoration::openLightTexture(HWND page, DecoManager::Light* light)
{
    String path;
    // A null light ends the call before the file dialog opens, so callers need not test for one.
    // Cancelling leaves the light's present texture in place.
    if (!light || !DialogTools::askOpenFile(nullptr, path, pageWindow(page, pageLight), imageFilter, nullptr))
        return;
    light->texture.release();
    light->texture.loadFile(path, -1, -1, nullptr, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1, true);
    // Works on the loaded image, so it follows loadFile. The refresh at the end then finds
    // textured set and enables the button for opening another image.
    light->texture.makeWhiteAlphaMask();
    light->textured = 1;
    refreshLightPage(page);
}

// For changes in the number of lights. The Functions page is included because its light power,
// dimming and fire items depend on whether there is any light.
void Dialog::CreateDecoration::onLightsChanged()
{
    updateManipulators();
    refreshLightPage(nullptr);
    refreshFunctionsPage(nullptr);
}

INT_PTR CALLBACK Dialog::CreateDecoration::lightPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    CreateDecoration* self = CreateDecorationPage::editor();
    if (!self || !self->package)
        return message == WM_INITDIALOG ? TRUE : FALSE;
    DecoManager::Package* package = self->package;
    // Looked up anew for each message, so a light deleted by an earlier command is not met again
    // here.
    DecoManager::Light* light = package->getLights().getHead() ? package->getSelectedLight() : nullptr;
    switch (message) {
    case WM_INITDIALOG:
        for (SCList<DecoManager::Light>::Node* node = package->getLights().getHead(); node; node = node->next)
            recompute(node->element);
        // Lights read from a file carry no mark: the first is current, or none could be edited.
        if (package->getLights().getHead() && !package->getSelectedLight())
            package->getLights().getHead()->element->selected = 1;
        // The sliders are attached before refreshLightPage, which already shows their values.
        self->powerSlider.attach(page);
        self->coneSlider.attach(page);
        self->flickerSlider.attach(page);
        self->shadowSlider.attach(page);
        self->refreshLightPage(page);
        labelPage(page);
        return TRUE;
    case languageChanged:
        labelPage(page);
        return TRUE;
    case WM_DRAWITEM:
        if (wParam == IDC_LIGHT_COLOR && lParam)
            return DialogTools::drawPreviewButton(nullptr, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam),
                                                  &self->lightColour);
        break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_LIGHT_COLOR:
            if (light) {
                ArrayStack<Color, 16> custom;
                fillLightColours(custom);
                // The dialog works on lightColour, and the light takes it over only when the
                // choice is confirmed.
                if (DialogTools::chooseColor(custom, self->lightColour, page, 16))
                    light->colour = self->lightColour;
            }
            return TRUE;
        case IDC_LIGHT_ADD:
            // The new light becomes current, also when it is the first.
            if (DecoManager::Light* added = package->addLight())
                if (!package->getSelectedLight())
                    added->selected = 1;
            self->onLightsChanged();
            return TRUE;
        case IDC_LIGHT_REMOVE:
            if (light)
                package->deleteSelectedLight();
            self->onLightsChanged();
            return TRUE;
        // The number of lights stays the same, so the Functions page needs no refresh, but the
        // handles and the copied values must move to the new current light.
        case IDC_LIGHT_NEXT:
            package->selectNextLight();
            self->updateManipulators();
            self->refreshLightPage(page);
            return TRUE;
        case IDC_LIGHT_POINT:
        case IDC_LIGHT_SPOT:
            if (light) {
                if (itemChecked(page, IDC_LIGHT_POINT))
                    light->setSpot(false);
                else if (itemChecked(page, IDC_LIGHT_SPOT))
                    light->setSpot(true);
                recompute(light);
                self->updateManipulators();
                self->refreshLightPage(page);
            }
            return TRUE;
        case IDC_LIGHT_NO_TEXTURE:
        case IDC_LIGHT_USE_TEXTURE:
            if (light) {
                // Each command that finds the texture option set asks for a file, also when it was
                // set before; the other option drops the texture.
                if (!itemChecked(page, IDC_LIGHT_USE_TEXTURE)) {
                    light->resetTexture();
                    self->refreshLightPage(page);
                } else {
                    self->openLightTexture(page, light);
                }
            }
            return TRUE;
        case IDC_LIGHT_OPEN:
            self->openLightTexture(page, light);
            return TRUE;
        case IDC_LIGHT_DEFOFF:
            if (light)
                light->offByDefault = itemChecked(page, IDC_LIGHT_DEFOFF) ? 1 : 0;
            return TRUE;
        case IDC_LIGHT_LENSFLARE:
            if (light)
                light->setting = itemChecked(page, IDC_LIGHT_LENSFLARE) ? 1 : 0;
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    // Reached by messages not finished above, among them commands with other ids. The first slider
    // that handles the message ends the chain, so which one it was is not known, and all four
    // values are written. The three unchanged ones still equal the light's, as refreshLightPage
    // copied them from it.
    if (self->powerSlider.handleMessage(page, wParam, message, lParam) ||
        self->coneSlider.handleMessage(page, wParam, message, lParam) ||
        self->flickerSlider.handleMessage(page, wParam, message, lParam) ||
        self->shadowSlider.handleMessage(page, wParam, message, lParam)) {
        if (light) {
            light->intensity = self->lightPower;
            light->coneAngle = self->coneAngle;
            light->flicker = self->flicker;
            light->shadowResolution = self->shadowResolution;
            recompute(light);
        }
    }
    return FALSE;
}
