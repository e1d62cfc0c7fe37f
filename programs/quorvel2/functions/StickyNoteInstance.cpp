// The placed sticky note: the note on the decoration, its texts, colour and stored state, and
// Save As. The edit dialog is in StickyNoteDialog.cpp.
#include "functions/StickyNoteInstance.h"

#include "base/LanguageManager.h"
#include "base/Modal.h"
#include "decorations/BaseEntityData.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationRoom.h"
#include "decorations/DecorationWindow.h"
#include "functions/FunctionHost.h"
#include "resources/StickyNoteResources.h"

#include "core/FileArray.h"
#include "core/ViewFrustrum.h"
#include "platform/DialogMenu.h"
#include "scene/SubEntity.h"

#include <new>

// Puts a note on its decoration and keeps its texts, colour and stored record together. The
// constructor adds the definition's mesh, paints it and creates two scene texts; setTitle(),
// setBody() and takeText() change a text, measure it and call layoutTexts(), whose matrices
// preRender() combines with the world matrix. Both texts exist or neither does, and methods that
// draw or change them test for that. The definition can go before the instance, so definitionGone
// is checked before its paper, matrix or preview pointer is used.
typedef DecoManager::Functions::StickyNote::Instance NoteInstance;

const Color24 NoteInstance::defaultColor(246, 233, 154);

NoteInstance* NoteInstance::create(StickyNote& definition, D3D::Device::SwapChain* view, Decoration* decoration,
                                   BaseEntityData* data)
{
    return new (std::nothrow) Instance(definition, view, decoration, data);
}

NoteInstance::Instance(StickyNote& note, D3D::Device::SwapChain* view, Decoration* owner, BaseEntityData* data)
    : noteColor(defaultColor), titleText(nullptr), bodyText(nullptr), definition(note), decoration(owner),
      dialogWindow(nullptr), font(nullptr), editFont(nullptr), definitionGone(0)
{
    if (decoration) {
        // The number 2 is the key under which noteEntity() finds this mesh again.
        Decoration::Mesh* entry = decoration->addMesh(definition.mesh, definition.transform, 2, this);
        // The stored colour has to be taken before paintNote() below, which tints with noteColor.
        // A preview keeps the default.
        if (data && !decoration->isPreview())
            noteColor = data->color;
        if (entry && entry->subEntity) {
            EntityManager::SubEntity* sub = entry->subEntity;
            paintNote(&sub->material.textures[0]);
            sub->material.material.diffuse = ColorValue::ColorValueARGB(1.0f, 0.7f, 0.7f, 0.7f);
            sub->material.material.ambient = ColorValue::ColorValueARGB(1.0f, 1.0f, 1.0f, 1.0f);
            sub->updateShader();
        }
    }
    font = UserInterface::UIFont::getShared().create(String(L"Arial"), 15, 400, 1, -1.0f, vec2d(0.0f, 0.0f), 0.3f,
                                                     Color());
    // Without a font or a view the note stays a bare piece of paper, with both text pointers null.
    if (!font || !view)
        return;
    titleText = new (std::nothrow) UserInterface::Text(view, font, 0, 0, 0, 0.5f, 0.1f);
    bodyText = new (std::nothrow) UserInterface::Text(view, font, 0, 250, 8, 0.5f, 0.1f);
    // If one text fails, the other is dropped too, so later code never meets half a pair.
    if (!titleText || !bodyText) {
        delete titleText;
        delete bodyText;
        titleText = bodyText = nullptr;
        return;
    }
    for (UserInterface::Text* text : {titleText, bodyText}) {
        text->visible = 1;
        text->inScene = 1;
        text->depthTest = 1;
        text->filter = 2;
        text->colour = Color::ColorARGB(255, 20, 20, 20);
    }
    bodyText->lineSpacing = 1.8f;
    if (data) {
        setTitle(data->text.getText());
        setBody(data->text2.getText());
    }
    // Needed for a note without stored data, where neither setter has run and the matrices are not
    // yet set.
    layoutTexts();
}

NoteInstance::~Instance()
{
    // chooseColour() may have left a request for this decoration, which must not outlast the
    // instance.
    FunctionHost::instance->forgetNotify(decoration);
    // The dialog writes into the texts, so it is closed while they still exist.
    if (hwnd && IsWindow(hwnd))
        close(0);
    // The texts were made with the font, so they are deleted before it is released.
    delete titleText;
    delete bodyText;
    if (font)
        UserInterface::UIFont::getShared().release(font);
    // The flag is tested first because the reference must not be touched once the definition is
    // gone.
    if (!definitionGone && definition.preview == this)
        definition.preview = nullptr;
}

void NoteInstance::onCommand(int command, Window* window)
{
    if (command != commandSetText && command != commandSaveAs)
        return;
    if (command == commandSetText) {
        // Set before the dialog opens, since its WM_INITDIALOG uses the window to place the dialog
        // near the note.
        dialogWindow = window;
        DecorationWindow* owner = DecorationWindow::get(window);
        open(IDD_STICKYNOTE, owner ? owner->getOwnerHandle() : nullptr, true);
    } else {
        saveAs();
    }
    if (window) {
        FunctionHost::instance->clearMenuContext(window);
        FunctionHost::instance->wake(window);
    }
}

void NoteInstance::addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu& menu)
{
    menu.addItem(LanguageManager::getText(L"SetText"), commandSetText, MF_ENABLED);
    menu.addItem(LanguageManager::getText(L"SaveAs"), commandSaveAs, MF_ENABLED);
}

void NoteInstance::writeData(BaseEntityData& record)
{
    record.text = getTitle();
    record.text2 = getBody();
    record.color = noteColor;
}

void NoteInstance::appendTooltip(String& text)
{
    // The title replaces whatever the text held before.
    text = getTitle();
}

EntityManager::SubEntity* NoteInstance::noteEntity()
{
    Decoration::Mesh* entry = decoration ? decoration->findMesh(2) : nullptr;
    return entry ? entry->subEntity : nullptr;
}

void NoteInstance::refresh()
{
    if (EntityManager::SubEntity* sub = noteEntity()) {
        paintNote(&sub->material.textures[0]);
        sub->updateShader();
    }
}

void NoteInstance::onBuild()
{
    if (!decoration)
        return;
    const bbox3d* bounds = definition.mesh.getBounds();
    if (EntityManager::CollisionBody::Geometry* shape = decoration->addCollisionBox(*bounds, definition.transform)) {
        // The mesh is flat, so its box has no usable depth. It is given noteDepth times the length
        // of the matrix's first row: at a scale of 2 that is 0.15.
        shape->size.z = StickyNote::noteDepth * definition.transform.getRow(1).length();
        shape->apply();
    }
}

void NoteInstance::update()
{
    if (!titleText || !bodyText || !decoration || !decoration->getRoom())
        return;
    D3D::Device::SwapChain* view = decoration->getSwapChain();
    if (!view)
        return;
    // The texts are shown or hidden with the note, judged by the decoration's whole box, so one
    // that is partly in view keeps them.
    const bool outside =
        ViewFrustrum::testOBB(decoration->worldOrientedBox, view->camera.worldFrustum) == Relation::Outside;
    titleText->visible = bodyText->visible = outside ? 0 : 1;
}

void NoteInstance::preRender(const matrix3d& world)
{
    if (!titleText || !bodyText)
        return;
    // The text's own placement is applied first and the decoration's world matrix after it;
    // swapped, the offsets on the paper would not follow the decoration.
    titleText->world.multiply(titleMatrix, world);
    bodyText->world.multiply(bodyMatrix, world);
}

void NoteInstance::setTitle(const wchar_t* text)
{
    if (!titleText)
        return;
    titleText->setText(text);
    // Measured before the layout, because layoutTexts() centres the title by its width.
    titleText->calc();
    layoutTexts();
}

void NoteInstance::setBody(const wchar_t* text)
{
    if (!bodyText)
        return;
    bodyText->setText(text);
    bodyText->calc();
    layoutTexts();
}

// Writes straight into the text's buffer, which must have room for capacity characters, the
// terminator included: with a capacity of 4, "abcde" becomes "abc". A null source empties the
// text.
void NoteInstance::takeText(UserInterface::Text* text, const wchar_t* source, int capacity)
{
    if (!text)
        return;
    wchar_t* buffer = text->getBufferForWrite();
    int i = 0;
    for (; source && source[i] && i < capacity - 1; ++i)
        buffer[i] = source[i];
    buffer[i] = 0;
    text->calc();
    layoutTexts();
}

void NoteInstance::paintNote(StructTexture* texture)
{
    // Checked before the old texture is released, so a missing paper leaves the present picture in
    // place.
    const StructTexture* paper = definitionGone ? nullptr : definition.getPaper();
    if (!texture || !paper)
        return;
    // The tint is multiplied into the pixels, so painting starts from a fresh copy of the paper.
    // Tinting the old picture again would darken it: a red of 246 gives 0.965 once and 0.93 twice.
    texture->release();
    if (!texture->copy(*paper))
        return;
    texture->multiply(ColorValue::ColorValueARGB(1.0f, float(noteColor.r) / 255.0f, float(noteColor.g) / 255.0f,
                                                 float(noteColor.b) / 255.0f));
}

void NoteInstance::layoutTexts()
{
    if (!titleText || !bodyText || definitionGone)
        return;
    const matrix3d& m = definition.transform;
    // Rows 1 to 3 are the note's axes with their scale, and row 4 is its position.
    const vec3d x = m.getRow(1), y = m.getRow(2), z = m.getRow(3), t = m.getRow(4);
    const float w = titleText->getWidth();
    const float a = 0.01f;
    // Centres the title near the top edge of the 2 x 2 note. A width of 100 shrinks by 0.01 to 1,
    // so the text starts 0.5005 to the left of the middle. The small step against z lifts it off
    // the front of the paper; lying in the same plane, the two would flicker.
    vec3d title(t.x + 0.95f * y.x - a * (x.x * w * 0.5f + 0.05f * x.x) - a * z.x,
                t.y + 0.95f * y.y - a * (x.y * w * 0.5f + 0.05f * x.y) - a * z.y,
                t.z + 0.95f * y.z - a * (x.z * w * 0.5f + 0.05f * x.z) - a * z.z);
    // The y and z axes are both negated, which is a half turn about x, so the letters are not
    // mirrored.
    titleMatrix.setAxes(vec3d(x.x * a, x.y * a, x.z * a), vec3d(-y.x * a, -y.y * a, -y.z * a),
                        vec3d(-z.x * a, -z.y * a, -z.z * a), title);
    const float b = 0.00765f;
    // The body starts at a fixed left margin, 0.94 from the middle, and below the title; its width
    // plays no part.
    vec3d body(t.x + 0.62f * y.x - 0.94f * x.x - a * z.x, t.y + 0.62f * y.y - 0.94f * x.y - a * z.y,
               t.z + 0.62f * y.z - 0.94f * x.z - a * z.z);
    bodyMatrix.setAxes(vec3d(x.x * b, x.y * b, x.z * b), vec3d(-y.x * b, -y.y * b, -y.z * b),
                       vec3d(-z.x * b, -z.y * b, -z.z * b), body);
}

String NoteInstance::defaultFileName(const wchar_t* title)
{
    String name;
    for (int i = 0; title && title[i]; ++i) {
        const wchar_t c = title[i];
        // Drops control characters and those that Windows forbids in file names: "Buy: milk?"
        // becomes "Buy milk.txt". A null or empty title leaves just ".txt".
        if (c < 32 || wcschr(L"\\/:*?\"<>|", c))
            continue;
        const wchar_t one[2] = {c, 0};
        name = name.concatText(one);
    }
    return name.concatText(L".txt");
}

void NoteInstance::encodeBody(FileArray& out) const
{
    // The UTF-8 byte order mark is written first, and for an empty body it is the whole content.
    static const uint8_t mark[3] = {0xEF, 0xBB, 0xBF};
    out.write(mark, 3);
    const wchar_t* body = getBody();
    // With a length of -1 the count includes the terminator: "Hi" needs 3 bytes, of which 2 are
    // written. A count of 1 is an empty body and 0 a failed conversion.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, body, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1)
        return;
    char* utf8 = new (std::nothrow) char[size_t(bytes)];
    if (!utf8)
        return;
    WideCharToMultiByte(CP_UTF8, 0, body, -1, utf8, bytes, nullptr, nullptr);
    out.write(utf8, bytes - 1);
    delete[] utf8;
}

void NoteInstance::saveAs()
{
    if (!titleText || !bodyText)
        return;
    Room* room = decoration ? decoration->getRoom() : nullptr;
    DecorationRoom* side = DecorationRoom::get(room);
    DecorationWindow* window = side ? DecorationWindow::get(side->getWindow()) : nullptr;
    const HWND owner = window ? window->getOwnerHandle() : nullptr;
    // The path goes in as the suggested name and is used afterwards as the place to save to; a
    // cancelled dialog writes nothing.
    String path = defaultFileName(getTitle());
    if (!askSaveFile(owner, path, 9, nullptr))
        return;
    FileArray bytes(4096);
    encodeBody(bytes);
    if (!bytes.saveToFile(path))
        Modal::messageBoxKeys(owner, L"NoteNotSavedCT", L"NoteNotSavedHL", MB_OK | MB_ICONERROR);
}

void NoteInstance::saveRoom()
{
    // A note without a decoration, or whose room has no DecorationRoom, saves nothing.
    if (DecorationRoom* room = DecorationRoom::get(decoration ? decoration->getRoom() : nullptr))
        room->saveRoomSettings();
}
