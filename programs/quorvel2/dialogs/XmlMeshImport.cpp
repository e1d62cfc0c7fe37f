// The XML mesh reader: plain substring searches from a cursor that only moves forward, the
// text split in place at the end of every value. Every marker, count and index is checked
// against the text and the sources before it is used.
#include "dialogs/XmlMeshImport.h"

#include "core/DebugLog.h"
#include "core/FileInterface.h"
#include "core/FileSystem.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

namespace {

const int maxSources = 8;
const int maxSets = 512;
const int maxInputs = 8;
const int maxVertices = 65535;

const int bitPosition = 1;
const int bitNormal = 2;
const int bitTexCoord = 4;

// The scanned text: [begin, end), end at the first zero byte.
struct Text {
    char* begin;
    char* end;

    // The first occurrence of marker at or behind from and before limit; null when none.
    char* find(char* from, const char* marker, const char* limit) const
    {
        if (!from || from >= limit)
            return nullptr;
        const size_t length = strlen(marker);
        char* found = std::search(from, const_cast<char*>(limit), marker, marker + length);
        return found + length <= limit ? found : nullptr;
    }
    char* find(char* from, const char* marker) const { return find(from, marker, end); }

    // The value of the attribute marker (name=") at or behind from: the text up to the next
    // quote, which becomes a zero. after is set behind that zero. Null when either is missing.
    char* attribute(char* from, const char* marker, char*& after) const
    {
        char* at = find(from, marker);
        if (!at)
            return nullptr;
        char* value = at + strlen(marker);
        char* quote = find(value, "\"");
        if (!quote)
            return nullptr;
        *quote = 0;
        after = quote + 1;
        return value;
    }

    // The next value from cursor: it ends at the next blank, else at the next "</p>"; that
    // end becomes a zero and cursor moves one past it. Null when the text has neither.
    char* value(char*& cursor) const
    {
        char* stop = find(cursor, " ");
        if (!stop)
            stop = find(cursor, "</p>");
        if (!stop)
            return nullptr;
        *stop = 0;
        char* start = cursor;
        cursor = stop + 1;
        return start;
    }

    // A count written in decimal; -1 when it is no number or negative.
    static int64_t count(const char* value)
    {
        char* stop = nullptr;
        const long long n = strtoll(value, &stop, 10);
        return stop == value || n < 0 ? -1 : int64_t(n);
    }

    // At most this many values can stand between cursor and the end: each takes its end.
    int64_t room(const char* cursor) const { return cursor < end ? int64_t(end - cursor) : 0; }
};

struct Source {
    const char* id;
    const char* name;
    float* values;
    int count;
};

struct TriangleSet {
    uint16_t* indices;
    int triangles;
    int bits;
    int inputCount;
    int inputBits[maxInputs];
    const char* inputSources[maxInputs];
};

bool sameName(const char* name, const wchar_t* wanted)
{
    // Each byte widened to one character, compared exactly.
    for (; *name && *wanted; ++name, ++wanted)
        if (wchar_t(uint8_t(*name)) != *wanted)
            return false;
    return *name == 0 && *wanted == 0;
}

// One source from its "<source" on; false when a marker is missing or the text ends early.
bool readSource(const Text& text, char* at, char*& cursor, Source& source)
{
    char* after = nullptr;
    source.id = text.attribute(at, "id=\"", after);
    if (!source.id)
        return false;
    source.name = text.attribute(after, "name=\"", after);
    if (!source.name)
        return false;
    char* array = text.find(after, "<float_array");
    const char* countText = array ? text.attribute(array, "count=\"", after) : nullptr;
    char* open = countText ? text.find(after, ">") : nullptr;
    if (!open)
        return false;
    cursor = open + 1;
    const int64_t n = Text::count(countText);
    if (n < 0 || n > text.room(cursor)) {
        DebugLog::write(L"XML mesh: a source of more values than its text holds\r\n");
        return false;
    }
    source.values = n > 0 ? new (std::nothrow) float[size_t(n)] : nullptr;
    if (n > 0 && !source.values)
        return false;
    source.count = int(n);
    for (int i = 0; i < source.count; ++i) {
        const char* value = text.value(cursor);
        if (!value)
            return false;
        source.values[i] = float(strtod(value, nullptr));
    }
    return true;
}

// One triangle set from its "<triangles" on; false when a marker is missing, the counts pass
// the text or the vertex limit, or the text ends early.
bool readSet(const Text& text, char* at, char*& cursor, TriangleSet& set)
{
    char* after = nullptr;
    const char* countText = text.attribute(at, "count=\"", after);
    if (!countText)
        return false;
    char* list = text.find(after, "<p>");
    if (!list)
        return false;
    const int64_t t = Text::count(countText);
    if (t <= 0 || t * 3 > maxVertices) {
        DebugLog::write(L"XML mesh: a triangle set without triangles or past 65,535 vertices\r\n");
        return false;
    }
    set.triangles = int(t);
    set.bits = 0;
    set.inputCount = 0;
    char* input = after;
    for (;;) {
        char* semantic = text.find(input, "semantic=\"", list);
        if (!semantic)
            break;
        char* behind = nullptr;
        const char* kind = text.attribute(semantic, "semantic=\"", behind);
        char* reference = kind ? text.find(behind, "source=\"#", list) : nullptr;
        const char* referenced = reference ? text.attribute(reference, "source=\"#", input) : nullptr;
        if (!referenced)
            return false;
        if (set.inputCount >= maxInputs)
            continue;
        const int bit = strcmp(kind, "VERTEX") == 0     ? bitPosition
                        : strcmp(kind, "NORMAL") == 0   ? bitNormal
                        : strcmp(kind, "TEXCOORD") == 0 ? bitTexCoord
                                                        : 0;
        set.inputBits[set.inputCount] = bit;
        set.inputSources[set.inputCount] = referenced;
        set.bits |= bit;
        ++set.inputCount;
    }
    cursor = list + 3;
    const int64_t n = t * 3 * set.inputCount;
    if (n > text.room(cursor)) {
        DebugLog::write(L"XML mesh: a triangle set of more indices than its text holds\r\n");
        return false;
    }
    set.indices = n > 0 ? new (std::nothrow) uint16_t[size_t(n)] : nullptr;
    if (n > 0 && !set.indices)
        return false;
    for (int64_t i = 0; i < n; ++i) {
        const char* value = text.value(cursor);
        if (!value)
            return false;
        // Stored as 16 bits, so larger values wrap.
        set.indices[i] = uint16_t(strtoll(value, nullptr, 10));
    }
    return true;
}

// True when every corner of the set names values its sources hold.
bool setFits(const TriangleSet& set, const Source& position, const Source& normal, const Source& map)
{
    const uint16_t* index = set.indices;
    for (int corner = 0; corner < 3 * set.triangles; ++corner) {
        const int p = set.bits & bitPosition ? *index++ : 0;
        const int n = set.bits & bitNormal ? *index++ : 0;
        const int m = set.bits & bitTexCoord ? *index++ : 0;
        if (3 * p + 2 >= position.count || 3 * n + 2 >= normal.count || 2 * m + 1 >= map.count)
            return false;
    }
    return true;
}

// Fills mesh from a set that fits its sources; false when the vertex store cannot grow.
bool buildMesh(const TriangleSet& set, const Source& position, const Source& normal, const Source& map,
               XmlMesh& mesh)
{
    const uint16_t* index = set.indices;
    for (int k = 0; k < set.triangles; ++k) {
        for (int c = 0; c < 3; ++c) {
            // Position, normal, texture coordinate, whatever order the inputs have.
            const int p = set.bits & bitPosition ? *index++ : 0;
            const int n = set.bits & bitNormal ? *index++ : 0;
            const int m = set.bits & bitTexCoord ? *index++ : 0;
            VertexPointers* v = mesh.getVertex(3 * k + c);
            if (!v->position || !v->normal || !v->texCoords)
                return false;
            for (int a = 0; a < 3; ++a) {
                v->position[a] = position.values[3 * p + a];
                v->normal[a] = normal.values[3 * n + a];
            }
            v->texCoords[0] = map.values[2 * m];
            v->texCoords[1] = map.values[2 * m + 1];
        }
        mesh.addTriangle(3 * k, 3 * k + 1, 3 * k + 2);
    }
    mesh.vertexCount() = 3 * set.triangles;
    mesh.updateBounds();
    return mesh.indexCount() == 3 * set.triangles;
}

} // namespace

void importXmlMeshText(char* data, size_t length, ArrayHeap<XmlMesh>& meshes, int& count)
{
    count = 0;
    if (!data)
        return;
    Text text = {data, data + strnlen(data, length)};
    char* cursor = text.find(text.begin, "<mesh>");
    char* meshEnd = cursor ? text.find(cursor, "</mesh>") : nullptr;
    if (!meshEnd)
        return;

    Source sources[maxSources] = {};
    int sourceCount = 0;
    int positionSource = -1, normalSource = -1, mapSource = -1;
    while (sourceCount < maxSources) {
        char* at = text.find(cursor, "<source", meshEnd);
        if (!at)
            break;
        Source& source = sources[sourceCount];
        char* next = at + 7;
        if (!readSource(text, at, next, source)) {
            delete[] source.values;
            source = Source();
            cursor = std::max(next, at + 7);
            continue;
        }
        cursor = next;
        // The last source of a name counts.
        const char* name = source.name;
        if (sameName(name, L"position"))
            positionSource = sourceCount;
        else if (sameName(name, L"normal"))
            normalSource = sourceCount;
        else if (sameName(name, L"map1"))
            mapSource = sourceCount;
        ++sourceCount;
    }

    TriangleSet* sets = new (std::nothrow) TriangleSet[maxSets];
    int setCount = 0;
    while (sets && setCount < maxSets) {
        char* at = text.find(cursor, "<triangles", meshEnd);
        if (!at)
            break;
        TriangleSet& set = sets[setCount];
        set = TriangleSet();
        char* next = at + 10;
        if (!readSet(text, at, next, set)) {
            delete[] set.indices;
            cursor = std::max(next, at + 10);
            continue;
        }
        cursor = next;
        ++setCount;
    }

    const Source empty = {};
    const Source& position = positionSource >= 0 ? sources[positionSource] : empty;
    const Source& normal = normalSource >= 0 ? sources[normalSource] : empty;
    const Source& map = mapSource >= 0 ? sources[mapSource] : empty;
    // Whole sets only.
    int fitting = 0;
    for (int s = 0; s < setCount; ++s) {
        if (setFits(sets[s], position, normal, map)) {
            sets[fitting++] = sets[s];
        } else {
            DebugLog::write(L"XML mesh: a triangle set names values its sources lack\r\n");
            delete[] sets[s].indices;
        }
    }
    setCount = fitting;
    int made = 0;
    if (setCount > 0 && meshes.resize(setCount)) {
        made = setCount;
        for (int s = 0; s < setCount; ++s)
            if (!buildMesh(sets[s], position, normal, map, *meshes.at(s)))
                made = 0;
        if (!made)
            meshes.freeData();
    }
    count = made;
    for (int s = 0; s < setCount; ++s)
        delete[] sets[s].indices;
    delete[] sets;
    for (int i = 0; i < sourceCount; ++i)
        delete[] sources[i].values;
}

int importXmlMesh(const String& path, ArrayHeap<XmlMesh>& meshes, int& count)
{
    FileInterface* file = FileSystem::open(path, false, true, true);
    if (!file->isOpen()) {
        file->close();
        return 0;
    }
    const int32_t size = file->size();
    char* data = size >= 0 ? new (std::nothrow) char[size_t(size) + 1] : nullptr;
    const int32_t read = data ? file->read(data, size) : 0;
    file->close();
    if (!data)
        return 1;
    data[read > 0 ? read : 0] = 0;
    importXmlMeshText(data, size_t(read > 0 ? read : 0), meshes, count);
    delete[] data;
    return 1;
}
