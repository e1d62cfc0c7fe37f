// The icons' pictures and look: the shared mesh, link arrow and system image list; the shell
// icon and thumbnail composed on the style's base; the periodic shell-icon check; the render
// states; and the caption that fades in near the mouse.
#include "workspace/Icon.h"

#include "workspace/Workspace.h"

#include "core/Image.h"
#include "core/Resource.h"
#include "platform/OSVersion.h"
#include "platform/ShellFolder.h"
#include "platform/ShellIcon.h"
#include "platform/ShellLink.h"
#include "platform/ShellServices.h"
#include "render/Device.h"
#include "render/DeviceLight.h"
#include "render/EnvMap.h"
#include "render/Shader.h"
#include "render/TextWidget.h"
#include "render/TextureLevelLock.h"
#include "render/UserInterface.h"
#include "scene/Entity.h"
#include "scene/Mesh.h"
#include "scene/MeshTools.h"
#include "scene/SubEntity.h"

#include <commoncontrols.h>
#include <mmsystem.h>
#include <shlobj.h>

#include <math.h>

// Builds each desktop icon's picture and draws it with its caption. A picture comes from a shell
// icon (loadTexFromIcon) or from a thumbnail that run fetches and applyThumbnail turns into a
// texture; both end in updateTex, which composes it and hands it to the part through
// refreshMaterial. The mesh, arrow textures, image list, job list and reflection map sit in one
// shared state that initShared fills and releaseShared empties. checkShellIcons is to be called
// repeatedly: it collects finished thumbnails and spreads the shell queries over a period.
// postRender places and fades each caption.
int Icon::fadeInFilenames = 1;
float Icon::fadeInDistance = 150.0f;
int Icon::dynamicPointer = 1;
int Icon::shortcutArrows = 1;
int Icon::thumbFolders = 1;
int Icon::thumbFiles = 1;
uint32_t Icon::highlightColour = 0x68316AC5u;
// The low three bytes colour the box behind a selected caption. The top byte is the full opacity
// of captions in postRender: 0xD7 is 215.
uint32_t Icon::textHighlightColour = 0xD7316AC5u;
// Only the red, green and blue last on screen; postRender overwrites a caption's alpha whenever it
// shows it.
uint32_t Icon::captionColour = 0xC8FFFFFFu;
int Icon::captionWidth = 95;
// Index 0 is the face of selected icons, index 1 that of the others. createDrawing makes no
// caption while index 1 is null.
UserInterface::UIFont::Face* Icon::fonts[2] = {nullptr, nullptr};
const vec3d Icon::tileSize(1.0f, 1.0f, 0.12f);
int Icon::largestIcon = 256;
int Icon::quarterArrow = 1;
// Borrowed from the shared state, which owns the list. It is null before initShared and after
// releaseShared, and requestImage then queues nothing.
TCList* Icon::jobs = nullptr;
// The window whose client coordinates the mouse is measured in. While it is null the mouse counts
// as far away, so captions that depend on distance stay faded out.
HWND Icon::viewWindow = nullptr;

namespace {

// The icon mesh's import transform: x and y turned over, z flattened, all at 0.004.
matrix3d meshTransform()
{
    matrix3d m;
    m.setIdentity();
    // Negating both x and y is a half turn about z, not a mirroring, so the triangles keep their
    // winding. A model x of 100 becomes -0.4.
    m.setAxes(vec3d(-0.004f, 0.0f, 0.0f), vec3d(0.0f, -0.004f, 0.0f), vec3d(0.0f, 0.0f, 0.0036f), vec3d());
    return m;
}

struct Shared
{
    std::unique_ptr<EntityManager::Entity::SourceMesh> mesh;
    Icon::TexManager arrows;
    // Holds a COM reference taken in initShared; releaseShared gives it back.
    IImageList* imageList = nullptr;
    std::unique_ptr<TCList> jobs;
    // The room as the icons reflect it.
    std::unique_ptr<EnvMap> reflection;
    // DWORD(-1) means that no period has begun; the next checkShellIcons then starts one at the
    // current time.
    DWORD periodStart = DWORD(-1);
    // Flips between 1 and 0 at the end of a period. An icon whose refreshMark equals it has had
    // its check in this round.
    int32_t roundMarker = 1;
    int ready = 0;
};

Shared& shared()
{
    static Shared state;
    return state;
}

const IID imageListId = {0x46EB5926, 0x582E, 0x4017, {0x9F, 0xDF, 0xE8, 0x99, 0x8D, 0xAA, 0x09, 0x50}};

// The icon tile: the resource's model, or a box of the tile's size where the program has none.
EntityManager::Entity::SourceMesh& iconMesh()
{
    // The mesh is built on the first call and then shared by the icons' parts, until releaseShared
    // drops it.
    Shared& state = shared();
    if (!state.mesh) {
        state.mesh.reset(new EntityManager::Entity::SourceMesh(String(L"QVIcon")));
        Resource model(271, MAKEINTRESOURCEW(10));
        if (!model.isOpen() || MeshTools::readREM(meshTransform(), *state.mesh, model) != 1 ||
            state.mesh->indexCount() == 0) {
            // A failed read may have left some geometry behind, so the mesh is emptied before the
            // box goes in.
            state.mesh->clear();
            state.mesh->addBox(matrix3d(), Icon::tileSize, false, vec3d(1.0f, 1.0f, 1.0f));
            state.mesh->updateBounds();
        }
        if (model.isOpen())
            model.close();
    }
    return *state.mesh;
}

// The shell's shortcut overlay: from the system image list, else the shell's icon 29.
HICON linkOverlayIcon()
{
    // Reads the shared image list, so initShared must have set that first. The caller owns the
    // returned icon and has to destroy it; the result is null if both sources fail.
    OSVersion& os = OSVersion::instance();
    const int overlay = os.isWindows7() ? 4 : os.isWindowsVista() ? 3 : 1;
    HICON icon = nullptr;
    if (IImageList* list = shared().imageList) {
        int index = -1;
        if (SUCCEEDED(list->GetOverlayImage(overlay, &index)) && index >= 0)
            list->GetIcon(index, 0, &icon);
    }
    if (!icon)
        icon = WinShell::extractSystemIcon(true, 29);
    return icon;
}

// Draws the overlay into level 0 of the destination at (fx, fy) by the alpha rule with the
// alpha value, then rebuilds the levels below (the overlay may have fewer levels).
void overlayLevelZero(StructTexture& destination, const StructTexture& overlay, float fx, float fy, int alpha)
{
    // Does nothing if either texture is missing, if both are the same one, or if the overlay is
    // larger than the destination in either direction. Both must have four bytes a texel.
    IDirect3DTexture9* to = destination.isEmpty() ? nullptr : destination.getD3DTexture();
    IDirect3DTexture9* from = overlay.isEmpty() ? nullptr : overlay.getD3DTexture();
    if (!to || !from || to == from)
        return;
    {
        // The inner block ends both locks before buildMipLevels runs on the destination.
        TextureLevelLock target(to, 0, 0);
        TextureLevelLock source(from, 0, D3DLOCK_READONLY);
        if (!target.isLocked() || !source.isLocked() || target.bytes != 4 || source.bytes != 4 ||
            source.width > target.width || source.height > target.height)
            return;
        // The factors share out the free space: 0 is left or top, 1 is right or bottom. A 32-wide
        // overlay on a 64-wide picture with fy = 1 starts at row 32.
        const int x0 = int(fx * float(target.width - source.width));
        const int y0 = int(fy * float(target.height - source.height));
        for (int y = 0; y < source.height; ++y)
            for (int x = 0; x < source.width; ++x) {
                const uint8_t* s = source.texel(x, y);
                uint8_t* d = target.texel(x0 + x, y0 + y);
                // The shift divides by 256 instead of 255, so values come out slightly low: an
                // opaque 255 is written as 254, and a 100 under a fully clear texel becomes 99. An
                // alpha argument of -1 uses the overlay's own alpha as the value.
                const int sa = s[3];
                for (int c = 0; c < 3; ++c)
                    d[c] = uint8_t((s[c] * sa + d[c] * (255 - sa)) >> 8);
                d[3] = uint8_t(((alpha == -1 ? sa : alpha) * sa + d[3] * (255 - sa)) >> 8);
            }
    }
    destination.buildMipLevels();
}

} // namespace

// ---- The caption widget: the icon's name on the interface layer, with a box while selected.

class Icon::Caption : public UserInterface::Text
{
public:
    // Starts with the look of an unselected icon: the normal face and at most two lines.
    // updateCaptionLook switches it when the selection changes.
    Caption(Icon& icon, D3D::Device::SwapChain* view)
        : UserInterface::Text(view, Icon::fonts[1], 0, Icon::captionWidth, 2, 0.5f, 0.1f), owner(icon)
    {
        colour = Color::fromARGB(Icon::captionColour);
        alignment = alignLeft;
    }

    // The background box behind a selected icon's text.
    void onPlaced() override
    {
        IDirect3DDevice9* device = D3D::Device::device;
        if (!device || colour.a == 0 || !owner.selected)
            return;
        struct Vertex
        {
            float x, y, z, rhw;
            DWORD colour;
        };
        // The box takes the text's current alpha, so both fade together. With colour.a at 0x80,
        // 0xD7316AC5 becomes 0x80316AC5.
        const DWORD fill = (Icon::textHighlightColour & 0x00FFFFFFu) | (DWORD(colour.a) << 24);
        const float l = area.min.x - 2.0f, t = area.min.y - 1.0f, r = area.max.x + 2.0f, b = area.max.y + 1.0f;
        const Vertex quad[4] = {{l, t, 0.0f, 1.0f, fill}, {r, t, 0.0f, 1.0f, fill}, {l, b, 0.0f, 1.0f, fill},
                                {r, b, 0.0f, 1.0f, fill}};
        // The corners are already in screen coordinates, and stage 0 is set to pass on the plain
        // vertex colour with no texture.
        device->SetTexture(0, nullptr);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        // Puts stage 0 back to modulating, so that what is drawn next through it gets its texture
        // again.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    }

    // A plain reference: the icon must outlive its caption, which it deletes in destroyCaption.
    Icon& owner;
};

// ---- Shared state

const ItemIDList& Icon::getSpecialItemList(int itemKind)
{
    static const wchar_t* const names[10] = {
        L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", L"::{645FF040-5081-101B-9F08-00AA002F954E}",
        L"::{450D8FBA-AD25-11D0-98A8-0800361B1103}", L"::{208D2C60-3AEA-1069-A2D7-08002B30309D}",
        L"::{59031a47-3f72-44a7-89c5-5595fe6b30ee}", L"::{21EC2020-3AEA-1069-A2DD-08002B30309D}",
        L"::{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}", L"::{871C5380-42A0-1069-A2EA-08002B30309D}",
        L"::{26EE0668-A00A-44D7-9371-BEB064C98683}", nullptr};
    static ItemIDList lists[9];
    // The lists are parsed once, on the first call, and handed out by reference afterwards. The
    // loop stops before the null tenth name.
    static int made = 0;
    if (!made) {
        made = 1;
        for (int i = 0; i < 9; ++i)
            lists[i] = ItemIDList::fromPath(String(names[i]));
    }
    // The kinds are single bits, so kind 1 << n gives lists[n - 2]: 8 gives 1 and 1024 gives 8.
    // Any other kind falls to the first list.
    switch (itemKind) {
    case 8: return lists[1];
    case 16: return lists[2];
    case 32: return lists[3];
    case 64: return lists[4];
    case 128: return lists[5];
    case 256: return lists[6];
    case 512: return lists[7];
    case 1024: return lists[8];
    default: return lists[0];
    }
}

Icon::TexManager& Icon::linkArrows()
{
    return shared().arrows;
}

String Icon::getSpecialItemName(int itemKind)
{
    // Kinds 1 and 2 are folders and files, which have no entry in the table; without this test
    // they would get the name of the first special item.
    if (itemKind == 1 || itemKind == 2)
        return String();
    wchar_t buffer[ItemIDList::nameSize] = {0};
    return String(getSpecialItemList(itemKind).getDisplayName(buffer, SHGDN_NORMAL));
}

// Runs once until releaseShared clears the ready flag. The image list has to be fetched before
// linkOverlayIcon, which looks there first.
void Icon::initShared()
{
    Shared& state = shared();
    if (state.ready)
        return;
    state.ready = 1;
    OSVersion& os = OSVersion::instance();
    largestIcon = os.isWindowsVista() || os.isWindows7() ? 256 : 96;
    quarterArrow = os.isWindowsVista() || os.isWindows7() ? 1 : 0;
    if (!state.jobs)
        state.jobs.reset(new TCList(-1));
    jobs = state.jobs.get();
    void* list = nullptr;
    if (SUCCEEDED(WinShell::getShellImageList(SHIL_EXTRALARGE, imageListId, &list)))
        state.imageList = static_cast<IImageList*>(list);
    if (HICON overlay = linkOverlayIcon()) {
        const Color clear = Color::fromARGB(0x00FFFFFFu);
        state.arrows.reset().createFromIcon(overlay, String(L"Link"), &clear, 0, false);
        // The arrow textures are made by now, so the icon handle can go.
        DestroyIcon(overlay);
    }
    WidgetEntity::loadHighlightTextures(highlightColour);
    WidgetEntity::loadSounds();
    iconMesh();
}

namespace {

// Before a reset: the icons bind the map at each draw and nothing unbinds it after, and a
// device-pool texture still bound keeps the device from being reset.
void unbindReflection(void*)
{
    if (IDirect3DDevice9* device = D3D::Device::device)
        device->SetTexture(1, nullptr);
}

} // namespace

// Makes the map only once; later calls return while it exists. Icons that are already there are
// refreshed, because their second texture slot is still empty.
void Icon::createReflection(D3D::Device::SwapChain* view, EnvMap::Interface* painter)
{
    Shared& state = shared();
    if (state.reflection || !view || !painter)
        return;
    D3D::getDevice()->addResetHook(D3D::Device::releaseEnvironmentMaps, unbindReflection, nullptr);
    state.reflection.reset(new EnvMap(painter, EnvMap::kindDynamic, false));
    state.reflection->create(view, EnvMap::modeCopyLevels, 64, 1);
    for (Icon* icon : icons)
        icon->refreshMaterial();
}

// Opens and closes a scene of its own, so it must be called outside any other BeginScene and
// EndScene pair.
void Icon::updateReflection(int minInterval)
{
    Shared& state = shared();
    IDirect3DDevice9* device = D3D::Device::device;
    if (!state.reflection || !device || !D3D::getDevice()->isReady())
        return;
    device->BeginScene();
    state.reflection->update(vec3d(0.0f, 0.0f, 5.25f), minInterval, nullptr);
    device->EndScene();
}

StructTexture* Icon::reflectionTexture()
{
    EnvMap* map = shared().reflection.get();
    return map ? map->getTexture() : nullptr;
}

// Before initShared the colour is only stored, and initShared loads the textures with it.
void Icon::setHighlightColour(uint32_t colour)
{
    highlightColour = colour;
    if (shared().ready)
        WidgetEntity::loadHighlightTextures(colour);
    // Every part takes the new looks (a part holds its own handle of the texture).
    for (Icon* icon : icons)
        if (icon->part) {
            icon->part->material.textures[2].assign(WidgetEntity::highlightA);
            icon->part->updateShader();
        }
}

// The job list is emptied before it is destroyed, since its entries point at icons. Clearing the
// ready flag at the end lets initShared build everything anew.
void Icon::releaseShared()
{
    Shared& state = shared();
    if (state.jobs)
        state.jobs->clear();
    jobs = nullptr;
    state.jobs.reset();
    if (state.imageList)
        state.imageList->Release();
    state.imageList = nullptr;
    state.arrows.clear();
    state.mesh.reset();
    if (state.reflection) {
        state.reflection->release();
        // Must name the same three arguments as the addResetHook call in createReflection.
        D3D::getDevice()->removeResetHook(D3D::Device::releaseEnvironmentMaps, unbindReflection, nullptr);
    }
    state.reflection.reset();
    WidgetEntity::releaseHighlightTextures();
    WidgetEntity::releaseSounds();
    Style::release();
    state.periodStart = DWORD(-1);
    state.ready = 0;
}

// ---- Drawing

void Icon::createDrawing()
{
    if (!manager || !manager->view)
        return;
    // setRenderStates sets up the part's states, while bindReflection runs at each draw. The
    // picture itself arrives later through refreshMaterial.
    part = addHighlightPart(iconMesh(), ShaderCallback(setRenderStates, nullptr), true, false, false,
                            DrawCallback(bindReflection, nullptr));
    if (part)
        part->material.cullSetting = ShaderMethod::cullNone;
    if (manager->view->userInterface && fonts[1])
        caption = new Caption(*this, manager->view);
}

void Icon::destroyCaption()
{
    delete caption;
    caption = nullptr;
}

void Icon::showCaptionWidget(bool on)
{
    if (!caption)
        return;
    if (on)
        caption->show();
    else
        caption->hide();
}

void Icon::setCaptionText()
{
    if (!caption)
        return;
    caption->setText(name.getText());
    caption->calc();
}

// A selected icon's caption moves to layer 1, loses the two-line limit and takes face 0. A null
// face leaves the old one in place. The changed flag is set before calc so that the text is laid
// out again.
void Icon::updateCaptionLook()
{
    if (!caption)
        return;
    caption->setLayer(selected ? 1 : 0);
    caption->maxLines = selected ? -1 : 2;
    UserInterface::UIFont::Face* face = fonts[selected ? 0 : 1];
    if (face)
        caption->face = face;
    caption->changed = 1;
    caption->calc();
}

// The stored alpha is kept: 0xC8FFFFFF with a colour of 0xFF102030 becomes 0xC8102030. The
// widgets' own alpha is left alone because postRender drives it.
void Icon::setAllCaptionColors(uint32_t colour)
{
    captionColour = (captionColour & 0xFF000000u) | (colour & 0x00FFFFFFu);
    for (Icon* icon : icons)
        if (icon->caption) {
            icon->caption->colour.r = uint8_t(colour >> 16);
            icon->caption->colour.g = uint8_t(colour >> 8);
            icon->caption->colour.b = uint8_t(colour);
        }
}

void Icon::setAllCaptionWidths(int width)
{
    captionWidth = width;
    for (Icon* icon : icons)
        if (icon->caption) {
            icon->caption->wrapWidth = width;
            icon->caption->changed = 1;
            icon->caption->calc();
        }
}

// Changes captions that already exist; icons created while there was no normal face do not gain
// one here.
void Icon::setFonts(UserInterface::UIFont::Face* selectedFace, UserInterface::UIFont::Face* normalFace)
{
    fonts[0] = selectedFace;
    fonts[1] = normalFace;
    for (Icon* icon : icons)
        if (icon->caption) {
            icon->caption->face = fonts[icon->selected ? 0 : 1];
            icon->caption->changed = 1;
            icon->caption->calc();
        }
}

UserInterface::UIFont::Face* Icon::captionFace() const
{
    return caption ? caption->getFont() : nullptr;
}

// Call this after the picture or the reflection map changes, as the part holds its own handles.
// Slot 0 is the picture, slot 1 the reflection and slot 2 the highlight.
void Icon::refreshMaterial()
{
    if (!part)
        return;
    part->material.textures[0].assign(picture);
    if (StructTexture* reflection = reflectionTexture())
        part->material.textures[1].assign(*reflection);
    part->updateShader();
}

void Icon::bindReflection(EntityManager::Entity*, void*, Shader& material)
{
    if (!material.textures[1].isEmpty())
        material.textures[1].bind(1);
}

void Icon::setRenderStates(EntityManager::Entity* owner, void*, Shader& material)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    // The casts are unchecked, so this callback may be given only to parts whose owner is an Icon.
    const Icon* icon = static_cast<const Icon*>(static_cast<const QVEntity*>(static_cast<const GrabEntity*>(owner)));
    device->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(&material.material));
    material.textures[0].bind(0);
    // The light tints the picture's colour, but its alpha passes unlit, because stage 1 uses that
    // alpha as the weight of the reflection.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Stage 1: the room's reflection where the composed picture's alpha lets it show; without
    // the map the picture passes on. Either way the stage gives the ghost's alpha.
    if (material.textures[1].isEmpty()) {
        device->SetTexture(1, nullptr);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    } else {
        // The map itself is bound at each draw (bindReflection): a recorded state block would
        // hold the device-pool cube and keep the device from being reset.
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDCURRENTALPHA);
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        D3D::setReflectionTexCoords(1);
    }
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    // The picture's alpha has done its work as a weight, so the constant 127 replaces it here. A
    // cut or hidden icon is thus blended at about half strength.
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(127, 255, 255, 255));
    const bool ghost = icon->cut || icon->hiddenItem;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, ghost ? TRUE : FALSE);
    if (ghost) {
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    // Stage 2: the highlight blended in by its own alpha while selected.
    if (icon->isSelected() && !material.textures[2].isEmpty()) {
        material.textures[2].bind(2);
        device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
        device->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(2, D3DTSS_COLORARG2, D3DTA_CURRENT);
        // Alpha passes through unchanged, so a selected ghost stays half transparent.
        device->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(2, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        device->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, 0);
        device->SetTextureStageState(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        device->SetSamplerState(2, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(2, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->SetSamplerState(2, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    } else {
        // Device states outlast a draw, so the coordinate set and the filters that a selected icon
        // changed are put back here.
        device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        device->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, 2);
        device->SetSamplerState(2, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(2, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(2, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    }
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    material.applyTextureTransforms();
}

// ---- Pictures

// The factors are single-precision values; the products are kept wider, so 100 gives 254.
int Icon::styleAlpha(int percent)
{
    return int(double(percent) * double(2.55f));
}

int Icon::pictureAlpha(int styleAlphaValue)
{
    // The product is cut down to a whole number: 254 gives 43, and values up to 5 give 0.
    return int(double(styleAlphaValue) * double(0.17f));
}

int Icon::getShellIconIndex() const
{
    // Asks the desktop folder first, then the shell by the absolute list. 0 stands for failure
    // too, which is why reloadShellIcon and checkShellIcons ignore a 0 and keep the present
    // picture.
    int index = workspace.getDesktopFolder().getIconIndex(relativeList);
    if (index == -1) {
        SHFILEINFOW info = {};
        if (absoluteList.getFileInfo(SHGFI_SYSICONINDEX | SHGFI_PIDL, info))
            index = info.iIcon;
        else
            index = 0;
    }
    return index;
}

void Icon::loadShellIcon()
{
    loadTexFromIcon(getShellIconIndex());
}

void Icon::reloadShellIcon()
{
    if (kind != 1 && kind != 2)
        return;
    const int index = getShellIconIndex();
    if (index != 0 && index != shellIconIndex)
        loadTexFromIcon(index);
}

void Icon::loadTexFromIcon(int index)
{
    shellIconIndex = index;
    // The flag says that a thumbnail is on show. Clearing it lets applyThumbnail replace the shell
    // icon and puts the icon back into the periodic check.
    image.inUse = 0;
    if (!D3D::getDevice() || !D3D::getDevice()->isReady())
        return;
    HICON icon = WinShell::extractItemIcon(workspace.getDesktopFolder(), relativeList, 64, largestIcon);
    // The index is used only as a fallback, when the item's own icon cannot be extracted.
    if (!icon && shared().imageList && index >= 0)
        shared().imageList->GetIcon(index, 0, &icon);
    if (!icon)
        return;
    StructTexture source;
    const Color clear = Color::fromARGB(0x00FFFFFFu);
    source.createFromIcon(icon, String(L"Icon"), &clear, 0, false);
    DestroyIcon(icon);
    updateTex(source);
}

// Draws the link arrow into the source itself, then lays the source over a copy of the style's
// base. At a transparency of 100 the base's alpha is scaled by 254/255 and the source is blended
// with the value 43.
void Icon::updateTex(StructTexture& source)
{
    if (source.isEmpty())
        return;
    const int b = styleAlpha(Style::transparency);
    const int c = pictureAlpha(b);
    const int w = int(source.getLevelDesc(0).Width);
    if (link && shortcutArrows && shared().arrows.hasTextures()) {
        if (quarterArrow) {
            // Takes an arrow of half the width and puts it at the bottom left: a 256-wide picture
            // gets a 128-wide arrow, from column 0 and row 128.
            overlayLevelZero(source, shared().arrows.getTex(w / 2), 0.0f, 1.0f, 255);
        } else {
            StructTexture& arrow = shared().arrows.getTex(w);
            // This arrow covers the whole picture, so it is drawn only if the sizes match exactly.
            if (int(arrow.getLevelDesc(0).Width) == w && arrow.getLevelDesc(0).Height == source.getLevelDesc(0).Height)
                overlayLevelZero(source, arrow, 0.0f, 0.0f, 255);
        }
    }
    StructTexture& base = Style::textures.getTex(w);
    if (!base.isEmpty() && picture.copy(base)) {
        ColorValue factor = ColorValue::ColorValueARGB(float(b) / 255.0f, 1.0f, 1.0f, 1.0f);
        picture.multiply(factor);
        StructTexture::blend(picture, source, c, true, 0.0f, 0.0f);
    } else {
        // No base: the picture alone.
        picture.copy(source);
    }
    tint = Style::average;
    tint.a = uint8_t(b);
    refreshMaterial();
    if (workspace.host)
        workspace.host->wakeLoop();
}

uint64_t Icon::getFileStamp() const
{
    WIN32_FIND_DATAW data = {};
    if (FAILED(absoluteList.getFindData(data)))
        return 0;
    // Joins the two halves of the last write time into one number; 0 means that the file's data
    // could not be read.
    return (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

void Icon::requestImage()
{
    if (!thumbFolders && !thumbFiles)
        return;
    bool isFolder = kind == 1, isFile = kind == 2;
    // A link to a folder follows the folder setting. The target is split because its attributes
    // are asked of the parent folder.
    if (isFile && link) {
        const ItemIDList target = linkTarget(nullptr);
        if (!target.isEmpty()) {
            ItemIDList parent, last;
            ItemIDList::split(target, parent, &last);
            if (ShellFolder::fromItemIDList(parent).getAttributesOf(last, SFGAO_FOLDER) & SFGAO_FOLDER) {
                isFolder = true;
                isFile = false;
            }
        }
    }
    if (!((isFolder && thumbFolders) || (isFile && thumbFiles)))
        return;
    if (kind == 2) {
        const uint64_t stamp = getFileStamp();
        // A file whose thumbnail is on show is fetched again only if its write time has changed.
        // Folders are queued at each request.
        if (image.inUse && stamp == fileStamp)
            return;
        fileStamp = stamp;
    }
    if (!jobs)
        return;
    // The earlier job is taken out first, so an icon has at most one entry waiting.
    if (jobHandle)
        jobs->remove(jobHandle);
    jobHandle = jobs->add(this);
}

// The job queued by requestImage. It only fills the image's pixels; applyThumbnail makes the
// texture later. If earlier pixels still wait to be collected, it leaves them.
void Icon::run()
{
    if (image.getData())
        return;
    image.freeData();
    String sourcePath;
    ItemIDList sourceList;
    if (kind == 2 && link) {
        sourceList = linkTarget(&sourcePath);
    } else {
        sourcePath = getPath();
        sourceList.assign(absoluteList);
    }
    image.fetch(relativeList, stampTime(), kind == 2, true, sourceList, sourcePath);
    // A thumbnail was on show but the fetch gave none. An index of -1 differs from any real one,
    // so the next due check loads the shell icon again.
    if (image.inUse && !image.getData())
        shellIconIndex = -1;
    image.inUse = 0;
}

// True means that a thumbnail is on show, so the caller need not look after the shell icon. Only
// pixels of exactly 64 by 64 are accepted.
bool Icon::applyThumbnail()
{
    if (image.inUse)
        return true;
    if (!image.getData() || image.width != 64 || image.height != 64)
        return false;
    Image pixels;
    pixels.data = reinterpret_cast<uint8_t*>(image.getData());
    pixels.palette = nullptr;
    pixels.width = 64;
    pixels.height = 64;
    pixels.format = formatColor;
    StructTexture texture;
    texture.createFromImage(String(L"Icon"), &pixels, nullptr, 0, false, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    updateTex(texture);
    // The pixels are freed only after the texture is made from them; the flag then marks the
    // thumbnail as shown.
    image.freeData();
    image.inUse = 1;
    return true;
}

// Each icon is checked once a round, when the elapsed share of the period reaches its
// refreshPhase. With a period of 10000 ms, a phase of 0.3 falls due at the first call 3000 ms or
// more after the start. A period of 0 makes all icons due at once.
void Icon::checkShellIcons(DWORD period)
{
    Shared& state = shared();
    const DWORD now = timeGetTime();
    if (state.periodStart == DWORD(-1))
        state.periodStart = now;
    // Unsigned subtraction keeps the elapsed time right when the timer wraps: from 0xFFFFFF9C to
    // 100 is 200 ms.
    const float x = period ? float(now - state.periodStart) / float(period) : 1.0f;
    for (Icon* icon : icons) {
        // applyThumbnail comes first so that finished thumbnails are taken up at every call,
        // whatever the icon's phase.
        if (icon->applyThumbnail() || (icon->kind != 1 && icon->kind != 2) || icon->refreshMark == state.roundMarker ||
            icon->refreshPhase > x)
            continue;
        const int index = icon->getShellIconIndex();
        if (index != 0 && index != icon->shellIconIndex)
            icon->loadTexFromIcon(index);
        icon->refreshMark = state.roundMarker;
    }
    if (x >= 1.0f) {
        state.periodStart = now;
        state.roundMarker ^= 1;
    }
    if (state.jobs)
        state.jobs->flush();
}

void Icon::refreshAll()
{
    for (Icon* icon : icons) {
        // The shell icon goes first: it fills in until the thumbnail arrives, and loading it
        // clears the flag that would make requestImage skip an unchanged file.
        icon->loadShellIcon();
        icon->requestImage();
    }
}

void Icon::setThumbnailKinds(int folders, int files)
{
    // Compares on or off only, so going from 1 to 2 is no change.
    const bool changed = (folders != 0) != (thumbFolders != 0) || (files != 0) != (thumbFiles != 0);
    thumbFolders = folders;
    thumbFiles = files;
    if (!changed)
        return;
    if (jobs)
        jobs->clear();
    // The cleared list no longer knows these handles, so they are zeroed before requestImage could
    // try to remove them.
    for (Icon* icon : icons)
        icon->jobHandle = 0;
    refreshAll();
}

// Makes the shell rebuild its icons by changing the icon size for a moment, for instance from 32
// to 31, and then restoring it. FileIconInit is called after each write, and the result is true
// only if all steps worked.
bool Icon::refreshShellIconCache()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop\\WindowMetrics", 0, KEY_READ | KEY_WRITE, &key) !=
        ERROR_SUCCESS)
        return false;
    // The user's own value comes back whatever fails on the way.
    wchar_t saved[64] = {0};
    // One character is held back, so the zeroed buffer stays terminated even if the stored text is
    // not.
    DWORD savedSize = sizeof saved - sizeof(wchar_t), type = 0;
    const bool hadValue = RegQueryValueExW(key, L"Shell Icon Size", nullptr, &type, reinterpret_cast<BYTE*>(saved),
                                           &savedSize) == ERROR_SUCCESS &&
                          type == REG_SZ;
    typedef BOOL(WINAPI * FileIconInit)(BOOL);
    HMODULE shell = LoadLibraryW(L"Shell32.dll");
    FileIconInit init =
        shell ? reinterpret_cast<FileIconInit>(reinterpret_cast<void*>(GetProcAddress(shell, MAKEINTRESOURCEA(660))))
              : nullptr;
    const int width = GetSystemMetrics(SM_CXICON);
    auto write = [key](int value) {
        wchar_t text[16];
        wsprintfW(text, L"%d", value);
        return RegSetValueExW(key, L"Shell Icon Size", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                              DWORD((lstrlenW(text) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    };
    bool ok = write(width - 1) && init && init(TRUE);
    // The restoring write stands left of the && so that it runs even when the first step failed.
    // The second init call below is placed before ok for the same reason.
    ok = (hadValue ? RegSetValueExW(key, L"Shell Icon Size", 0, REG_SZ, reinterpret_cast<const BYTE*>(saved),
                                    DWORD((lstrlenW(saved) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS
                   : write(width)) &&
         ok;
    ok = init && init(TRUE) && ok;
    if (shell)
        FreeLibrary(shell);
    RegCloseKey(key);
    return ok;
}

// ---- Caption placement and fading

int Icon::captionAlpha(float d, int full, bool forced)
{
    if (!fadeInFilenames || forced)
        return full;
    // Opacity is full within the first third of the distance and falls evenly to 0 at its end.
    // With 150 and a full value of 215, d = 25 is held to 215, d = 100 gives 107 and d = 150 gives
    // 0. A distance of 0 or less is caught first, as it would divide by zero.
    const float D = fadeInDistance;
    if (D <= 0.0f)
        return full;
    int alpha = int((D - d) / (D * 0.6666667f) * float(full));
    return alpha < 0 ? 0 : alpha > full ? full : alpha;
}

void Icon::postRender()
{
    if (!caption || !manager || !manager->view)
        return;
    D3D::Device::SwapChain* view = manager->view;
    const int full = int(textHighlightColour >> 24);
    const intvec2d size(view->currentTarget().width, view->currentTarget().height);
    const vec3d centre(worldMatrix.m41, worldMatrix.m42, worldMatrix.m43);
    float distance = 0.0f;
    if (fadeInFilenames && !captionForced) {
        vec3d projected(centre);
        projected.projectToScreen(view->camera.viewProjection, size);
        // This far-off point stays if there is no window or the cursor cannot be read, so the
        // caption fades out.
        POINT mouse = {-100000, -100000};
        if (viewWindow && GetCursorPos(&mouse))
            ScreenToClient(viewWindow, &mouse);
        const float dx = projected.x - float(mouse.x), dy = projected.y - float(mouse.y);
        distance = sqrtf(dx * dx + dy * dy);
    }
    captionOpacity = captionAlpha(distance, full, captionForced != 0);
    const bool visible = captionOpacity != 0 && captionShown && !hidden;
    if (!visible) {
        caption->hide();
        return;
    }
    vec3d axis = worldMatrix.getRow(2);
    // Goes from the centre by slightly more than half the tile's y size, so the caption starts
    // just clear of the edge.
    axis.scale(0.525f * tileSize.y);
    vec3d anchor(centre);
    anchor.subtractAssign(axis);
    anchor.projectToScreen(view->camera.viewProjection, size);
    // A point with no positive depth has no usable place on the screen.
    if (anchor.z <= 0.0f) {
        caption->hide();
        return;
    }
    // Centres the text under the anchor: at x = 400 a width of 95 starts at 352.
    captionPosition = intvec2d(int(anchor.x - caption->getWidth() * 0.5f), int(anchor.y));
    caption->position = captionPosition;
    caption->colour.a = uint8_t(captionOpacity);
    caption->show();
}
