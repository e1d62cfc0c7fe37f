// Decoration meshes: the mesh record, placement, texture and the collision shapes.
#include "decorations/DecoMesh.h"

#include "core/DebugLog.h"
#include "core/FileSystem.h"
#include "decorations/DecoGeometry.h"
#include "decorations/DecoPackage.h"
#include "decorations/Selection.h"
#include "base/TaggedRecord.h"
#include "nature/Tree.h"
#include "render/CoreDeviceBindings.h"
#include "render/StructTexture.h"

using namespace TaggedRecord;

namespace
{
    // Grows the box from corner 0 by the other seven corners, so whatever out held before plays no
    // part and a turned box is still covered. The centre is refreshed last because min and max are
    // changed directly.
    void boxCorners(const OrientedBox& box, bbox3d& out)
    {
        vec3d corners[8];
        box.getCorners(corners);
        out.resetToPoint(corners[0]);
        for (int i = 1; i < 8; ++i) {
            out.min.minimize(corners[i]);
            out.max.maximize(corners[i]);
        }
        out.updateCenter();
    }
}

// The base starts nameless and gets a random internal name here; meshName is the separate, visible
// name. The backup's name is the same random text with "Backup" behind it, so the two can be told
// apart.
DecoManager::Mesh::Mesh(Package* owner, const String& name)
    : Base(String()), package(owner), tree(nullptr), meshName(name), backup(String()), mipmapLevels(0), scale(1.0f)
{
    String internal;
    internal.makeRandom(10);
    getName() = internal;
    backup.getName() = internal.concatText(L"Backup");
    world.setIdentity();
}

DecoManager::Mesh::~Mesh()
{
    delete tree;
    geometries.clear(true);
    MeshTools::freeTriangleTree(*this);
}

void DecoManager::Mesh::copyIntoBackup()
{
    // Emptied first, because append adds to what is already there. The bounds are not left to
    // append but copied separately afterwards.
    backup.clear();
    Base::append(backup, *this);
    backup.setBounds(*getBounds());
}

// The box stays in the mesh's own coordinates. updateTransform derives the world box from it, so
// that has to run after each change made here.
void DecoManager::Mesh::takeLocalBoxFromBounds()
{
    const bbox3d* bounds = getBounds();
    localBox.setFromCorners(matrix3d(), bounds->min, bounds->max);
}

void DecoManager::Mesh::render(EnvMap* envMap, D3D::Device::SwapChain*)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d)
        return;
    D3D::setTransform(world, D3DTS_WORLD);
    // A tree draws itself and returns early, so the render-state record and the wireframe pass
    // below apply to triangle meshes only.
    if (tree) {
        tree->drawBark();
        tree->drawFoliage();
        return;
    }
    shader.apply(envMap, nullptr);
    // The extra pass draws the same triangles as lines first. The fill mode must be back to solid
    // before the normal draw that follows, or that would come out as lines too.
    if (shader.enhanceEdges) {
        d3d->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        draw(false, true);
        d3d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    }
    draw(false, true);
    Shader::end();
}

bool DecoManager::Mesh::write(FileInterface& file)
{
    String texture = Package::textureNameOf(*getTexture());
    // A texture loaded from the package already bears its stored name and keeps it. One loaded
    // from a file bears its source name, which is translated into the stored name of the entry
    // writeTextures made for it. The package must therefore write its textures before its meshes.
    String stored = package && package->getTextureData(texture) ? texture
                    : package                                    ? package->getTextureName(texture)
                                                                 : String(L"DefTex");
    // Each tag is followed by its payload, and the chain stops at the first failed write. The kind
    // (0 tree, 1 triangles) goes before the geometry because read picks its reader by it, and the
    // shape count of tag 10 goes before the shapes of tag 11.
    bool ok = writeInt(file, 1) && writeInt(file, tree ? 0 : 1) && writeInt(file, 2) &&
              (tree ? (tree->save(file), true) : MeshTools::writeREM(*this, file) == 1) &&
              writeInt(file, 3) && meshName.writeTo(file, 0) && writeInt(file, 4) && stored.writeTo(file, 0) &&
              writeInt(file, 5) && writeInt(file, mipmapLevels) && writeInt(file, 6) && writeVec(file, position) &&
              writeInt(file, 7) && writeVec(file, rotation) && writeInt(file, 8) && writeFloat(file, scale) &&
              writeInt(file, 9) && shader.write(file) && writeInt(file, 10) &&
              writeInt(file, *geometries.getCountRef()) && writeInt(file, 11);
    for (SCList<Geometry>::Node* g = geometries.getHead(); ok && g; g = g->next)
        ok = g->element->write(file);
    return ok && writeInt(file, 12) && getName().writeTo(file, 0) && writeInt(file, 0);
}

bool DecoManager::Mesh::readStream(FileInterface& file)
{
    Base::clear();
    matrix3d identity;
    identity.setIdentity();
    if (MeshTools::readREM(identity, *this, file) != 1)
        return false;
    // Three indices make one triangle, so 7 indices would leave one over. The test comes before
    // the triangle tree is built from them.
    if (indexCount() % 3 != 0) {
        DebugLog::write(L"Decoration mesh refused: %i indices are no whole triangles\r\n", indexCount());
        return false;
    }
    MeshTools::buildTriangleTree(*this);
    takeLocalBoxFromBounds();
    copyIntoBackup();
    return true;
}

bool DecoManager::Mesh::readTree(FileInterface& file)
{
    delete tree;
    tree = new Tree(0);
    if (!tree->load(file)) {
        // The pointer is reset along with the delete, since render and the destructor both go by
        // it: a stale one would be drawn or deleted a second time.
        delete tree;
        tree = nullptr;
        DebugLog::write(L"Decoration mesh refused: the tree record\r\n");
        return false;
    }
    bbox3d bounds;
    tree->bounds(bounds);
    localBox.setFromCorners(matrix3d(), bounds.min, bounds.max);
    return true;
}

bool DecoManager::Mesh::importModel(const String& path, int type, const StructTexture* texture,
                                    EntityManager::CollisionBody* body)
{
    Base::clear();
    if (type == 5) {
        FileInterface* file = FileSystem::open(path, false, true, true);
        const bool read = file->isOpen() && readTree(*file);
        file->close();
        if (!read)
            return false;
        scale = 0.22f;
        worldBox = localBox;
        // Has to come before addGeometry, which fits the new shape to the world box computed here.
        updateTransform();
        if (!geometries.getHead())
            addGeometry(body);
        return true;
    }
    if (type < 1 || type > 4) {
        DebugLog::write(L"Decoration mesh import refused: no reader for model type %i\r\n", type);
        return false;
    }
    FileInterface* file = FileSystem::open(path, false, true, true);
    if (file->isOpen()) {
        matrix3d transform;
        transform.setIdentity();
        // A model 200 units long comes out 1 unit long at this factor.
        if (type != 4)
            transform.m11 = transform.m22 = transform.m33 = 0.005f;
        MeshTools::readModel(transform, *this, file, type);
    }
    file->close();
    // The import is judged by what the reader left in the mesh: at least one vertex and the three
    // indices of one triangle.
    if (vertexCount() <= 0 || indexCount() < 3)
        return false;
    return finishGeometry(texture, body);
}

bool DecoManager::Mesh::takeGeometry(Base& source, const StructTexture* texture,
                                     EntityManager::CollisionBody* body)
{
    Base::clear();
    Base::append(*this, source);
    if (vertexCount() <= 0 || indexCount() < 3) {
        Base::clear();
        return false;
    }
    // finishGeometry takes the local box from the bounds, so they must match the copied vertices
    // before it is called.
    updateBounds();
    return finishGeometry(texture, body);
}

// The order matters: the local box comes from the bounds, the backup copies the finished geometry,
// and updateTransform turns the local box into the world box that a first shape is fitted to.
bool DecoManager::Mesh::finishGeometry(const StructTexture* texture, EntityManager::CollisionBody* body)
{
    MeshTools::buildTriangleTree(*this);
    if (texture)
        setTexture(*texture);
    takeLocalBoxFromBounds();
    copyIntoBackup();
    worldBox = localBox;
    updateTransform();
    // Shapes from an earlier import are kept, and updateTransform has just fitted them to the new
    // box, so another import does not add one more.
    if (!geometries.getHead())
        addGeometry(body);
    return true;
}

bool DecoManager::Mesh::read(FileInterface& file)
{
    int32_t kind = 1;
    int32_t geometryCount = 0;
    String texture;
    // Tags may depend on each other, so their values are gathered first and the texture and the
    // transform are dealt with after the loop. A record without tag 1 counts as triangles, the
    // starting value of kind.
    bool ok = readTags(file, [&](int32_t tag) {
        switch (tag) {
        case 1: return readInt(file, kind);
        case 2: return kind == 0 ? readTree(file) : readStream(file);
        case 3: return meshName.readFrom(file, 0);
        case 4: return texture.readFrom(file, 0);
        case 5: return readInt(file, mipmapLevels);
        case 6: return readVec(file, position);
        case 7: return readVec(file, rotation);
        case 8: return readFloat(file, scale);
        case 9: return shader.read(file);
        case 10: return readCount(file, geometryCount, 4);
        case 11:
            // Each shape needs at least 4 bytes, so a count of 100 with under 400 bytes left is
            // refused before anything is allocated. The 64-bit product cannot overflow.
            if (int64_t(geometryCount) * 4 > bytesLeft(file))
                return false;
            for (int32_t i = 0; i < geometryCount; ++i) {
                Geometry* geometry = new Geometry(nullptr);
                // Appended before it is read, so that the list owns the shape and frees it when
                // the read fails. It has no body until attachGeometries gives it one.
                geometries.append(geometry);
                geometry->selected = i == 0;
                if (!geometry->read(file))
                    return false;
            }
            return true;
        case 12: return getName().readFrom(file, 0);
        default: return true;
        }
    });
    if (!ok)
        return false;
    // Done after all tags because the mipmap count (tag 5) is stored behind the texture name (tag
    // 4). The package's texture entries must be loaded by now; without a matching entry the mesh
    // gets no texture here.
    if (FileArray* data = package ? package->getTextureData(texture) : nullptr) {
        StructTexture loaded;
        Package::loadEntryTexture(loaded, *data, texture, UINT(mipmapLevels), D3DFMT_UNKNOWN, false);
        setTexture(loaded);
    }
    updateTransform();
    return true;
}

void DecoManager::Mesh::updateTransform()
{
    matrix3d turn;
    turn.setRotationDegrees(rotation.y, rotation.x, rotation.z);
    world = turn;
    float* rows[3] = {&world.m11, &world.m21, &world.m31};
    // Only the 3 by 3 part is scaled, so the position written into the fourth row stays as it is.
    // Without rotation, a scale of 2 gives a diagonal of 2, 2, 2.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rows[r][c] *= scale;
    world.m41 = position.x;
    world.m42 = position.y;
    world.m43 = position.z;
    world.m44 = 1.0f;
    // The world box must be up to date before the loop below, since every shape is fitted to it.
    localBox.transform(worldBox, world);
    for (SCList<Geometry>::Node* g = geometries.getHead(); g; g = g->next)
        g->element->fitToMesh(worldBox);
}

void DecoManager::Mesh::getWorldBox(bbox3d& out) const
{
    boxCorners(worldBox, out);
}

void DecoManager::Mesh::reloadTexture()
{
    String name = Package::textureNameOf(*getTexture());
    StructTexture loaded;
    if (FileArray* data = package ? package->getTextureData(name) : nullptr) {
        // An earlier load may have left the read position at the end of the data.
        data->seek(0, SeekStart);
        loaded.loadFromMemory(*data, name, -1, -1, nullptr, UINT(mipmapLevels), D3DFMT_UNKNOWN, D3DPOOL_MANAGED, -1);
    } else {
        loaded.loadFile(name, -1, -1, nullptr, UINT(mipmapLevels), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1, true);
    }
    // When nothing could be loaded, the mesh keeps the texture it has.
    if (!loaded.isEmpty())
        setTexture(loaded);
}

void DecoManager::Mesh::loadTextureFile(const String& file)
{
    getTexture()->release();
    StructTexture loaded;
    loaded.loadFile(file, -1, -1, nullptr, UINT(mipmapLevels), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1, true);
    setTexture(loaded);
}

DecoManager::Geometry* DecoManager::Mesh::addGeometry(EntityManager::CollisionBody* body)
{
    // Fetched before the new shape joins the list, so that it can only be an older one. Clearing
    // its mark below leaves the new shape as the selected one.
    Geometry* previous = getSelectedGeometry();
    Geometry* geometry = new Geometry(body);
    geometries.append(geometry);
    geometry->fitToMesh(worldBox);
    if (package)
        geometry->setMaterial(package->getPhysics().material);
    if (previous)
        previous->selected = 0;
    geometry->selected = 1;
    return geometry;
}

DecoManager::Geometry* DecoManager::Mesh::getSelectedGeometry()
{
    return Selection::getSelected(geometries);
}

void DecoManager::Mesh::selectNextGeometry()
{
    Selection::selectNext(geometries);
}

void DecoManager::Mesh::deleteSelectedGeometry()
{
    // The body must not ask the deleted shape again.
    Selection::deleteSelected(geometries, [](Geometry& g) { g.detachFromBody(); });
}

void DecoManager::Mesh::attachGeometries(EntityManager::CollisionBody* body,
                                         EntityManager::CollisionBody::Geometry::Interface* secondOwner)
{
    // Shapes read from a package file were made without a body, and this is where they get one.
    // The fit and the material are set again after attaching.
    for (SCList<Geometry>::Node* g = geometries.getHead(); g; g = g->next) {
        g->element->attach(body, secondOwner);
        g->element->fitToMesh(worldBox);
        if (package)
            g->element->setMaterial(package->getPhysics().material);
    }
}

void DecoManager::Mesh::setPosition(const vec3d& value)
{
    position = value;
    updateTransform();
}

// The scale is uniform and edited through the x handle alone, so the x size changes all three
// axes.
void DecoManager::Mesh::setSizeX(float size)
{
    scale = size;
    updateTransform();
}

void DecoManager::Mesh::setRotation(const vec3d& angles)
{
    rotation = angles;
    updateTransform();
}
