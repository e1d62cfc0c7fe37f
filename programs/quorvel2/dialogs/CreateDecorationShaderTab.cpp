// The decoration editor's Shader page: texture addressing and scaling, the material colours,
// transparency, alpha test, reflection and the culling and edge switches of the selected mesh.
#include "dialogs/CreateDecoration.h"
#include "dialogs/CreateDecorationPageTools.h"

#include "decorations/DecoMesh.h"
#include "decorations/DecoShader.h"

#include "resources/CreateDecorationResources.h"

#include "core/ArrayStack.h"

using namespace CreateDecorationPage;

namespace {

// Keeps three things in step: the page's controls, the editor's working values, and the shader of
// the selected mesh. refreshShaderPage carries mesh data into the working values and on to the
// controls. Slider messages run the other way, ending in applyShaderValues, while the switches and
// colour buttons write into the mesh straight from shaderPageProc. The working values belong to
// the editor and are shared by the sliders and the preview buttons, so a refresh has to follow a
// change of mesh before a slider is moved. A tree mesh is never written to here.
void labelPage(HWND page)
{
    setItemText(page, IDC_SHADER_TEXTURE_GROUP, L"Texture");
    setItemText(page, IDC_SHADER_WRAP, L"Wrap");
    setItemText(page, IDC_SHADER_CLAMP, L"Clamp");
    setItemText(page, IDC_SHADER_SCALING_LABEL, L"Scaling");
    setItemText(page, IDC_SHADER_TRANSPARENCY_GROUP, L"Transparency");
    setItemText(page, IDC_SHADER_ALPHATEST_GROUP, L"Alphatest");
    setItemText(page, IDC_SHADER_ALPHAREF_LABEL, L"Alpharef");
    setItemText(page, IDC_SHADER_OTHER_GROUP, L"Other");
    setItemText(page, IDC_SHADER_CULLING, L"BackfaceCulling");
    setItemText(page, IDC_SHADER_EDGES, L"EnhanceEdges");
    setItemText(page, IDC_SHADER_MATERIAL_GROUP, L"Material");
    setItemText(page, IDC_SHADER_DIFFUSE_LABEL, L"Diffuse", L":");
    setItemText(page, IDC_SHADER_AMBIENT_LABEL, L"Ambient", L":");
    setItemText(page, IDC_SHADER_EMISSIVE_LABEL, L"Emissive", L":");
    setItemText(page, IDC_SHADER_SPECULAR_LABEL, L"Specular", L":");
    setItemText(page, IDC_SHADER_POWER_LABEL, L"SpecularPower");
    setItemText(page, IDC_SHADER_REFLECTION_GROUP, L"Reflection");
    setItemText(page, IDC_SHADER_GLOBAL, L"Global");
    setItemText(page, IDC_SHADER_TEXALPHA, L"UseTexAlpha");
    setItemText(page, IDC_SHADER_REFLECTION_LABEL, L"ReflectionForce");
}

// A float channel as a byte, limited to 0..255.
int toByte(float value)
{
    // Adding 0.5 turns the cut of int() into rounding: 0.5 gives 127.5 + 0.5 = 128. The limits are
    // tested on the float, before the cast, so a large value such as 1e20 ends as 255 instead of
    // overflowing the int.
    const float scaled = value * 255.0f + 0.5f;
    return scaled <= 0.0f ? 0 : scaled >= 255.0f ? 255 : int(scaled);
}

// ColorARGB takes alpha first. A value with r 1, g 0.5, b 0 and a 1 becomes ColorARGB(255, 255,
// 128, 0).
Color toColor(const ColorValue& value)
{
    return Color::ColorARGB(toByte(value.a), toByte(value.r), toByte(value.g), toByte(value.b));
}

// The sixteen greys of the colour chooser.
void fillGreys(ArrayStack<Color, 16>& colours)
{
    // Steps of 17 reach both ends exactly: i = 0 is black, i = 5 gives 85 and i = 15 gives 255,
    // white.
    for (int i = 0; i < 16; ++i)
        *colours.at(i) = Color::ColorARGB(255, 17 * i, 17 * i, 17 * i);
}

} // namespace

// Loads the selected mesh's shader into the page. It runs when the page is created and again after
// a change of reflection mode. Without a page window it does nothing, so the working values stay
// untouched too.
void Dialog::CreateDecoration::refreshShaderPage(HWND page)
{
    page = pageWindow(page, pageShader);
    if (!page)
        return;
    SCList<DecoManager::Mesh>::Node* node = getSelectedMesh();
    // Stands in when nothing is selected, so the switches below have values to show. The reference
    // bound to it is used only within this function.
    const DecoManager::Shader defaults;
    const DecoManager::Shader& shader = node ? node->element->shader : defaults;
    // A tree counts as no selection, but shows its switches.
    DecoManager::Mesh* mesh = node && !node->element->tree ? node->element : nullptr;
    enableItems(page,
           {IDC_SHADER_TEXTURE_GROUP, IDC_SHADER_WRAP, IDC_SHADER_CLAMP, IDC_SHADER_SCALING_LABEL, IDC_SHADER_SCALING,
            IDC_SHADER_SCALING_TEXT, IDC_SHADER_MATERIAL_GROUP, IDC_SHADER_DIFFUSE_LABEL, IDC_SHADER_DIFFUSE,
            IDC_SHADER_AMBIENT_LABEL, IDC_SHADER_AMBIENT, IDC_SHADER_EMISSIVE_LABEL, IDC_SHADER_EMISSIVE,
            IDC_SHADER_SPECULAR_LABEL, IDC_SHADER_SPECULAR, IDC_SHADER_POWER_LABEL, IDC_SHADER_POWER,
            IDC_SHADER_POWER_TEXT, IDC_SHADER_TRANSPARENCY_GROUP, IDC_SHADER_TRANSPARENCY,
            IDC_SHADER_TRANSPARENCY_TEXT, IDC_SHADER_ALPHATEST_GROUP, IDC_SHADER_ALPHAREF_LABEL, IDC_SHADER_ALPHAREF,
            IDC_SHADER_ALPHAREF_TEXT, IDC_SHADER_REFLECTION_GROUP, IDC_SHADER_GLOBAL, IDC_SHADER_TEXALPHA,
            IDC_SHADER_OTHER_GROUP, IDC_SHADER_EDGES},
           mesh != nullptr);
    // The reflection strength can be set only in mode 0, the Global choice. With mode 1 its slider
    // is greyed, even though the mesh is otherwise editable.
    enableItems(page, {IDC_SHADER_REFLECTION_LABEL, IDC_SHADER_REFLECTION, IDC_SHADER_REFLECTION_TEXT},
           mesh && shader.reflectionMode == 0);
    // Each button is set from its own comparison, so an addressMode other than 1 or 3 leaves both
    // unchecked.
    setChecked(page, IDC_SHADER_WRAP, shader.addressMode == 1);
    setChecked(page, IDC_SHADER_CLAMP, shader.addressMode == 3);
    setChecked(page, IDC_SHADER_GLOBAL, shader.reflectionMode == 0);
    setChecked(page, IDC_SHADER_TEXALPHA, shader.reflectionMode == 1);
    setChecked(page, IDC_SHADER_CULLING, shader.backfaceCulling != 0);
    setChecked(page, IDC_SHADER_EDGES, shader.enhanceEdges != 0);
    // With no selection, or a tree, the working values and slider positions keep what the last
    // mesh left there.
    if (mesh) {
        textureScaling = shader.textureScale;
        specularPower = shader.material.power;
        alphaReference = shader.alphaReference;
        reflectionPower = shader.reflectionPower;
        // Transparency is the inverse of alpha: a diffuse alpha of 0.75 shows as 0.25. Just the
        // diffuse alpha is read, though applyShaderValues writes the result to all four colours.
        transparency = 1.0f - shader.material.diffuse.a;
        diffuse = toColor(shader.material.diffuse);
        ambient = toColor(shader.material.ambient);
        emissive = toColor(shader.material.emissive);
        specular = toColor(shader.material.specular);
        // The sliders are bound to the fields assigned above, so they are refreshed after those
        // assignments; earlier they would show the previous mesh.
        scalingSlider.refresh(page);
        specularSlider.refresh(page);
        transparencySlider.refresh(page);
        alphaSlider.refresh(page);
        reflectionSlider.refresh(page);
    }
    // The four colour buttons are owner-drawn. Invalidating them brings a new WM_DRAWITEM, which
    // paints the colours just loaded.
    for (int id : {IDC_SHADER_DIFFUSE, IDC_SHADER_AMBIENT, IDC_SHADER_EMISSIVE, IDC_SHADER_SPECULAR})
        InvalidateRect(GetDlgItem(page, id), nullptr, TRUE);
}

// Writes the slider values together, whichever slider moved. The ones that did not move must
// therefore already hold this mesh's values, which refreshShaderPage sees to; stale ones would
// overwrite the mesh's own settings.
void Dialog::CreateDecoration::applyShaderValues()
{
    SCList<DecoManager::Mesh>::Node* node = getSelectedMesh();
    if (!node || node->element->tree)
        return;
    DecoManager::Shader& shader = node->element->shader;
    shader.textureScale = textureScaling;
    // One alpha serves the whole material: a transparency of 0.3 puts 0.7 into all four colours.
    const float alpha = 1.0f - transparency;
    shader.material.specular.a = alpha;
    shader.material.emissive.a = alpha;
    shader.material.ambient.a = alpha;
    shader.material.diffuse.a = alpha;
    shader.material.power = specularPower;
    // The casts lose nothing, as initSliders limits both sliders to 0..255.
    shader.alphaReference = uint8_t(alphaReference);
    shader.reflectionPower = uint8_t(reflectionPower);
}

// Commands dealt with in the switch return at once. What breaks out of it is offered to the
// sliders at the end, and a slider that takes the message causes the mesh to be updated.
INT_PTR CALLBACK Dialog::CreateDecoration::shaderPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    CreateDecoration* self = CreateDecorationPage::editor();
    if (!self)
        return message == WM_INITDIALOG ? TRUE : FALSE;
    switch (message) {
    case WM_INITDIALOG:
        // The sliders are attached to the page before refreshShaderPage sets their positions on
        // it.
        self->scalingSlider.attach(page);
        self->specularSlider.attach(page);
        self->transparencySlider.attach(page);
        self->alphaSlider.attach(page);
        self->reflectionSlider.attach(page);
        self->refreshShaderPage(page);
        labelPage(page);
        return TRUE;
    case languageChanged:
        labelPage(page);
        return TRUE;
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        const Color* colour = nullptr;
        // For WM_DRAWITEM wParam is the control's id. An id other than the four colour buttons
        // leaves colour null and goes on to the sliders.
        switch (wParam) {
        case IDC_SHADER_DIFFUSE:
            colour = &self->diffuse;
            break;
        case IDC_SHADER_AMBIENT:
            colour = &self->ambient;
            break;
        case IDC_SHADER_EMISSIVE:
            colour = &self->emissive;
            break;
        case IDC_SHADER_SPECULAR:
            colour = &self->specular;
            break;
        default:
            break;
        }
        if (colour && item)
            return DialogTools::drawPreviewButton(nullptr, item, colour);
        break;
    }
    case WM_COMMAND: {
        // A tree is left as it is.
        SCList<DecoManager::Mesh>::Node* node = self->getSelectedMesh();
        DecoManager::Mesh* mesh = node && !node->element->tree ? node->element : nullptr;
        const int id = LOWORD(wParam);
        // A colour button fills both pointers: colour is the working copy the preview shows,
        // target the channel set inside the mesh. Without an editable mesh target stays null, and
        // no chooser opens.
        Color* colour = nullptr;
        ColorValue* target = nullptr;
        switch (id) {
        case IDC_SHADER_DIFFUSE:
            colour = &self->diffuse;
            target = mesh ? &mesh->shader.material.diffuse : nullptr;
            break;
        case IDC_SHADER_AMBIENT:
            colour = &self->ambient;
            target = mesh ? &mesh->shader.material.ambient : nullptr;
            break;
        case IDC_SHADER_EMISSIVE:
            colour = &self->emissive;
            target = mesh ? &mesh->shader.material.emissive : nullptr;
            break;
        case IDC_SHADER_SPECULAR:
            colour = &self->specular;
            target = mesh ? &mesh->shader.material.specular : nullptr;
            break;
        case IDC_SHADER_GLOBAL:
        case IDC_SHADER_TEXALPHA:
            if (mesh) {
                if (itemChecked(page, IDC_SHADER_GLOBAL))
                    mesh->shader.reflectionMode = 0;
                if (itemChecked(page, IDC_SHADER_TEXALPHA))
                    mesh->shader.reflectionMode = 1;
                // The mode decides whether the reflection strength is enabled, so the page is
                // refreshed after the change.
                self->refreshShaderPage(page);
            }
            return TRUE;
        case IDC_SHADER_WRAP:
        case IDC_SHADER_CLAMP:
            if (mesh) {
                // The buttons' state is read, not the id that was clicked. The values written are
                // the ones refreshShaderPage compares with.
                if (itemChecked(page, IDC_SHADER_WRAP))
                    mesh->shader.addressMode = 1;
                if (itemChecked(page, IDC_SHADER_CLAMP))
                    mesh->shader.addressMode = 3;
            }
            return TRUE;
        case IDC_SHADER_EDGES:
            if (mesh)
                mesh->shader.enhanceEdges = itemChecked(page, IDC_SHADER_EDGES) ? 1 : 0;
            return TRUE;
        case IDC_SHADER_CULLING:
            if (mesh)
                mesh->shader.backfaceCulling = itemChecked(page, IDC_SHADER_CULLING) ? 1 : 0;
            return TRUE;
        default:
            break;
        }
        if (colour && target) {
            ArrayStack<Color, 16> custom;
            fillGreys(custom);
            // The chooser works on the working copy. When it is accepted the bytes go back as
            // fractions: 128 becomes 128 / 255, about 0.502, which toByte turns into 128 again.
            // Otherwise the mesh is left alone.
            if (DialogTools::chooseColor(custom, *colour, page, 16)) {
                // The alpha stays what the transparency made it.
                target->r = colour->r / 255.0f;
                target->g = colour->g / 255.0f;
                target->b = colour->b / 255.0f;
            }
            return TRUE;
        }
        break;
    }
    default:
        break;
    }
    // The || chain stops at the first slider that takes the message, so at most one handles it,
    // and the mesh is written once.
    if (self->scalingSlider.handleMessage(page, wParam, message, lParam) ||
        self->specularSlider.handleMessage(page, wParam, message, lParam) ||
        self->transparencySlider.handleMessage(page, wParam, message, lParam) ||
        self->alphaSlider.handleMessage(page, wParam, message, lParam) ||
        self->reflectionSlider.handleMessage(page, wParam, message, lParam))
        self->applyShaderValues();
    return FALSE;
}
