// The payloads of the kinds made of sub-records: fire sources and the web radio's display.
#include "functions/Definitions.h"
#include "functions/Fire.h"
#include "functions/FunctionRecords.h"

#include "decorations/DecoPackage.h"
#include "platform/SoundData.h"
#include "platform/SoundFile.h"

#include <stdio.h>

#include <new>

using namespace FunctionRecords;

// Keeps the fire sources of a definition: it edits them, writes and reads them as tagged records,
// and builds their sound records on demand. The list owns its sources, so pointers from getSource
// end with removeSource, read or the destructor. Record tags tie write and read together: both
// must agree on each number, and tag 11 tells read whether another record follows. A sound travels
// from readSound into soundData, and getSoundFile then wraps those bytes without copying them.
typedef DecoManager::Functions F;

// These defaults also serve loading: read fills a fresh source, so a field absent from the record
// keeps its value from here.
F::Fire::Source::Source()
    : scale(1.0f, 1.0f, 1.0f), blueZone(0.0f), swirl(0.5f), diffraction(0.25f), finalSize(0.5f), violence(0.3f),
      flicker(0.3f), soundType(0), soundData(4094), soundFile(nullptr)
{
}

F::Fire::Source::~Source()
{
    // The body runs before the members are destroyed, so the file record goes while the soundData
    // it reads from still exists.
    releaseSoundFile();
}

void F::Fire::Source::releaseSoundFile()
{
    if (!soundFile)
        return;
    // Release comes before delete because playing sounds still use the record; the null afterwards
    // makes a second call harmless and lets getSoundFile build a new one.
    Audio::SoundData::release(soundFile);
    delete soundFile;
    soundFile = nullptr;
}

void F::Fire::Source::getMatrix(matrix3d& out) const
{
    matrix3d rotationY, rotationX, rotationZ, turned;
    rotationY.setRotationY(rotation.y);
    rotationX.setRotationX(rotation.x);
    rotationZ.setRotationZ(rotation.z);
    turned.multiply(rotationY, rotationX);
    turned.multiplyAssign(rotationZ);
    // Rows count from 1. Scaling the rows after the rotation stretches the source along its own
    // turned axes.
    vec3d x = turned.getRow(1), y = turned.getRow(2), z = turned.getRow(3);
    out.setAxes(x.scale(scale.x), y.scale(scale.y), z.scale(scale.z), position);
}

void F::Fire::Source::getBox(OrientedBox& out) const
{
    matrix3d m;
    getMatrix(m);
    // The corners run from 0 to 0.4 in y, so the box stands on the position instead of surrounding
    // it; at scale 2 it is 0.8 high.
    out.setFromCorners(m, vec3d(-0.2f, 0.0f, -0.2f), vec3d(0.2f, 0.4f, 0.2f));
}

float F::Fire::Source::getEmitterScale() const
{
    matrix3d m;
    getMatrix(m);
    // Rotation keeps a row's length, so only scale.x counts: 1.5 gives 0.6.
    return 2.0f * 0.2f * m.getRow(1).length();
}

void F::Fire::Source::setLooks(const float values[6])
{
    blueZone = values[0];
    swirl = values[1];
    diffraction = values[2];
    finalSize = values[3];
    violence = values[4];
    flicker = values[5];
}

void F::Fire::Source::getLooks(float values[6]) const
{
    values[0] = blueZone;
    values[1] = swirl;
    values[2] = diffraction;
    values[3] = finalSize;
    values[4] = violence;
    values[5] = flicker;
}

const float F::Fire::candle[6] = {0.15f, 0.2f, 0.05f, 0.6f, 0.1f, 0.5f};
const float F::Fire::openFire[6] = {0.15f, 0.8f, 0.9f, 0.5f, 0.6f, 0.7f};

F::Fire::Fire(Functions* block) : owner(block), preview(nullptr), looks{}, current(0)
{
    if (Source* s = new (std::nothrow) Source)
        sources.append(s);
    static const int trackbars[6] = {1237, 1241, 1244, 1247, 1257, 1260};
    for (int i = 0; i < 6; ++i) {
        // The final size reaches 2, the others 1.
        const bool size = i == 3;
        // Doubling both the first argument and the upper limit keeps their ratio: 2/200 and 1/100
        // are both 0.01.
        sliders[i].init(size ? 200 : 100, &looks[i], trackbars[i], trackbars[i] + 1, 2, 0.0f, size ? 2.0f : 1.0f,
                        true);
    }
}

F::Fire::~Fire()
{
    // DestroyWindow sends its messages before it returns, so the dialog goes while the sources
    // still exist.
    if (hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
    sources.clear(true);
}

int F::Fire::getSourceCount() const
{
    int n = 0;
    for (SCList<Source>::Node* node = sources.getHead(); node; node = node->next)
        ++n;
    return n;
}

F::Fire::Source* F::Fire::getSource(int index) const
{
    int i = 0;
    for (SCList<Source>::Node* node = sources.getHead(); node; node = node->next, ++i)
        if (i == index)
            return node->element;
    return nullptr;
}

F::Fire::Source* F::Fire::addSource()
{
    if (getSourceCount() >= maxSources)
        return nullptr;
    Source* s = new (std::nothrow) Source;
    // A source the list did not take has no owner yet, hence the delete here.
    if (s && !sources.append(s)) {
        delete s;
        s = nullptr;
    }
    return s;
}

int F::Fire::removeSource(int index)
{
    // The count is taken before the removal: of three sources, removing index 1 returns 1 and
    // removing index 2 also returns 1.
    const int count = getSourceCount();
    if (count <= 1 || index < 0 || index >= count)
        return -1;
    int i = 0;
    for (SCList<Source>::Node* node = sources.getHead(); node; node = node->next, ++i) {
        if (i != index)
            continue;
        node->remove(true);
        // Leaving at once keeps the loop from reading next of a node that has just gone.
        break;
    }
    // The successor took the index; without one the predecessor becomes current.
    return index < count - 1 ? index : index - 1;
}

String F::Fire::soundName(int index) const
{
    const Package* package = owner ? owner->owner : nullptr;
    String name = package ? (package->getPath().isEmpty() ? package->getName() : package->getPath()) : String();
    // The longest tail, with a 16-digit pointer and an 11-character index, takes 34 of the 48
    // characters.
    wchar_t tail[48];
    if (package)
        swprintf(tail, 48, L"|Fire|%d", index);
    else
        swprintf(tail, 48, L"|%p|Fire|%d", static_cast<const void*>(this), index);
    return name.concatText(tail);
}

Audio::File* F::Fire::getSoundFile(int index)
{
    Source* s = getSource(index);
    if (!s || s->soundType == 0 || s->soundData.size() <= 0)
        return nullptr;
    if (!s->soundFile) {
        // The loaded data reads the bytes in place; they stay the source's.
        s->soundData.seek(0, 0);
        s->soundFile = new (std::nothrow) Audio::File(&s->soundData, s->soundType, soundName(index), false);
    }
    return s->soundFile;
}

namespace
{
    // One source record; more tells whether another follows.
    bool writeSource(FileInterface& file, F::Fire::Source& s, int32_t more)
    {
        const float looks[6] = {s.blueZone, s.swirl, s.diffraction, s.finalSize, s.violence, s.flicker};
        // Each value follows its tag, and the first failed write stops the chain. Only scale.x is
        // stored; read spreads it over the three axes.
        bool ok = writeInt(file, 1) && writeVec(file, s.position) && writeInt(file, 2) && writeVec(file, s.rotation) &&
                  writeInt(file, 3) && writeFloat(file, s.scale.x);
        for (int32_t i = 0; i < 6; ++i)
            ok = ok && writeInt(file, 4 + i) && writeFloat(file, looks[i]);
        return ok && writeInt(file, 10) && writeSound(file, s.soundType, s.soundData) && writeInt(file, 11) &&
               writeInt(file, more) && writeInt(file, 0);
    }
}

bool F::Fire::write(FileInterface& file)
{
    if (!sources.getHead()) {
        Source fallback;
        return writeSource(file, fallback, 0);
    }
    for (SCList<Source>::Node* n = sources.getHead(); n; n = n->next)
        if (!writeSource(file, *n->element, n->next ? 1 : 0))
            return false;
    return true;
}

bool F::Fire::read(FileInterface& file)
{
    sources.clear(true);
    int32_t more = 1;
    int kept = 0;
    while (more != 0 && bytesLeft(file) > 0) {
        Source* s = new (std::nothrow) Source;
        if (!s)
            return false;
        // Reset for each record, so one without tag 11 ends the loop.
        more = 0;
        float* looks[6] = {&s->blueZone, &s->swirl, &s->diffraction, &s->finalSize, &s->violence, &s->flicker};
        bool ok = readPayload(file, [&](int32_t tag) {
            switch (tag) {
            case 1: return readVec(file, s->position);
            case 2: return readVec(file, s->rotation);
            case 3:
                if (!readFloat(file, s->scale.x))
                    return false;
                s->scale = vec3d(s->scale.x, s->scale.x, s->scale.x);
                return true;
            case 10: return readSound(file, s->soundType, s->soundData);
            case 11: return readInt(file, more);
            // Tags 4 to 9 select a look, so 7 fills looks[3], the final size; an unknown tag
            // succeeds and consumes nothing here.
            default: return tag < 4 || tag > 9 || readFloat(file, *looks[tag - 4]);
            }
        });
        // A surplus record is parsed in full before it is dropped, which leaves the file at the
        // start of the next one.
        if (ok && kept < maxSources && sources.append(s)) {
            ++kept;
        } else {
            delete s;
            if (!ok)
                return false;
        }
    }
    if (!sources.getHead())
        if (Source* s = new (std::nothrow) Source)
            sources.append(s);
    return true;
}
