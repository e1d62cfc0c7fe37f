// Tree parameter blocks: defaults, tag tables and the tagged record reader and writer.
#include "nature/TreeParam.h"

#include "core/DebugLog.h"
#include "core/FileInterface.h"

#include <math.h>
#include <string.h>

namespace {

// Appends a value entry.
int value(TreeField* out, int n, uint8_t tag, void* data, int size)
{
    // The size is kept in one byte, and readValue takes at most 64 bytes, so a field larger than
    // that could not be read back.
    out[n].tag = tag;
    out[n].size = uint8_t(size);
    out[n].data = data;
    // A null record marks the entry as a plain value; readFields and writeFields choose their path
    // by this pointer alone.
    out[n].record = nullptr;
    out[n].count = 0;
    out[n].stride = 0;
    return n + 1;
}

// Appends a sub-record entry of count consecutive records.
template<class T>
int record(TreeField* out, int n, uint8_t tag, T* first, int count)
{
    out[n].tag = tag;
    out[n].size = 0;
    out[n].data = nullptr;
    out[n].record = first;
    out[n].count = count;
    // The step is the size of the concrete type, because the entries are reached through a pointer
    // that no longer knows it.
    out[n].stride = int(sizeof(T));
    return n + 1;
}

// Address and size both come from the member itself, so changing a member's type also changes how
// many bytes its tag has in the file.
#define TREE_VALUE(tag, field) n = value(out, n, tag, &field, int(sizeof field))

} // namespace

namespace TreeRecord {

bool readTag(FileInterface& file, uint8_t& tag)
{
    return file.read(&tag, 1) == 1;
}

// Reads into a buffer first, so a short read leaves the caller's data, often a default, untouched.
// A size above 64 is refused before any byte is taken from the file.
bool readValue(FileInterface& file, void* data, int size)
{
    uint8_t buffer[64];
    if (size > int(sizeof buffer) || file.read(buffer, size) != size)
        return false;
    memcpy(data, buffer, size_t(size));
    return true;
}

void writeTag(FileInterface& file, uint8_t tag)
{
    file.write(&tag, 1);
}

void writeValue(FileInterface& file, const void* data, int size)
{
    file.write(data, size);
}

// Reads tag after tag until a 0 or the end of the file. Tags may come in any order, a repeated one
// overwrites the earlier value, and fields that don't appear keep what they had. No sizes are
// stored, so reader and writer must agree on the size behind each tag.
void readFields(FileInterface& file, TreeField* fields, int count)
{
    uint8_t tag;
    while (readTag(file, tag) && tag != 0) {
        for (int i = 0; i < count; ++i) {
            if (fields[i].tag != tag)
                continue;
            if (fields[i].record) {
                // One tag stands for the whole run of records. Each of them reads up to its own
                // closing 0, so that 0 doesn't end the outer record.
                for (int k = 0; k < fields[i].count; ++k)
                    fields[i].recordAt(k).read(file);
            } else {
                readValue(file, fields[i].data, fields[i].size);
            }
            break;
        }
    }
}

// Writes each entry, including those still at their default. A TreeBendParam takes 6 x (1 + 4) + 1
// = 31 bytes.
void writeFields(FileInterface& file, TreeField* fields, int count)
{
    for (int i = 0; i < count; ++i) {
        writeTag(file, fields[i].tag);
        if (fields[i].record) {
            for (int k = 0; k < fields[i].count; ++k)
                fields[i].recordAt(k).write(file);
        } else {
            writeValue(file, fields[i].data, fields[i].size);
        }
    }
    // The closing 0 is what stops readFields, so no table may use 0 as a tag.
    writeTag(file, 0);
}

int64_t bytesLeft(FileInterface& file)
{
    // The difference is taken in 64 bits, and a position past the end counts as nothing left.
    const int64_t left = int64_t(file.size()) - int64_t(file.tell());
    return left > 0 ? left : 0;
}

int roundHalfDown(float value)
{
    return int(ceilf(value - 0.5f));
}

// Reads an element count and checks it against the rest of the file, where minBytes is the least
// an element can take. The caller's count changes only on success, and only an oversized count
// sets refused; a short read just returns false.
bool Reader::readCount(int32_t& count, int64_t minBytes)
{
    int32_t stored;
    if (!readValue(file, &stored, 4))
        return false;
    // Negative counts are treated as an empty list.
    if (stored < 1)
        stored = 0;
    // The product is formed in 64 bits so that a huge count can't wrap round and pass. With 12
    // bytes each and 8000 left, 1000 elements need 12000 and are refused.
    if (int64_t(stored) * minBytes > bytesLeft(file)) {
        DebugLog::write(L"Tree file refused: a count of %i passes the bytes left\r\n", int(stored));
        refused = true;
        return false;
    }
    count = stored;
    return true;
}

} // namespace TreeRecord

void TreeParameter::read(FileInterface& file)
{
    // The table holds addresses inside this object, so it is built anew for each call. Nothing
    // checks its room while it is filled: maxFields must cover the longest table, the 19 entries
    // of TreeObjectParam.
    TreeField table[maxFields];
    TreeRecord::readFields(file, table, fields(table));
}

void TreeParameter::write(FileInterface& file)
{
    TreeField table[maxFields];
    TreeRecord::writeFields(file, table, fields(table));
}

// The defaults depend on the level. The child zone runs from 0.2 to 0.3 on level 0, from 0.2 to
// 1.0 on level 1 and from 0.5 to 1.0 above that.
TreeLevelParam::TreeLevelParam(int level)
    : segments(30), boneShare(0.7f), childZoneStart(level < 2 ? 0.2f : 0.5f), childZoneEnd(level == 0 ? 0.3f : 1.0f),
      kink(1.0f), childShare(level == 0 ? 0.4f : 0.5f), childLengthAtBase(1.0f), childLengthAtEnd(1.0f),
      attraction(0.0f, level < 2 ? 0.35f : 0.2f, 0.0f), up(0.0f, 1.0f, 0.0f), angleStep(0.0f, 0.0f),
      angleOffset(0.0f, 0.0f), angleRandom(20.0f, 360.0f), twins(0), frond(0), capEnd(0)
{
}

// The numbers are the file format: a new field needs an unused tag, and renumbering would make
// existing files fill the wrong members.
int TreeLevelParam::fields(TreeField* out)
{
    int n = 0;
    TREE_VALUE(1, segments);
    TREE_VALUE(2, boneShare);
    TREE_VALUE(3, childZoneStart);
    TREE_VALUE(4, childZoneEnd);
    TREE_VALUE(5, kink);
    TREE_VALUE(6, childShare);
    TREE_VALUE(7, childLengthAtBase);
    TREE_VALUE(8, childLengthAtEnd);
    TREE_VALUE(9, attraction);
    TREE_VALUE(10, up);
    TREE_VALUE(11, angleStep);
    TREE_VALUE(12, angleOffset);
    TREE_VALUE(13, angleRandom);
    TREE_VALUE(14, twins);
    TREE_VALUE(15, frond);
    TREE_VALUE(16, capEnd);
    return n;
}

TreeBoneParam::TreeBoneParam()
    : origin(0.0f, 0.0f, 0.0f), direction(0.0f, 1.0f, 0.0f), length(20.0f), childCountExponent(1.0f), radius(1.3f),
      minRadius(0.3f), taperExponent(2.0f), bendAway(1.0f), childThicknessMin(0.5f), radiusLoss(0.1f), alternate(0),
      frondBlades(3)
{
    // Each level is replaced by one built for its index, since the defaults differ between levels.
    for (int i = 0; i < 4; ++i)
        levels[i] = TreeLevelParam(i);
}

int TreeBoneParam::fields(TreeField* out)
{
    int n = 0;
    TREE_VALUE(1, origin);
    TREE_VALUE(2, direction);
    TREE_VALUE(3, length);
    TREE_VALUE(4, childCountExponent);
    TREE_VALUE(5, radius);
    TREE_VALUE(6, minRadius);
    TREE_VALUE(7, taperExponent);
    TREE_VALUE(8, bendAway);
    TREE_VALUE(9, childThicknessMin);
    TREE_VALUE(10, radiusLoss);
    TREE_VALUE(11, alternate);
    // All four levels go under the single tag 12. Their number isn't stored, so changing it would
    // break the reading of existing files.
    n = record(out, n, 12, levels, 4);
    TREE_VALUE(13, frondBlades);
    return n;
}

// True as soon as one of the four levels has its frond flag set.
bool TreeBoneParam::hasFrond() const
{
    for (int i = 0; i < 4; ++i)
        if (levels[i].frond)
            return true;
    return false;
}

TreeMeshParam::TreeMeshParam()
    : sides(12), frondWidthBase(0.85f), frondWidthEnd(0.35f), ringDensity(0.05f), bendThreshold(0.98f),
      radiusThreshold(0.05f), radiusJitter(0.15f), textureTwist(0.0f), textureRepeat(3.0f, 4.0f),
      textureExponent(1.0f, 1.0f)
{
}

int TreeMeshParam::fields(TreeField* out)
{
    int n = 0;
    TREE_VALUE(1, sides);
    TREE_VALUE(2, frondWidthBase);
    TREE_VALUE(3, frondWidthEnd);
    TREE_VALUE(4, ringDensity);
    TREE_VALUE(5, bendThreshold);
    TREE_VALUE(6, radiusThreshold);
    TREE_VALUE(7, radiusJitter);
    TREE_VALUE(8, textureTwist);
    TREE_VALUE(9, textureRepeat);
    TREE_VALUE(10, textureExponent);
    return n;
}

TreeRootParam::TreeRootParam()
    : count(0), sidesAtGround(100), sidesExponent(0.5f), ringDensity(0.5f), ringDensityExponent(0.2f), zone(0.2f),
      thicknessMin(0.3f), thicknessMax(0.6f), spreadAtGround(2.1f), spreadAtTop(0.2f), spreadExponent(0.5f),
      spreadRandom(0.5f), angleStep(135), angleJitter(10)
{
}

int TreeRootParam::fields(TreeField* out)
{
    int n = 0;
    TREE_VALUE(1, count);
    TREE_VALUE(2, sidesAtGround);
    TREE_VALUE(3, sidesExponent);
    TREE_VALUE(4, ringDensity);
    TREE_VALUE(5, ringDensityExponent);
    TREE_VALUE(6, zone);
    TREE_VALUE(7, thicknessMin);
    TREE_VALUE(8, thicknessMax);
    TREE_VALUE(9, spreadAtGround);
    TREE_VALUE(10, spreadAtTop);
    TREE_VALUE(11, spreadExponent);
    TREE_VALUE(12, spreadRandom);
    TREE_VALUE(13, angleStep);
    TREE_VALUE(14, angleJitter);
    return n;
}

// Holds no values of its own, just three nested records, each with its own tag numbering and
// closing 0.
int TreeBoughParam::fields(TreeField* out)
{
    int n = record(out, 0, 1, &bone, 1);
    n = record(out, n, 2, &mesh, 1);
    return record(out, n, 3, &root, 1);
}

TreeObjectParam::TreeObjectParam()
    : zoneStart(0.35f), zoneEnd(1.0f), density(0.7f), slots(50), randomSides(1), tipObject(0), faceDirection(1),
      size(0.3f, 1.0f, 0.5f), attractor(0.0f, 0.0f, 0.0f), facing(0.0f, 0.0f, -1.0f), rotationRandom(80.0f, 30.0f, 30.0f),
      colourRange(0.0f, 1.0f), scaleRange(1.0f, 1.4f), surfaceOffset(1.0f), tipOffset(0.0f), tipScale(1.0f),
      tint(Color::ColorARGB(255, 175, 155, 100)), rotationBase(0.0f, 0.0f, 0.0f), rotationStep(0.0f, 0.0f, 0.0f),
      variantCount(6)
{
}

// variantCount has no tag, so it is neither written nor read and keeps the value the constructor
// or other code gave it.
int TreeObjectParam::fields(TreeField* out)
{
    int n = 0;
    TREE_VALUE(1, zoneStart);
    TREE_VALUE(2, zoneEnd);
    TREE_VALUE(3, density);
    TREE_VALUE(4, slots);
    TREE_VALUE(5, randomSides);
    TREE_VALUE(6, tipObject);
    TREE_VALUE(7, faceDirection);
    TREE_VALUE(8, size);
    TREE_VALUE(9, attractor);
    TREE_VALUE(10, facing);
    TREE_VALUE(11, rotationRandom);
    TREE_VALUE(12, colourRange);
    TREE_VALUE(13, scaleRange);
    TREE_VALUE(14, surfaceOffset);
    TREE_VALUE(15, tipOffset);
    TREE_VALUE(16, tipScale);
    TREE_VALUE(17, tint);
    TREE_VALUE(18, rotationBase);
    TREE_VALUE(19, rotationStep);
    return n;
}

TreeBendParam::TreeBendParam() : heights{0.4f, 0.7f, 0.4f, 0.2f, 0.5f, 0.2f} {}

int TreeBendParam::fields(TreeField* out)
{
    int n = 0;
    // Each height has its own tag, 1 to 6, so a file can set some of them and leave the rest at
    // their defaults.
    for (int i = 0; i < 6; ++i)
        n = value(out, n, uint8_t(i + 1), &heights[i], 4);
    return n;
}

TreeBranchParam::TreeBranchParam()
    : cardKind(1), textureSize{512, 512}, textureLevels(3), shadeColour(Color::ColorARGB(0, 95, 121, 29)),
      lightAngles(5.0f, 45.0f), ambientLevel(1.0f), diffuseLevel(1.0f), cardBendRandom(0.0f), cardSubdivision{4, 4}
{
    // Replaces the 6 set by the TreeObjectParam constructor. Reading a file can't bring it back,
    // as the field has no tag.
    leafPlacement.variantCount = 0;
}

// Nested records and plain values share one tag sequence, so a new entry of either kind must avoid
// the numbers 1 to 12.
int TreeBranchParam::fields(TreeField* out)
{
    int n = record(out, 0, 1, &bough, 1);
    TREE_VALUE(2, cardKind);
    TREE_VALUE(3, textureSize);
    TREE_VALUE(4, textureLevels);
    TREE_VALUE(5, shadeColour);
    n = record(out, n, 6, &leafPlacement, 1);
    TREE_VALUE(7, lightAngles);
    TREE_VALUE(8, ambientLevel);
    TREE_VALUE(9, diffuseLevel);
    n = record(out, n, 10, &cardBend, 1);
    TREE_VALUE(11, cardBendRandom);
    TREE_VALUE(12, cardSubdivision);
    return n;
}

TreeFoliageParam::TreeFoliageParam()
    : ambientLevel(1.0f), diffuseLevel(1.0f), textureStored(0), colour(Color::ColorARGB(0, 255, 255, 255))
{
    // Set in the body because size belongs to the base class, whose constructor has already given
    // it 0.3, 1.0, 0.5.
    size.set(3.0f, 3.0f, 3.0f);
}

// Kept apart from the base table because both number their tags from 1; in one table, tag 2 would
// mean both zoneEnd and ambientLevel.
int TreeFoliageParam::ownFields(TreeField* out)
{
    int n = record(out, 0, 1, &branch, 1);
    TREE_VALUE(2, ambientLevel);
    TREE_VALUE(3, diffuseLevel);
    TREE_VALUE(4, textureStored);
    TREE_VALUE(5, colour);
    return n;
}

// Two records follow each other, the placement fields and then the foliage's own. The first one's
// closing 0 separates them, so the order must match write.
void TreeFoliageParam::read(FileInterface& file)
{
    TreeObjectParam::read(file);
    TreeField table[maxFields];
    TreeRecord::readFields(file, table, ownFields(table));
}

void TreeFoliageParam::write(FileInterface& file)
{
    // The base record goes first, as read expects; swapped, the same tag numbers would land in the
    // wrong fields.
    TreeObjectParam::write(file);
    TreeField table[maxFields];
    TreeRecord::writeFields(file, table, ownFields(table));
}

TreeLeafParam::TreeLeafParam()
    : colour(Color::ColorARGB(10, 255, 255, 255)), subdivision{4, 4}, bend{0.4f, 0.7f, 0.4f, 0.2f, 0.5f, 0.2f},
      bendRandom(0.5f)
{
}

int TreeLeafParam::fields(TreeField* out)
{
    int n = 0;
    TREE_VALUE(1, colour);
    TREE_VALUE(2, subdivision);
    // The whole bend is one value under a single tag, unlike TreeBendParam with its tag per
    // height, so the two layouts can't be exchanged in a file.
    TREE_VALUE(3, bend);
    TREE_VALUE(4, bendRandom);
    return n;
}
