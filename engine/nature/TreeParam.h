// The parameter blocks of a procedural tree with their tag tables and defaults, and the
// one-byte tagged records of the tree file they are stored in.
#pragma once

#include "core/Color.h"
#include "core/Vector.h"

#include <stdint.h>

class FileInterface;

// One entry of a block's tag table: a value of size bytes at data, or count sub-records that
// lie stride bytes apart.
struct TreeField {
    uint8_t tag;
    uint8_t size;
    void* data;
    class TreeParameter* record;
    int count;
    int stride;

    // Sub-record k.
    TreeParameter& recordAt(int k) const
    {
        return *reinterpret_cast<TreeParameter*>(reinterpret_cast<char*>(record) + k * stride);
    }
};

// Two int32 values (sizes, subdivisions).
struct TreeIntPair {
    int32_t first, second;
};

// The abstract base of the parameter blocks: each reads and writes one record of its own tags.
class TreeParameter
{
public:
    virtual ~TreeParameter() = default;
    // Reads one record; fields whose tags are absent keep their values. An unknown tag is not
    // skipped; a short file ends the record.
    virtual void read(FileInterface& file);
    // Writes every tag in ascending order, then 0.
    virtual void write(FileInterface& file);

    // The tag table into out (at most maxFields); the number of entries.
    virtual int fields(TreeField* out) = 0;
    static const int maxFields = 24;
};

namespace TreeRecord {
// The next tag; false at the end of the data.
bool readTag(FileInterface& file, uint8_t& tag);
// Exactly size bytes into data, else nothing changes; false on a short read.
bool readValue(FileInterface& file, void* data, int size);
void writeTag(FileInterface& file, uint8_t tag);
void writeValue(FileInterface& file, const void* data, int size);
// Reads a record through a tag table.
void readFields(FileInterface& file, TreeField* fields, int count);
void writeFields(FileInterface& file, TreeField* fields, int count);
// Bytes between the position and the end.
int64_t bytesLeft(FileInterface& file);
// round() of the trees: a fraction above 0.5 up, exactly 0.5 down.
int roundHalfDown(float value);

// The state of one tree file read: its version (10 or 11) and whether a hostile count was met.
struct Reader {
    FileInterface& file;
    int version;
    bool refused;

    Reader(FileInterface& source, int fileVersion) : file(source), version(fileVersion), refused(false) {}
    // An int32 count; below 1 gives 0. A count whose elements (minBytes each) cannot fit in
    // the bytes left sets refused and gives false; a short read gives false.
    bool readCount(int32_t& count, int64_t minBytes);
};
} // namespace TreeRecord

// One growth level of the skeleton (level 0 is the trunk).
struct TreeLevelParam : TreeParameter {
    int32_t segments;
    float boneShare;
    float childZoneStart;
    float childZoneEnd;
    float kink;
    float childShare;
    float childLengthAtBase;
    float childLengthAtEnd;
    vec3d attraction;
    vec3d up;
    vec2d angleStep;
    vec2d angleOffset;
    vec2d angleRandom;
    int32_t twins;
    int32_t frond;
    int32_t capEnd;

    // The defaults of level 0 to 3.
    explicit TreeLevelParam(int level = 0);
    int fields(TreeField* out) override;
};

// Growth of the skeleton.
struct TreeBoneParam : TreeParameter {
    vec3d origin;
    vec3d direction;
    float length;
    float childCountExponent;
    float radius;
    float minRadius;
    float taperExponent;
    float bendAway;
    float childThicknessMin;
    float radiusLoss;
    int32_t alternate;
    TreeLevelParam levels[4];
    int32_t frondBlades;

    TreeBoneParam();
    int fields(TreeField* out) override;
    // True when some level is flagged as frond.
    bool hasFrond() const;
};

// Surface of boughs and fronds.
struct TreeMeshParam : TreeParameter {
    int32_t sides;
    float frondWidthBase;
    float frondWidthEnd;
    float ringDensity;
    float bendThreshold;
    float radiusThreshold;
    float radiusJitter;
    float textureTwist;
    vec2d textureRepeat;
    vec2d textureExponent;

    TreeMeshParam();
    int fields(TreeField* out) override;
};

// The flared base of the trunk.
struct TreeRootParam : TreeParameter {
    int32_t count;
    int32_t sidesAtGround;
    float sidesExponent;
    float ringDensity;
    float ringDensityExponent;
    float zone;
    float thicknessMin;
    float thicknessMax;
    float spreadAtGround;
    float spreadAtTop;
    float spreadExponent;
    float spreadRandom;
    int32_t angleStep;
    int32_t angleJitter;

    TreeRootParam();
    int fields(TreeField* out) override;
};

// Skeleton, surface and roots: tags 1, 2 and 3.
struct TreeBoughParam : TreeParameter {
    TreeBoneParam bone;
    TreeMeshParam mesh;
    TreeRootParam root;

    int fields(TreeField* out) override;
};

// Placement of objects along boughs.
struct TreeObjectParam : TreeParameter {
    float zoneStart;
    float zoneEnd;
    float density;
    int32_t slots;
    int32_t randomSides;
    int32_t tipObject;
    int32_t faceDirection;
    vec3d size;
    vec3d attractor;
    vec3d facing;
    vec3d rotationRandom;
    vec2d colourRange;
    vec2d scaleRange;
    float surfaceOffset;
    float tipOffset;
    float tipScale;
    Color tint;
    vec3d rotationBase;
    vec3d rotationStep;
    // Not stored: the number of different objects.
    int32_t variantCount;

    TreeObjectParam();
    int fields(TreeField* out) override;
};

// Six heights of a curved surface's control points (tags 1 to 6).
struct TreeBendParam : TreeParameter {
    float heights[6];

    TreeBendParam();
    int fields(TreeField* out) override;
};

// A branch: a small tree with leaves, rendered into an impostor.
struct TreeBranchParam : TreeParameter {
    TreeBoughParam bough;
    int32_t cardKind;
    TreeIntPair textureSize;
    int32_t textureLevels;
    Color shadeColour;
    TreeObjectParam leafPlacement;
    vec2d lightAngles;
    float ambientLevel;
    float diffuseLevel;
    TreeBendParam cardBend;
    float cardBendRandom;
    TreeIntPair cardSubdivision;

    TreeBranchParam();
    int fields(TreeField* out) override;
};

// A foliage object: the object placement record, then a record of its own.
struct TreeFoliageParam : TreeObjectParam {
    TreeBranchParam branch;
    float ambientLevel;
    float diffuseLevel;
    int32_t textureStored;
    Color colour;

    TreeFoliageParam();
    void read(FileInterface& file) override;
    void write(FileInterface& file) override;
    // The table of the second record.
    int ownFields(TreeField* out);
};

// One leaf shape.
struct TreeLeafParam : TreeParameter {
    Color colour;
    TreeIntPair subdivision;
    float bend[6];
    float bendRandom;

    TreeLeafParam();
    int fields(TreeField* out) override;
};
