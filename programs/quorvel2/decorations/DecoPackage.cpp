// Decoration packages: the ".dec" file's header read, full load and writer, the texture
// list, the content digest and the questions placed decorations ask.
#include "decorations/DecoPackage.h"

#include "core/DebugLog.h"
#include "core/FileSystem.h"
#include "core/MD5.h"
#include "decorations/DecoGeometry.h"
#include "decorations/DecoLight.h"
#include "decorations/DecoMesh.h"
#include "decorations/Selection.h"
#include "base/LanguageManager.h"
#include "base/TaggedRecord.h"
#include "render/StructTexture.h"
#include "render/TextureData.h"

using namespace TaggedRecord;

namespace
{
    // Least bytes of one record in a counted list: a texture entry (name count and block
    // length), a mesh or light record (its closing tag).
    const int32_t textureEntryBytes = 8;
    const int32_t recordBytes = 4;

    // The integer part of a float as the x86 conversion gives it: 0x80000000 for NaN and
    // values outside the 32-bit range.
    uint32_t truncateX86(float value)
    {
        // Written as a negated range test because every comparison with NaN is false, which sends
        // NaN here as well. A cast of a value out of range would be undefined in C++. For example,
        // -1.7 passes and gives -1, that is 0xFFFFFFFF, while 2147483648 gives 0x80000000.
        if (!(value >= -2147483648.0f && value < 2147483648.0f))
            return 0x80000000u;
        return uint32_t(int32_t(value));
    }
}

// Only the header is read here, enough to list the package by category and style group. Meshes,
// lights and the rest wait for load.
DecoManager::Package::Package(const String& packagePath)
    : BasePackage(packagePath, 11), damaged(0), preview(1024), physics(this), functions(this, 0)
{
    orientation[0] = orientation[1] = orientation[2] = 0;
    readHeader();
}

DecoManager::Package::~Package()
{
    clear();
}

// Empties what a full load brings in, but leaves the style group, the category and the loaded and
// damaged marks alone. load relies on this when it drops a half-read package and keeps it marked
// as damaged.
void DecoManager::Package::clear()
{
    preview.clear();
    meshes.clear(true);
    physics.clear();
    lights.clear(true);
    functions.clearDefinitions();
    textures.clear(true);
}

// A texture without a record, or whose record has no name, gives an empty string, which
// writeTextures takes as nothing to store.
String DecoManager::Package::textureNameOf(const StructTexture& texture)
{
    TextureData* record = texture.getRecord();
    return record && record->name ? *record->name : String();
}

void DecoManager::Package::loadEntryTexture(StructTexture& texture, FileArray& data, const String& name,
                                            UINT levels, D3DFORMAT format, bool whiteAlphaMask)
{
    StructTexture loaded;
    data.seek(0, SeekStart);
    loaded.loadFromMemory(data, name, -1, -1, nullptr, levels, format, D3DPOOL_MANAGED, -1);
    // When the data holds no usable image, an empty record with the name is attached.
    // textureNameOf then still finds the name, so the next save recognises the package's entry as
    // used and does not drop it.
    if (loaded.isEmpty()) {
        loaded.attachNew(new TextureData, name);
    } else if (whiteAlphaMask) {
        loaded.makeWhiteAlphaMask();
    }
    texture.assign(loaded);
}

void DecoManager::Package::readHeader()
{
    if (path.isEmpty())
        return;
    FileInterface* file = FileSystem::open(path, false, true, true);
    if (!file->isOpen()) {
        file->close();
        return;
    }
    char tag[4];
    if (file->read(tag, 4) == 4) {
        version = parseVersionTag(tag);
        int32_t value;
        // Records 1, 2 and 3 must follow each other, and any other number ends the loop. The
        // preview of record 1 is skipped rather than read, and reading stops after the category,
        // so the large parts of the file are not touched.
        for (int32_t i = 0; readInt(*file, value) && value == i + 1; ++i) {
            if (value == 1 && !skipBlob(*file))
                break;
            if (value == 2 && !styleGroup.readFrom(*file, 0))
                break;
            if (value == 3) {
                category.readFrom(*file, 0);
                break;
            }
        }
    }
    file->close();
}

void DecoManager::Package::loadPreview()
{
    if (previewLoaded || path.isEmpty())
        return;
    FileInterface* file = FileSystem::open(path, false, true, true);
    char tag[4];
    int32_t first;
    if (file->isOpen() && file->read(tag, 4) == 4) {
        version = parseVersionTag(tag);
        // The preview is the first record, so nothing has to be skipped to reach it. The mark is
        // set only after a complete read, so a failed one is tried again on the next call.
        if (readInt(*file, first) && first == 1) {
            preview.clear();
            if (readBlob(preview, *file, false, false, 0))
                previewLoaded = 1;
        }
    }
    file->close();
}

DecoManager::Package* DecoManager::Package::load(D3D::Device::SwapChain* view, StructTexture* defaultTexture,
                                                 int force)
{
    // A damaged file is read once; only a forced load tries it again.
    if (((loaded || damaged) && !force) || path.isEmpty())
        return this;
    // Set before anything is read, so that each early return below leaves the package marked as
    // damaged. Only the end of a complete load takes the mark back. The return value is this
    // package either way, so callers have to look at the marks.
    damaged = 1;
    FileInterface* disk = FileSystem::open(path, false, true, true);
    if (!disk->isOpen()) {
        disk->close();
        DebugLog::write(L"Decoration package cannot be read: %s\r\n", path.getText());
        return this;
    }
    // The whole file is copied into memory and the disk file closed before parsing, so no return
    // below has to close it.
    FileArray file(4096);
    bool complete = file.assignFromFile(*disk);
    disk->close();
    if (!complete)
        return this;
    file.seek(0, SeekStart);
    // A file too short for a tag is treated as carrying this one.
    char tag[4] = {'v', '1', '.', '0'};
    if (file.size() >= 4)
        file.read(tag, 4);
    version = parseVersionTag(tag);
    // readRecord appends to these lists, so a forced second load would otherwise double their
    // content.
    meshes.clear(true);
    lights.clear(true);
    physics.clear();
    int32_t meshCount = 0;
    int32_t lightCount = 0;
    int32_t record;
    for (int32_t i = 0; readInt(file, record) && record != 0; ++i) {
        // The first five records must be 1 to 5 in order: at i = 2 only record 3 is accepted. This
        // puts the textures of record 4 and the mesh count of record 5 ahead of the meshes, which
        // need both. Later records are not held to an order here.
        if (i < 5 && record != i + 1) {
            DebugLog::write(L"Decoration package refused: record %i comes first\r\n", int(record));
            return this;
        }
        if (!readRecord(record, file, view, defaultTexture, meshCount, lightCount)) {
            DebugLog::write(L"Decoration package refused at record %i: %s\r\n", int(record), path.getText());
            // Drops the records read so far, including the mesh or light that was being read when
            // it failed.
            clear();
            return this;
        }
    }
    loaded = 1;
    damaged = 0;
    return this;
}

// The counts are passed by reference because a count and its list are separate records: 5 sets the
// number that 6 uses, and 8 the number that 9 uses.
bool DecoManager::Package::readRecord(int32_t tag, FileInterface& file, D3D::Device::SwapChain*,
                                      StructTexture* defaultTexture, int32_t& meshCount, int32_t& lightCount)
{
    switch (tag) {
    case 1:
        // Kept, so that a save without a new preview render writes it back.
        preview.clear();
        if (!readBlob(preview, file, false, false, 0))
            return false;
        previewLoaded = 1;
        return true;
    case 2: return styleGroup.readFrom(file, 0);
    case 3: return category.readFrom(file, 0);
    case 4: return readTextures(file);
    case 5: return readCount(file, meshCount, recordBytes);
    case 6:
        // Checked against the bytes left before any mesh is made: 1000 meshes need at least 4000
        // bytes. The product is taken in 64 bits so that a huge count cannot wrap round to a small
        // one.
        if (int64_t(meshCount) * recordBytes > bytesLeft(file))
            return false;
        for (int32_t i = 0; i < meshCount; ++i) {
            Mesh* mesh = new Mesh(this, String());
            // Appended before it is read, so that the list owns it and the clear in load frees it
            // when the read fails.
            meshes.append(mesh);
            if (!mesh->read(file))
                return false;
            // Covers meshes whose texture name matched no entry of the package.
            if (mesh->getTexture()->isEmpty() && defaultTexture)
                mesh->setTexture(*defaultTexture);
        }
        return true;
    case 7: return physics.read(file);
    case 8: return readCount(file, lightCount, recordBytes);
    case 9:
        if (int64_t(lightCount) * recordBytes > bytesLeft(file))
            return false;
        for (int32_t i = 0; i < lightCount; ++i) {
            Light* light = new Light(this);
            lights.append(light);
            if (!light->read(file))
                return false;
            // The first light starts out selected, so the editor has a current light after
            // loading.
            if (i == 0)
                light->selected = 1;
        }
        return true;
    case 10: return functions.read(file);
    case 11: {
        int32_t angles[3];
        // Read into locals first, so that a record cut short leaves the orientation as it was.
        if (!readInt(file, angles[0]) || !readInt(file, angles[1]) || !readInt(file, angles[2]))
            return false;
        orientation[0] = angles[0];
        orientation[1] = angles[1];
        orientation[2] = angles[2];
        return true;
    }
    case 12: {
        uint8_t bytes[identitySize];
        if (file.read(bytes, identitySize) != identitySize)
            return false;
        setIdentity(bytes);
        return true;
    }
    default: return true;
    }
}

bool DecoManager::Package::readTextures(FileInterface& file)
{
    textures.clear(true);
    int32_t count;
    if (!readCount(file, count, textureEntryBytes))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        TextureEntry* entry = new TextureEntry;
        // In the list before it is filled, so a failed read leaves nothing unowned. The entry's
        // source stays empty until writeTextures sets it.
        textures.append(entry);
        if (!entry->name.readFrom(file, 0) || !readBlob(entry->data, file, false, false, 0))
            return false;
    }
    return true;
}

bool DecoManager::Package::write(FileInterface& file)
{
    return writeAs(file, 11);
}

// The version code changes only the four-byte tag; the records behind it are the same for every
// code.
bool DecoManager::Package::writeAs(FileInterface& file, int versionCode)
{
    char tag[4];
    makeVersionTag(versionCode, tag);
    if (file.write(tag, 4) != 4)
        return false;
    // Textures go before the meshes for a second reason besides the order load demands:
    // writeTextures settles the stored names that Mesh::write then looks up.
    bool ok = writeInt(file, 1) && writeBlob(&preview, file) && writeInt(file, 2) && styleGroup.writeTo(file, 0) &&
              writeInt(file, 3) && category.writeTo(file, 0) && writeInt(file, 4) && writeTextures(file) &&
              writeInt(file, 5) && writeInt(file, *meshes.getCountRef()) && writeInt(file, 6);
    for (SCList<Mesh>::Node* m = meshes.getHead(); ok && m; m = m->next)
        ok = m->element->write(file);
    ok = ok && writeInt(file, 7) && physics.write(file) && writeInt(file, 8) &&
         writeInt(file, *lights.getCountRef()) && writeInt(file, 9);
    for (SCList<Light>::Node* l = lights.getHead(); ok && l; l = l->next)
        ok = l->element->write(file);
    return ok && writeInt(file, 10) && functions.write(file) && writeInt(file, 11) &&
           writeInt(file, orientation[0]) && writeInt(file, orientation[1]) && writeInt(file, orientation[2]) &&
           writeInt(file, 12) && file.write(identity, identitySize) == identitySize && writeInt(file, 0);
}

// Keeps one entry per source, so two meshes with the same image share it. The entry gets a random
// stored name and no data yet; writeTextures takes the bytes from the source file.
void DecoManager::Package::addEntryFor(const String& source)
{
    for (SCList<TextureEntry>::Node* e = textures.getHead(); e; e = e->next)
        if (stringsEqual(e->element->source, source))
            return;
    TextureEntry* entry = new TextureEntry;
    entry->source = source;
    entry->name.makeRandom(10);
    textures.append(entry);
}

bool DecoManager::Package::writeTextures(FileInterface& file)
{
    // Entries that some mesh or light names are kept (lights included, so that textures
    // only lights use keep their data).
    for (SCList<TextureEntry>::Node* e = textures.getHead(); e;) {
        // Fetched now, because removing the entry below takes its node away.
        SCList<TextureEntry>::Node* next = e->next;
        bool used = false;
        for (SCList<Mesh>::Node* m = meshes.getHead(); m && !used; m = m->next)
            used = stringsEqual(textureNameOf(*m->element->getTexture()), e->element->name);
        for (SCList<Light>::Node* l = lights.getHead(); l && !used; l = l->next)
            used = stringsEqual(textureNameOf(l->element->texture), e->element->name);
        // A kept entry's source becomes its stored name. The textures in use bear that name too,
        // so addEntryFor finds the entry below instead of adding a second one.
        if (used)
            e->element->source = e->element->name;
        else
            e->remove(true);
        e = next;
    }
    // Textures that came from files get their entries here. A nameless texture and "DefTex" get
    // none, and for such meshes the stored name falls back to "DefTex".
    for (SCList<Mesh>::Node* m = meshes.getHead(); m; m = m->next) {
        String name = textureNameOf(*m->element->getTexture());
        if (!name.isEmpty() && stringsDiffer(name, String(L"DefTex")))
            addEntryFor(name);
    }
    for (SCList<Light>::Node* l = lights.getHead(); l; l = l->next) {
        String name = textureNameOf(l->element->texture);
        // A light's texture is stored only while the light is marked as textured.
        if (l->element->textured && !name.isEmpty() && stringsDiffer(name, String(L"DefLight")))
            addEntryFor(name);
    }
    if (!writeInt(file, *textures.getCountRef()))
        return false;
    for (SCList<TextureEntry>::Node* e = textures.getHead(); e; e = e->next) {
        TextureEntry& entry = *e->element;
        if (!entry.name.writeTo(file, 0))
            return false;
        // Entries read from a package are written from memory, while new ones have no data and are
        // copied from their source file.
        if (entry.data.size() > 0) {
            if (!writeBlob(&entry.data, file))
                return false;
        } else {
            int32_t before = file.tell();
            writeFileAsBlock(file, entry.source);
            // The block is judged by how far the file moved: its length alone takes 4 bytes, so
            // from position 100 anything short of 104 means that not even that was written.
            if (file.tell() < before + 4)
                return false;
        }
    }
    return true;
}

// Built from mesh names, vertex positions and the enabled functions; textures, lights and mesh
// placement do not take part. Meshes count in list order, so the same meshes in another order give
// another digest. The package must be loaded first, or the mesh part is empty.
String DecoManager::Package::getDigest()
{
    String text;
    for (SCList<Mesh>::Node* m = meshes.getHead(); m; m = m->next) {
        Mesh& mesh = *m->element;
        uint32_t sum = 10;
        for (int i = 0; i < mesh.vertexCount(); ++i) {
            const float* p = mesh.getVertex(i)->position;
            // The vertex (1, 2, 3) gives 10000 + 200 + 3 = 10203, which makes 10213 with the
            // starting 10. The unsigned sum wraps on overflow, and the order of the vertices
            // within a mesh does not matter.
            sum += truncateX86(p[0] * 10000.0f + p[1] * 100.0f + p[2]);
        }
        text.append(mesh.meshName);
        text.append(String::fromInt(int32_t(sum)));
    }
    text.append(functions.getEnabledNames());
    return md5Hex(text);
}

// A package with one of these functions is allowed once per room. Only the same package counts, so
// a different one with the same function does not block it. Without a manager, hooks or a room
// there is nothing to ask, and the answer is yes.
bool DecoManager::Package::canAddToRoom(Room* room)
{
    static const Functions::Kind onePerRoom[] = {Functions::Snow, Functions::Clock, Functions::Zozazodor,
                                                 Functions::Butterflies, Functions::ChristmasBalls};
    bool limited = false;
    for (Functions::Kind k : onePerRoom)
        limited = limited || functions.getDefinition(k);
    if (!limited)
        return true;
    DecoManager* manager = decoManager;
    RoomHooks* hooks = manager ? manager->getRoomHooks() : nullptr;
    return !(hooks && room && hooks->roomHoldsPackage(room, *this));
}

String DecoManager::Package::getPathFor(const String& title)
{
    DecoManager* manager = decoManager;
    if (manager)
        return manager->getPath(title);
    // Without a manager the new file goes beside this package's own: "D:\Deco\Lamp.dec" and the
    // title "Sun" give "D:\Deco\Sun.dec". The cut falls just behind the last separator, and a path
    // without one gives a bare file name.
    String folder(path);
    if (wchar_t* separator = folder.findLastSeparator())
        separator[1] = 0;
    else
        folder = String();
    return String(folder.getText()).concatString(title).concatText(L".dec");
}

void DecoManager::Package::reload()
{
    DecoManager* manager = decoManager;
    if (manager && manager->getRoomHooks())
        manager->getRoomHooks()->reloadInstances(*this);
}

void DecoManager::Package::getRenameTexts(String& current, String& title, String& label)
{
    current = name;
    title = LanguageManager::getText(L"RenameDecoDlg");
    label = LanguageManager::getText(L"RenameDecoEdit").concatText(L":");
}

void DecoManager::Package::applyRename(const String& newName)
{
    // Copied before rename changes it, since the rooms' stored records still carry the old name.
    // They are told only after the rename has succeeded.
    const String oldName = name;
    if (!rename(newName))
        return;
    DecoManager* manager = decoManager;
    if (manager && manager->getRoomHooks())
        manager->getRoomHooks()->followRename(*this, oldName);
}

void DecoManager::Package::delInstances()
{
    DecoManager* manager = decoManager;
    if (!manager || !manager->getRoomHooks())
        return;
    int category = getCategoryId();
    // Stays at -1, which removes the placed decorations, unless a room-light or system category
    // has another package to take over.
    int replacementIndex = -1;
    if (category == categoryRoomLight || isSystemCategory(category))
        manager->findReplacement(replacementIndex, this);
    manager->getRoomHooks()->removeInstances(*this, replacementIndex);
}

// Joins the world boxes of the meshes, so their placement counts. The first box is taken whole,
// which keeps the starting value of box out of the result; two meshes spanning x 0 to 1 and 3 to 4
// give 0 to 4.
bbox3d DecoManager::Package::getBoundingBox()
{
    bbox3d box;
    bool first = true;
    for (SCList<Mesh>::Node* m = meshes.getHead(); m; m = m->next) {
        bbox3d meshBox;
        m->element->getWorldBox(meshBox);
        if (first) {
            box = meshBox;
            first = false;
        } else {
            box.min.minimize(meshBox.min);
            box.max.maximize(meshBox.max);
        }
    }
    box.updateCenter();
    return box;
}

matrix3d DecoManager::Package::getOrientation() const
{
    matrix3d m;
    // The second stored angle is passed first, as in Mesh::updateTransform, where y leads. The
    // first is shifted by 90 degrees, so a stored 90 means no turn about that axis and a stored 0
    // means -90.
    m.setRotationDegrees(float(orientation[1]), float(orientation[0] - 90), float(orientation[2]));
    return m;
}

// With several meshes of one name the first in the list is found, and without a match the result
// is null.
DecoManager::Mesh* DecoManager::Package::findMesh(const String& meshName)
{
    for (SCList<Mesh>::Node* m = meshes.getHead(); m; m = m->next)
        if (stringsEqual(m->element->meshName, meshName))
            return m->element;
    return nullptr;
}

// Searches by stored name, whereas getTextureName searches by source. The result points into the
// entry, which the package owns, so it must not be kept across a clear or a save that drops the
// entry.
FileArray* DecoManager::Package::getTextureData(const String& storedName)
{
    for (SCList<TextureEntry>::Node* e = textures.getHead(); e; e = e->next)
        if (stringsEqual(e->element->name, storedName))
            return &e->element->data;
    return nullptr;
}

// Gives useful answers once writeTextures has run, because entries fresh from a file have no
// source yet.
String DecoManager::Package::getTextureName(const String& source)
{
    for (SCList<TextureEntry>::Node* e = textures.getHead(); e; e = e->next)
        if (stringsEqual(e->element->source, source))
            return e->element->name;
    return String(L"DefTex");
}

void DecoManager::Package::addCollisionShapes(EntityManager::CollisionBody* body,
                                              EntityManager::CollisionBody::Geometry::Interface* secondOwner)
{
    for (SCList<Mesh>::Node* m = meshes.getHead(); m; m = m->next)
        m->element->attachGeometries(body, secondOwner);
}

DecoManager::Light* DecoManager::Package::getSelectedLight()
{
    return Selection::getSelected(lights);
}

void DecoManager::Package::selectNextLight()
{
    Selection::selectNext(lights);
}

void DecoManager::Package::deleteSelectedLight()
{
    Selection::deleteSelected(lights, [](Light&) {});
}

DecoManager::Light* DecoManager::Package::addLight()
{
    Light* light = new Light(this);
    // Looked up before the new light is appended, so that it can only be an older one, whose
    // selection then passes to the new light.
    Light* previous = getSelectedLight();
    if (previous) {
        light->selected = previous->selected;
        previous->selected = 0;
    }
    lights.append(light);
    return light;
}

BasePackage* DecoManager::Package::findExisting(const String& title)
{
    DecoManager* manager = decoManager;
    // categoryNone is neither the room-light nor a system category, so the look-up cannot fall
    // back to some other package of a category.
    return manager ? manager->getPackage(title, categoryNone) : nullptr;
}

void DecoManager::Package::prepareSave(Window*, EnvMap* envMap, D3D::Device::SwapChain* view)
{
    // writeAs stores whatever the preview holds, so it has to be rendered before the package is
    // written.
    makePreview(envMap, view, 64);
}

void DecoManager::Package::afterSave(int editMode)
{
    // Placed decorations are rebuilt before the rescan, because reload works on this package and a
    // rescan deletes packages whose file has gone.
    if (editMode == 1)
        reload();
    if (DecoManager* manager = decoManager)
        manager->rescan();
}
