// The function settings block of a decoration package and its tagged record.
#include "decorations/DecoFunctions.h"

#include "core/DebugLog.h"
#include "decorations/DecoPackage.h"
#include "base/TaggedRecord.h"

using namespace TaggedRecord;

namespace
{
    // Keeps a decoration package's switches, texts and one optional definition per function kind,
    // and converts them to and from a tagged record. The tables below tie each tag, kind and name
    // together; write and read both go through switchField, textField and kindOfTag, so the two
    // directions stay in step. The definitions array is the shared state: enable fills a slot,
    // disable and clearDefinitions empty it, and a null slot means the kind is off. BaseFunction
    // adds the placement of an editor object, where each setter stores its value, recomputes the
    // matrices and then calls the kind's refresh.
    typedef DecoManager::Functions F;

    // Record tag of each kind (0: never stored).
    const int32_t kindTags[F::kindCount] = {11, 20, 8,  9,  12, 13, 14, 15, 16, 17, 18, 19, 21,
                                            0,  22, 23, 24, 29, 32, 33, 34, 35, 25, 26, 27, 28};
    // Indexed by Kind like kindTags, so both must follow the order of the enum. An entry left out
    // at the end still compiles and becomes tag 0 or a null name.
    const wchar_t* const kindNames[F::kindCount] = {
        L"Label", L"CamFocus", L"Snow", L"Clock", L"StickyNote", L"Wallpaper", L"Zozazodor", L"URL",
        L"RecycleBin", L"Butterflies", L"ChristmasBalls", L"TeddyBear", L"IconProjection", L"FilenameLabel",
        L"Tray", L"TranslateBox", L"Accumulation", L"Fire", L"Portal", L"WebRadio", L"MailCheck", L"Weather",
        L"TicTacToe", L"Basketball", L"DazeZoda", L"Morris"};

    int kindOfTag(int32_t tag)
    {
        // The test against 0 keeps tag 0 from matching FilenameLabel, whose table entry is 0.
        for (int k = 0; k < F::kindCount; ++k)
            if (kindTags[k] == tag && tag != 0)
                return k;
        return -1;
    }

    // The order of the enabled-names text: a switch (its field) or a kind.
    struct NameEntry {
        // Null for a kind entry, whose text then comes from kindNames.
        const wchar_t* name;
        // Non-null marks a switch entry; kind is then -1 and must not be used as an index.
        int32_t F::*field;
        int kind;
    };
    // This order fixes the text of getEnabledNames and differs from both the enum and the tag
    // order. A kind missing here would never appear in that text.
    const NameEntry enabledOrder[] = {
        {L"Resize", &F::Resize, -1},
        {L"Fix", &F::Fix, -1},
        {L"Pin", &F::Pin, -1},
        {nullptr, nullptr, F::Label},
        {nullptr, nullptr, F::CamFocus},
        {L"LightChangePower", &F::LightChangePower, -1},
        {L"LightDimming", &F::LightDimming, -1},
        {nullptr, nullptr, F::Snow},
        {nullptr, nullptr, F::Clock},
        {nullptr, nullptr, F::StickyNote},
        {nullptr, nullptr, F::Wallpaper},
        {nullptr, nullptr, F::Zozazodor},
        {nullptr, nullptr, F::URL},
        {nullptr, nullptr, F::RecycleBin},
        {nullptr, nullptr, F::Butterflies},
        {nullptr, nullptr, F::ChristmasBalls},
        {nullptr, nullptr, F::TeddyBear},
        {nullptr, nullptr, F::IconProjection},
        {nullptr, nullptr, F::FilenameLabel},
        {nullptr, nullptr, F::Tray},
        {nullptr, nullptr, F::TranslateBox},
        {nullptr, nullptr, F::Accumulation},
        {nullptr, nullptr, F::Fire},
        {L"WebSearch", &F::WebSearch, -1},
        {nullptr, nullptr, F::Portal},
        {L"AutoLiftObjs", &F::AutoLiftObjs, -1},
        {nullptr, nullptr, F::WebRadio},
        {nullptr, nullptr, F::MailCheck},
        {nullptr, nullptr, F::Weather},
        {nullptr, nullptr, F::TicTacToe},
        {nullptr, nullptr, F::Basketball},
        {nullptr, nullptr, F::DazeZoda},
        {nullptr, nullptr, F::Morris},
    };

    // Switch tags and their fields.
    int32_t F::*switchField(int32_t tag)
    {
        // These tags, those of textField and those of kindTags must not overlap: write and read
        // try the switches first, then the texts, then the kinds.
        switch (tag) {
        case 1: return &F::Resize;
        case 2: return &F::Fix;
        case 3: return &F::Pin;
        case 4: return &F::style;
        case 7: return &F::LightChangePower;
        case 30: return &F::LightDimming;
        case 31: return &F::WebSearch;
        case 36: return &F::AutoLiftObjs;
        default: return nullptr;
        }
    }

    String F::*textField(int32_t tag)
    {
        switch (tag) {
        case 5: return &F::styleTitle;
        case 6: return &F::styleGroup;
        case 10: return &F::defaultStyle;
        default: return nullptr;
        }
    }
}

// LightDimming is the one switch that starts on, so records without tag 30 leave it at 1 after
// construction.
DecoManager::Functions::Functions(Package* ownerPackage, int32_t context)
    : owner(ownerPackage), editorContext(context), Resize(0), Fix(0), Pin(0), AutoLiftObjs(0), style(0),
      LightChangePower(0), LightDimming(1), WebSearch(0)
{
    // The slots must be null before first use, because enable tests them and clearDefinitions
    // deletes whatever they hold.
    for (int k = 0; k < kindCount; ++k)
        definitions[k] = nullptr;
}

DecoManager::Functions::~Functions()
{
    clearDefinitions();
}

void DecoManager::Functions::clearDefinitions()
{
    for (int k = 0; k < kindCount; ++k) {
        delete definitions[k];
        // Nulling the slot makes a second clear harmless and lets enable create a fresh
        // definition.
        definitions[k] = nullptr;
    }
}

const wchar_t* DecoManager::Functions::getKindName(Kind kind)
{
    return kind >= 0 && kind < kindCount ? kindNames[kind] : L"";
}

DecoManager::Mesh* DecoManager::Functions::findMesh(const String& meshName) const
{
    return owner ? owner->findMesh(meshName) : nullptr;
}

bool DecoManager::Functions::isHand(const Mesh* mesh) const
{
    for (const Definition* definition : definitions)
        if (definition && definition->isHand(mesh))
            return true;
    return false;
}

DecoManager::Functions::Definition* DecoManager::Functions::enable(Kind kind)
{
    if (kind < 0 || kind >= kindCount)
        return nullptr;
    // An existing definition is returned with its settings intact; defaults apply only to a newly
    // created one.
    if (!definitions[kind])
        definitions[kind] = createDefinition(kind, this);
    return definitions[kind];
}

void DecoManager::Functions::disable(Kind kind)
{
    if (kind < 0 || kind >= kindCount)
        return;
    delete definitions[kind];
    definitions[kind] = nullptr;
}

void DecoManager::Functions::onMeshRemoved(Mesh* mesh)
{
    for (Definition* d : definitions)
        if (d)
            d->onMeshRemoved(mesh);
}

void DecoManager::Functions::set(Kind kind, bool on)
{
    // Leaves early when the kind is already in the wanted state, so switching off a kind that is
    // off causes no reload.
    if (kind < 0 || kind >= kindCount || on == (definitions[kind] != nullptr))
        return;
    if (on) {
        enable(kind);
        return;
    }
    disable(kind);
    // The reload follows the deletion so that the decorations are rebuilt without the kind.
    // Switching on does not reload.
    if (owner)
        owner->reload();
}

bool DecoManager::Functions::write(FileInterface& file) const
{
    // Each tag from 1 to 36 has an entry in one of the three lookups. A gap would reach the last
    // branch and write a presence flag of 0, which read would take for the closing tag, since it
    // reads no value for an unknown tag.
    for (int32_t tag = 1; tag <= 36; ++tag) {
        if (!writeInt(file, tag))
            return false;
        bool ok;
        if (int32_t F::*field = switchField(tag)) {
            ok = writeInt(file, this->*field);
        } else if (String F::*text = textField(tag)) {
            ok = (this->*text).writeTo(file, 0);
        } else {
            int kind = kindOfTag(tag);
            Definition* d = kind < 0 ? nullptr : definitions[kind];
            // A kind is stored as a presence flag followed by its payload only when present: Clock
            // is 9, 0 when off and 9, 1, payload when on.
            ok = writeInt(file, d ? 1 : 0) && (!d || d->write(file));
        }
        if (!ok)
            return false;
    }
    return writeInt(file, 0);
}

bool DecoManager::Functions::read(FileInterface& file)
{
    // Kinds stored as absent are merely skipped below, so definitions from before the read have to
    // go first.
    clearDefinitions();
    bool ok = readTags(file, [&](int32_t tag) {
        if (int32_t F::*field = switchField(tag))
            return readInt(file, this->*field);
        if (String F::*text = textField(tag)) {
            // Reading into a local keeps the old text in the field when the read fails.
            String value;
            if (!value.readFrom(file, 0))
                return false;
            this->*text = value;
            return true;
        }
        int kind = kindOfTag(tag);
        int32_t present;
        if (kind < 0)
            return true;
        if (!readInt(file, present))
            return false;
        if (present == 0)
            return true;
        // If a kind's tag occurs twice, enable returns the definition already made and the second
        // payload is read into it.
        Definition* d = enable(Kind(kind));
        if (!d || !d->read(file)) {
            DebugLog::write(L"Function settings refused: the record of the kind %s is damaged\r\n", kindNames[kind]);
            return false;
        }
        return true;
    });
    // FilenameLabel has no tag and was removed by clearDefinitions, so it is put back here, once
    // the whole record has been read successfully.
    if (ok && owner) {
        int category = owner->getCategoryId();
        if (DecoManager::isSystemCategory(category) && category != DecoManager::categorySysRecycleBin)
            enable(FilenameLabel);
    }
    return ok;
}

String DecoManager::Functions::getEnabledNames() const
{
    String names;
    for (const NameEntry& e : enabledOrder) {
        // With only Resize, LightDimming and Clock on, the result is "ResizeLightDimmingClock".
        // The style number and the three texts do not appear.
        if (e.field ? this->*(e.field) != 0 : definitions[e.kind] != nullptr)
            names.addText(e.name ? e.name : kindNames[e.kind]);
    }
    return names;
}

DecoManager::Functions::BaseFunction::BaseFunction(Functions* block)
    : modified(0), scale(1.0f, 1.0f, 1.0f), owner(block)
{
    transform.setIdentity();
    rotationMatrix.setIdentity();
}

vec2d DecoManager::Functions::BaseFunction::fitAspect(float ratio)
{
    vec2d out;
    // The larger component is always 1 for a positive ratio: 2 gives (0.5, 1) and 0.5 gives (1,
    // 0.5). Dividing only above 1 also avoids a division by zero.
    if (ratio > 1.0f) {
        out.x = 1.0f / ratio;
        out.y = 1.0f;
    } else {
        out.x = 1.0f;
        out.y = ratio;
    }
    return out;
}

void DecoManager::Functions::BaseFunction::makeFrameMesh(::Mesh<EntityMeshVertex, 274>& mesh, int size)
{
    // Remembers where the new box starts, so the indices below hold even when the mesh already has
    // vertices.
    int first = mesh.vertexCount();
    matrix3d placement;
    placement.setIdentity();
    mesh.addBox(placement, vec3d(1.0f, 1.0f, 0.025f), false, vec3d());
    // One texel in texture units; a size of 0 or less counts as 1. For size 256, t is 1/256 and
    // the strip width p is 6/256, about 0.023.
    float t = 1.0f / float(size > 0 ? size : 1);
    float p = 6.0f * t;
    auto uv = [&](int i) { return mesh.getVertex(first + i)->texCoords; };
    // Vertices 0 to 15 are the four sides, four vertices each: the first two sides take strips at
    // the high and low v edge, the next two at the low and high u edge. The indices depend on the
    // vertex order of addBox.
    uv(0)[1] = 1.0f - p;
    uv(0)[0] = 0.0f;
    uv(1)[1] = 1.0f - p;
    uv(1)[0] = 1.0f;
    uv(2)[0] = 0.0f;
    uv(2)[1] = 1.0f;
    uv(3)[0] = 1.0f;
    uv(3)[1] = 1.0f;
    uv(4)[1] = p;
    uv(5)[1] = p;
    uv(6)[1] = 0.0f;
    uv(7)[1] = 0.0f;
    uv(8)[0] = p;
    uv(10)[0] = p;
    uv(9)[0] = 0.0f;
    uv(11)[0] = 0.0f;
    uv(12)[0] = 1.0f - p;
    uv(14)[0] = 1.0f - p;
    uv(13)[0] = 1.0f;
    uv(15)[0] = 1.0f;
    // Moves the front's corners inwards by one texel: 0 becomes t and 1 becomes 1 - t.
    for (int i = 16; i < 20; ++i)
        for (int c = 0; c < 2; ++c)
            uv(i)[c] += uv(i)[c] > 0.5f ? -t : t;
    mesh.updateBounds();
    MeshTools::buildTriangleTree(static_cast<MeshTools&>(mesh));
}

bool DecoManager::Functions::BaseFunction::writePlacement(FileInterface& file, Placement form) const
{
    // Tag 2 is written before the form is known to matter, but its value differs by form, so a
    // record must be read with the form it was written with.
    if (!writeInt(file, 1) || !writeVec(file, position) || !writeInt(file, 2))
        return false;
    switch (form) {
    case positionScale: return writeFloat(file, scale.x);
    case positionSizes: return writeVec(file, scale);
    case positionRotationScale: break;
    }
    return writeVec(file, rotation) && writeInt(file, 3) && writeFloat(file, scale.x);
}

int DecoManager::Functions::BaseFunction::readPlacement(FileInterface& file, int32_t tag, Placement form)
{
    bool ok;
    if (tag == 1)
        ok = readVec(file, position);
    else if (tag == 2 && form == positionScale)
        ok = readFloat(file, scale.x);
    else if (tag == 2 && form == positionSizes)
        ok = readVec(file, scale);
    else if (tag == 2)
        ok = readVec(file, rotation);
    else if (tag == 3 && form == positionRotationScale)
        ok = readFloat(file, scale.x);
    else
        return 0;
    // Three results let a kind's reader tell a foreign tag, which it may handle itself, from a
    // failed read.
    return ok ? 1 : -1;
}

void DecoManager::Functions::BaseFunction::finishPlacement(Placement form)
{
    // The uniform forms store only scale.x, so y and z would otherwise keep their values from
    // before the read.
    if (form != positionSizes) {
        scale.y = scale.x;
        scale.z = scale.x;
    }
    updateMatrix();
}

void DecoManager::Functions::BaseFunction::boxFromTransform(OrientedBox& out)
{
    // Takes the pose from transform, so updateMatrix has to run first after any change of
    // position, rotation or scale.
    out.center = transform.getRow(4);
    out.axis1 = transform.getRow(1);
    out.axis2 = transform.getRow(2);
    out.axis3 = transform.getRow(3);
    out.half1 = out.half2 = out.half3 = 0.3f;
    box = out;
}

bool DecoManager::Functions::BaseFunction::hitTest(const vec3d& origin, const vec3d& direction, float& distance)
{
    // Tests the stored box, which updateMatrix leaves alone. A kind that moves its object must
    // renew it, for instance through boxFromTransform in refresh.
    return OrientedBox::intersectRay(distance, box, direction, origin) != 7;
}

void DecoManager::Functions::BaseFunction::updateMatrix()
{
    rotationMatrix.setRotationDegrees(rotation.y, rotation.x, rotation.z);
    transform = rotationMatrix;
    // Each column is multiplied by its own factor: a scale of (2, 1, 1) doubles m11, m21 and m31.
    // rotationMatrix itself stays unscaled. The row pointers rely on the three elements of a row
    // lying next to each other.
    float s[3] = {scale.x, scale.y, scale.z};
    float* rows[3] = {&transform.m11, &transform.m21, &transform.m31};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rows[r][c] *= s[c];
    transform.m41 = position.x;
    transform.m42 = position.y;
    transform.m43 = position.z;
    transform.m44 = 1.0f;
}

void DecoManager::Functions::BaseFunction::changed()
{
    // The matrices come first so that refresh builds the object from the new transform.
    updateMatrix();
    refresh();
}

void DecoManager::Functions::BaseFunction::setPosition(const vec3d& value)
{
    position = value;
    changed();
}

void DecoManager::Functions::BaseFunction::setSizeX(float size)
{
    scale.x = size;
    // With the default kAxisX, y and z both follow x; a kind that returns kAxisX and kAxisY keeps
    // its own y and only z follows.
    int axes = getScaleAxes();
    if (!(axes & kAxisY))
        scale.y = size;
    if (!(axes & kAxisZ))
        scale.z = size;
    changed();
}

void DecoManager::Functions::BaseFunction::setSizeY(float size)
{
    scale.y = size;
    changed();
}

void DecoManager::Functions::BaseFunction::setSizeZ(float size)
{
    scale.z = size;
    changed();
}

void DecoManager::Functions::BaseFunction::setRotation(const vec3d& angles)
{
    rotation = angles;
    changed();
}
