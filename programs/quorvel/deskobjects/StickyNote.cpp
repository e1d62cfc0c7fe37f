// The sticky note: the shared paper mesh, picture, knocks and font, the tinted texture, the
// texts on the pad, its body and picks.
#include "deskobjects/StickyNote.h"

#include "deskobjects/DeskHost.h"
#include "deskobjects/DeskResources.h"
#include "workspace/QVCamera.h"

#include "render/Device.h"
#include "render/Shader.h"
#include "render/UIFont.h"
#include "scene/Framer.h"
#include "scene/MeshTools.h"
#include "scene/Physics.h"
#include "scene/SubEntity.h"

#include <string.h>
#include <wchar.h>

#include <algorithm>

// Stored blue, green, red, the order tint reads: red 246, green 233, blue 154, a pale yellow.
const uint8_t StickyNote::newColour[3] = {154, 233, 246};
// Stays set after the camera leaves the close-up, so a test for the close-up must also ask the
// camera's mode, as isCloseUp does.
StickyNote* StickyNote::closeUpNote = nullptr;

namespace {

const uint16_t paperResource = 312;
const uint16_t hitResource = 317;
const uint16_t dragResource = 316;

// One set of resources for the notes together. createShared fills it and freeSharedResources
// empties it; a single note must not free any of it.
struct Shared
{
    EntityManager::Entity::SourceMesh mesh{String(L"StickyNotePaper")};
    StructTexture paper;
    Audio::File* hit = nullptr;
    Audio::File* drag = nullptr;
    UserInterface::UIFont::Face* font = nullptr;
};

Shared& shared()
{
    // Built on the first call, not at program start.
    static Shared s;
    return s;
}

// Each piece is made only when missing. Calling it for each new note is therefore cheap, and a
// call with a device adds the picture and font that an earlier call without one had to leave out.
void createShared()
{
    Shared& s = shared();
    if (s.mesh.vertexCount() == 0 && s.mesh.indexCount() == 0) {
        Framer& framer = s.mesh;
        framer.addRoundedRectangle(vec3d(), vec3d(0.0f, 0.0f, -1.0f), vec3d(0.0f, -1.0f, 0.0f), vec2d(2.0f, 2.0f),
                                   0.1f, 3, true, true);
        // Marks where the back face's vertices begin, so the loop below leaves the front face's
        // texture coordinates alone.
        const int back = s.mesh.vertexCount();
        framer.addRoundedRectangle(vec3d(), vec3d(0.0f, 0.0f, 1.0f), vec3d(0.0f, -1.0f, 0.0f), vec2d(2.0f, 2.0f),
                                   0.1f, 3, true, true);
        // With one texture coordinate for the whole back, it takes a single point of the picture
        // and shows a plain colour instead of a second printed side.
        for (int i = back; i < s.mesh.vertexCount(); ++i) {
            VertexPointers* v = s.mesh.getVertex(i);
            v->texCoords[0] = 0.0f;
            v->texCoords[1] = 0.0f;
        }
        s.mesh.updateBounds();
        MeshTools::buildTriangleTree(s.mesh);
    }
    if (s.paper.isEmpty() && D3D::Device::device)
        s.paper.loadImage(String(L"StickyNote"), String(L"pcx"), paperResource, nullptr, 1, false, D3DFMT_A8R8G8B8,
                          D3DPOOL_MANAGED);
    if (!s.hit)
        s.hit = DeskResources::loadSound(hitResource, L"StickyNoteHit");
    if (!s.drag)
        s.drag = DeskResources::loadSound(dragResource, L"StickyNoteDrag");
    if (!s.font && D3D::Device::device)
        s.font = UserInterface::UIFont::getShared().create(String(L"Arial"), 30, 400, 1, -1.0f, vec2d(0.0f, 0.0f),
                                                           0.3f, Color());
}

void paperStates(EntityManager::Entity*, void*, Shader& material)
{
    DeskResources::opaqueTextureStates(material);
}

// Copies at most length characters and then ends the string, so out needs room for length + 1.
// wcsncpy writes no terminator when the text fills the length, hence the last line. Null counts as
// empty.
void copyCut(wchar_t* out, const wchar_t* text, int length)
{
    if (!text)
        text = L"";
    wcsncpy(out, text, size_t(length));
    out[length] = 0;
}

void setUpWidget(UserInterface::Text& widget)
{
    widget.inScene = 1;
    widget.filter = 2;
    widget.depthTest = 1;
    widget.colour = Color::ColorARGB(255, 20, 20, 20);
    widget.visible = 1;
}

// Rows 0 to 2 are the axes, scaled as the matrix is; any other index gives the position row.
vec3d row(const matrix3d& m, int i)
{
    return i == 0 ? vec3d(m.m11, m.m12, m.m13)
                  : i == 1 ? vec3d(m.m21, m.m22, m.m23) : i == 2 ? vec3d(m.m31, m.m32, m.m33) : vec3d(m.m41, m.m42, m.m43);
}

// The paper's matrix with the x row times k and the y and z rows times -k, at position.
matrix3d textMatrix(const matrix3d& paper, float k, const vec3d& position)
{
    matrix3d m = paper;
    m.m11 *= k;
    m.m12 *= k;
    m.m13 *= k;
    // The text's y axis runs opposite to the pad's. Turning z round with it makes this a half turn
    // about x rather than a mirroring, so the letters are not reversed.
    m.m21 *= -k;
    m.m22 *= -k;
    m.m23 *= -k;
    m.m31 *= -k;
    m.m32 *= -k;
    m.m33 *= -k;
    m.m41 = position.x;
    m.m42 = position.y;
    m.m43 = position.z;
    return m;
}

} // namespace

StickyNote::StickyNote(EntityManager* scene, int mode, const uint8_t bgr[3], const String& givenName)
    : Decoration(scene, givenName, 1), title{}, body{}, titleWidget(nullptr), bodyWidget(nullptr), paper(nullptr),
      job(this), fixation(this), selected(false)
{
    // Builds the note in order: shared resources, texts and tinted paper when there is a view and
    // device, then its place, and last the collision box and body. Without a physics body it stops
    // early and stays hidden.
    followsDrag = true;
    memcpy(colour, bgr, 3);
    createShared();
    Shared& s = shared();
    if (manager && manager->view && D3D::Device::device) {
        if (s.font) {
            titleWidget = new UserInterface::Text(manager->view, s.font, 0, -1, -1, 0.5f, 0.1f);
            bodyWidget = new UserInterface::Text(manager->view, s.font, 0, 550, 8, 0.5f, 0.1f);
            setUpWidget(*titleWidget);
            setUpWidget(*bodyWidget);
            bodyWidget->lineSpacing = 10.3f;
        }
        // Null is handled below: the note then takes its box from the shared mesh instead of the
        // part.
        paper = addMesh(s.mesh, false, true, false, false, ShaderCallback(paperStates, nullptr), DrawCallback());
        if (paper) {
            paper->material.material.diffuse = ColorValue::ColorValueARGB(1.0f, 1.0f, 1.0f, 1.0f);
            paper->material.material.ambient = ColorValue::ColorValueARGB(1.0f, 0.5f, 0.5f, 0.5f);
            updateTexture();
        }
    }
    update();
    // Without a view the pad's box is the paper mesh's all the same.
    if (!paper && s.mesh.getBounds())
        localBox = *s.mesh.getBounds();
    place(mode, s.hit, s.drag);
    if (!physics || !physics->getKitBody()) {
        hidden = 1;
        return;
    }
    bbox3d bounds = localBox;
    if (!paper && s.mesh.getBounds())
        bounds = *s.mesh.getBounds();
    // The paper has no thickness of its own, so the collision box gets 0.075 along z, half on each
    // side.
    bounds.min.z = -0.0375f;
    bounds.max.z = 0.0375f;
    mainPiece = collision.addGeometry(this, nullptr)->element;
    mainPiece->setBoxFromBounds(bounds);
    mainPiece->setMaterial(1);
    massFactor = 0.01f;
    setScaleLimits(0.5f, 1.4f);
    createBody(false);
    setShadow(true, 2, false);
    update();
    if (DeskHost::instance)
        DeskHost::instance->wakeLoop();
}

StickyNote::~StickyNote()
{
    DeskHost* host = DeskHost::instance;
    // The camera leaves its focus for the remembered mode, whichever object it showed.
    if (closeUpNote == this)
        closeUpNote = nullptr;
    if (QVCamera* camera = host ? host->camera() : nullptr)
        camera->setMode(camera->takeReturnMode(), 0);
    if (host) {
        host->gone(this);
        host->redraw();
        host->noteClosed(this);
    }
    // The texts and the tinted texture belong to this note and go with it; the mesh, picture,
    // sounds and font are shared and stay.
    delete titleWidget;
    delete bodyWidget;
    if (paper)
        paper->material.textures[0].release();
    texture.release();
}

// Works on a copy, so the shared picture keeps its own colours for other notes. Each channel is
// scaled by its byte over 255: for newColour red 0.96, green 0.91 and blue 0.60. The alpha factor
// is the same for any colour. False when there is no picture or the copy fails.
bool StickyNote::tint(StructTexture& out, const StructTexture& paperImage, const uint8_t bgr[3])
{
    if (paperImage.isEmpty() || !out.copy(paperImage))
        return false;
    out.multiply(ColorValue::ColorValueARGB(22.0f / 255.0f, bgr[2] / 255.0f, bgr[1] / 255.0f, bgr[0] / 255.0f));
    return true;
}

// Starts from the untinted shared picture again, so repeated colour changes do not multiply up and
// darken the paper.
void StickyNote::updateTexture()
{
    if (!tint(texture, shared().paper, colour) || !paper)
        return;
    paper->material.textures[0].assign(texture);
    paper->updateShader();
}

void StickyNote::setColor(const uint8_t bgr[3])
{
    // The colour is kept even when no texture can be made, so getNote still returns it.
    memcpy(colour, bgr, 3);
    updateTexture();
}

void StickyNote::getNote(wchar_t* titleOut, int titleUnits, wchar_t* bodyOut, int bodyUnits, uint8_t* bgr) const
{
    // The sizes count the terminator and must be at least 1: titleUnits of 16 gives up to 15
    // characters. bgr needs three bytes.
    copyCut(titleOut, title, titleUnits - 1);
    copyCut(bodyOut, body, bodyUnits - 1);
    memcpy(bgr, colour, 3);
}

// Longer texts are cut and null empties the field. The strings are kept without widgets too, so
// getNote works without a view.
void StickyNote::setNoteTexts(const wchar_t* titleText, const wchar_t* bodyText)
{
    copyCut(title, titleText, titleLength);
    copyCut(body, bodyText, bodyLength);
    if (titleWidget)
        titleWidget->setText(title);
    if (bodyWidget)
        bodyWidget->setText(body);
}

void StickyNote::textMatrices(const matrix3d& m, float titleWidth, matrix3d& titleMatrix, matrix3d& bodyMatrix)
{
    const vec3d x = row(m, 0), y = row(m, 1), z = row(m, 2), p = row(m, 3);
    // Half the title's width in pad units plus a margin: a width of 100 gives 100 * 0.5 * 0.006 +
    // 0.05 = 0.35. The title starts that far left of the middle, which roughly centres it. The
    // 0.006 must equal the scale passed to textMatrix below.
    const float shift = titleWidth * 0.5f * 0.006f + 0.05f;
    // Offsets run along the pad's own axes, so the texts turn and scale with it. The step of -0.01
    // along z lifts them off the front face, which looks towards -z; in the same plane they would
    // flicker against the paper.
    titleMatrix = textMatrix(m, 0.006f, vec3d(p.x + 0.95f * y.x - shift * x.x - 0.01f * z.x,
                                              p.y + 0.95f * y.y - shift * x.y - 0.01f * z.y,
                                              p.z + 0.95f * y.z - shift * x.z - 0.01f * z.z));
    // The body starts at a fixed left edge, 0.94 left of the middle and below the title, whatever
    // its width.
    bodyMatrix = textMatrix(m, 0.0035f, vec3d(p.x + 0.62f * y.x - 0.94f * x.x - 0.01f * z.x,
                                              p.y + 0.62f * y.y - 0.94f * x.y - 0.01f * z.y,
                                              p.z + 0.62f * y.z - 0.94f * x.z - 0.01f * z.z));
}

void StickyNote::preRender()
{
    if (!titleWidget || !bodyWidget)
        return;
    // calc brings the title's width up to date before it is used for centring.
    titleWidget->calc();
    textMatrices(worldMatrix, titleWidget->getWidth(), titleWidget->world, bodyWidget->world);
}

void StickyNote::getBounds(OrientedBox& box) const
{
    OrientedBox local;
    local.setFromBBox(localBox);
    local.transform(box, worldMatrix);
    // Shrinks the box to the middle 40 percent of the pad and flattens it to a plane: a half side
    // of 1 becomes 0.4.
    box.half1 *= 0.4f;
    box.half2 *= 0.4f;
    box.half3 = 0.0f;
}

bool StickyNote::hitsInnerArea(const vec3d& origin, const vec3d& direction, float distance) const
{
    return hitByRay(origin, direction, distance);
}

bool StickyNote::isCloseUp() const
{
    DeskHost* host = DeskHost::instance;
    QVCamera* camera = host ? host->camera() : nullptr;
    return closeUpNote == this && camera && camera->getMode() == QVCamera::modeStickyNote;
}

void StickyNote::showCloseUp(StickyNote* note)
{
    DeskHost* host = DeskHost::instance;
    // Set before the camera changes mode, because closeUpView reads it to find the note to show.
    closeUpNote = note;
    QVCamera* camera = host ? host->camera() : nullptr;
    if (!camera)
        return;
    // The mode to return to is kept before the modes below replace it. Passing through modeNormal
    // makes the switch a real change of mode even when another note's close-up is already showing.
    camera->keepSideReturn();
    camera->setMode(QVCamera::modeNormal, 0);
    camera->setMode(QVCamera::modeStickyNote, 0);
    host->wakeLoop();
}

void StickyNote::toggleCloseUp()
{
    DeskHost* host = DeskHost::instance;
    QVCamera* camera = host ? host->camera() : nullptr;
    // Leaves only when this very note is shown; with another note in close-up the camera goes over
    // to this one.
    if (camera && camera->getMode() == QVCamera::modeStickyNote && closeUpNote == this) {
        camera->setMode(camera->takeReturnMode(), 0);
        host->wakeLoop();
    } else {
        showCloseUp(this);
    }
}

bool StickyNote::closeUpView(matrix3d& out)
{
    StickyNote* note = closeUpNote;
    // The pointer is looked up in the list before it is used, so a note no longer there gives
    // false. out is then left unchanged.
    if (!note || std::find(list.begin(), list.end(), note) == list.end())
        return false;
    out = note->getViewMatrix();
    return true;
}

bool StickyNote::isBusy() const
{
    // A running job counts as busy even when the base class has nothing to do.
    return job.isRunning() || Decoration::isBusy();
}

QVEntity* StickyNote::setSelected(bool on)
{
    selected = on;
    return this;
}

// The codes as handled here: 0 press, 1 context menu, 2 toggles the close-up, 3 hover. The point
// and the inner flag are worked out first, since both the press and the hover cursor depend on
// them.
void StickyNote::onPick(EntityManager::SubEntity*, EntityManager::PickEvent& event)
{
    DeskHost* host = DeskHost::instance;
    const int code = event.messageCode;
    const bool control = host ? host->controlDown() : GetKeyState(VK_CONTROL) < 0;
    // The hover reads Shift as it is now.
    const bool shift = host && code != 3 ? host->shiftDown() : GetKeyState(VK_SHIFT) < 0;
    bool inner = false;
    // The pad's centre stands in when the event carries no ray.
    vec3d point(worldMatrix.m41, worldMatrix.m42, worldMatrix.m43);
    if (event.start && event.end) {
        vec3d d(event.end->x - event.start->x, event.end->y - event.start->y, event.end->z - event.start->z);
        const float length = d.length();
        // The share of the ray up to the hit: distance 5 on a ray of length 20 gives 0.25. d is
        // normalised only after the point is found, because t refers to its full length.
        const float t = length > 0.0f ? event.distance / length : 0.0f;
        point = vec3d(event.start->x + d.x * t, event.start->y + d.y * t, event.start->z + d.z * t);
        d.normalize();
        inner = hitsInnerArea(*event.start, d, event.distance + 0.1f);
    }
    // The press makes the note the last touched object: the workspace's release toggles it in
    // the selection with Ctrl.
    if (code == 0 && host)
        host->pressed(this);
    // A note that is already selected leaves the selection as it is, so pressing one of several
    // selected objects does not drop the others. Hovering never selects.
    if (code != 3 && !control && !selected && host)
        host->selectOnly(this);
    // In its close-up the note is read, not moved.
    if (isCloseUp() && (code == 0 || code == 3)) {
        // Codes 1 and 2 go on to the switch, so the menu still opens and the close-up can be left
        // again.
        if (host)
            host->setCursor(1);
        return;
    }
    switch (code) {
    case 0:
        // Scaling replaces the drag, so nothing is held in this case.
        if (shift) {
            POINT cursor;
            GetCursorPos(&cursor);
            startScaling(float(cursor.x), float(cursor.y));
            break;
        }
        // On the inner area the note moves keeping its turn; on the rim it turns.
        setHeld(this, toLocal(point), inner);
        beginDrag();
        break;
    case 1:
        // Set before the menu opens, because contextNote finds the note through it.
        contextObject = this;
        if (host) {
            DialogMenu menu;
            menu.reset();
            menu.addItem(host->text(L"Edit"), editCommand, 0);
            menu.addItem(host->text(L"Delete"), 30036, 0);
            host->showMenu(menu);
        }
        break;
    case 2:
        toggleCloseUp();
        break;
    case 3:
        // The cursor tests follow the order of the press: Shift for scaling first, then inner area
        // or rim.
        if (host)
            host->setCursor(shift ? 4 : inner ? 2 : 3);
        break;
    default:
        break;
    }
}

void StickyNote::frame()
{
    // The texts are widgets of their own and would stay visible over a hidden note.
    const bool shown = !hidden;
    if (titleWidget)
        titleWidget->visible = shown ? 1 : 0;
    if (bodyWidget)
        bodyWidget->visible = shown ? 1 : 0;
    job.frame();
    Decoration::frame();
}

StickyNote* StickyNote::contextNote()
{
    // The kind is tested before the cast, so a context object of another kind gives null.
    return contextObject && contextObject->isStickyNote() ? static_cast<StickyNote*>(contextObject) : nullptr;
}

// Living notes still use the mesh and font, so this belongs after the last of them is gone. The
// font pointer is cleared so that createShared makes a new one when it is next called.
void StickyNote::freeSharedResources()
{
    Shared& s = shared();
    DeskResources::freeMesh(s.mesh);
    s.paper.release();
    DeskResources::freeSound(s.hit);
    DeskResources::freeSound(s.drag);
    if (s.font)
        UserInterface::UIFont::getShared().release(s.font);
    s.font = nullptr;
}

Decoration* StickyNote::fromRecord(const DecorationRecord& record)
{
    // Mode 1 marks a restored object. Only the colour and name are passed from the record; the
    // title and body start empty until setNoteTexts is called.
    return new StickyNote(DeskHost::scene, 1, record.colour, record.name);
}
