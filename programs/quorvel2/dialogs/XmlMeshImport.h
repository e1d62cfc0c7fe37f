// The decoration editor's reader of XML mesh files (.dae): a substring scanner over the
// first mesh element that turns each triangle set into a mesh of unshared vertices.
#pragma once

#include "core/ArrayHeap.h"
#include "core/String.h"
#include "scene/Mesh.h"
#include "scene/VertexData.h"

#include <stddef.h>

// A mesh of the import, empty and unnamed until filled.
class XmlMesh : public ::Mesh<EntityMeshVertex, 274>
{
public:
    XmlMesh() : ::Mesh<EntityMeshVertex, 274>(String()) {}
    // A copy of other's vertices and triangles, for an array that moves its elements.
    XmlMesh(XmlMesh&& other) : ::Mesh<EntityMeshVertex, 274>(String())
    {
        append(*this, other);
        updateBounds();
    }
};

// Reads the file at path into meshes (one per whole triangle set, in file order) and sets
// count to their number. 1 when the file was opened and scanned, 0 when it cannot be opened
// (count untouched). A set that names an index past its source, lacks the position, normal
// or "map1" source, ends with the text or would pass 65,535 vertices is left out, as are
// sources past the 8th, sets past the 512th and inputs past the 8th of a set.
int importXmlMesh(const String& path, ArrayHeap<XmlMesh>& meshes, int& count);
// The same over text of that length (scanned up to its first zero byte); the text is split
// in place.
void importXmlMeshText(char* text, size_t length, ArrayHeap<XmlMesh>& meshes, int& count);
