// The XML mesh reader on files the tests write: triangle sets to meshes, the grammar's
// quirks kept (line-separated values, fixed index order, exact source names), and hostile
// files that read nothing past their text and give only whole sets.
#include "PackageFiles.h"

#include "dialogs/XmlMeshImport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A source element named name with its values, indented as tools write them (a value ends at
// the next blank, which the indentation gives).
std::string source(const std::string& name, const std::string& values, int count)
{
    return "<source id=\"" + name + "-id\" name=\"" + name + "\">\n  <float_array id=\"" + name +
           "-array\" count=\"" + std::to_string(count) + "\">" + values + "</float_array>\n  </source>\n  ";
}

// A triangle set with the usual three inputs.
std::string triangles(int count, const std::string& indices,
                      const std::vector<std::string>& semantics = {"VERTEX", "NORMAL", "TEXCOORD"})
{
    std::string text = "<triangles material=\"m\" count=\"" + std::to_string(count) + "\">";
    for (size_t i = 0; i < semantics.size(); ++i)
        text += "<input semantic=\"" + semantics[i] + "\" source=\"#s" + std::to_string(i) + "\" offset=\"" +
                std::to_string(i) + "\"/>";
    return text + "<p>" + indices + "</p>\n  </triangles>\n  ";
}

// Four positions of a unit square in z = 0, two normals and three texture pairs.
std::string squareSources()
{
    return source("position", "0 0 0 1 0 0 1 1 0 0 1 0", 12) + source("normal", "0 0 1 0 0 -1", 6) +
           source("map1", "0 0 1 0 1 1", 6);
}

std::string meshText(const std::string& body)
{
    return "<?xml version=\"1.0\"?><COLLADA><library_geometries><geometry><mesh>\n  " + body +
           "</mesh></geometry></library_geometries></COLLADA>";
}

struct Imported {
    ArrayHeap<XmlMesh> meshes;
    int count = -1;
};

void importText(std::string text, Imported& out)
{
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    out.count = 0;
    importXmlMeshText(buffer.data(), buffer.size() - 1, out.meshes, out.count);
}

vec3d position(XmlMesh& mesh, int vertex)
{
    const float* p = mesh.getVertex(vertex)->position;
    return vec3d(p[0], p[1], p[2]);
}

vec3d normal(XmlMesh& mesh, int vertex)
{
    const float* n = mesh.getVertex(vertex)->normal;
    return vec3d(n[0], n[1], n[2]);
}

void expectVec(const vec3d& expected, const vec3d& actual)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.z, actual.z);
}

} // namespace

TEST(XmlMeshImport, EachTriangleSetOfTheFirstMeshBecomesAMeshOfUnsharedVertices)
{
    const std::string first = triangles(2, "0 0 0 1 0 1 2 0 2 0 1 0 2 1 2 3 1 1");
    const std::string second = triangles(1, "3 0 0 2 0 1 1 0 2");
    // A set behind the first "</mesh>" and a second mesh element are not read.
    const std::string text = meshText(squareSources() + first + second) + "<triangles count=\"1\"><p>0 0 0</p>" +
                             "<mesh>" + squareSources() + triangles(1, "0 0 0 1 0 1 2 0 2") + "</mesh>";
    Imported result;
    importText(text, result);
    ASSERT_EQ(2, result.count);
    ASSERT_EQ(2, result.meshes.getCount());
    XmlMesh& a = *result.meshes.at(0);
    XmlMesh& b = *result.meshes.at(1);
    EXPECT_EQ(6, a.vertexCount());
    EXPECT_EQ(6, a.indexCount());
    EXPECT_EQ(3, b.vertexCount());
    // Corner after corner: position, normal, texture coordinate.
    expectVec(vec3d(0, 0, 0), position(a, 0));
    expectVec(vec3d(1, 0, 0), position(a, 1));
    expectVec(vec3d(1, 1, 0), position(a, 2));
    expectVec(vec3d(0, 0, -1), normal(a, 4));
    expectVec(vec3d(0, 1, 0), position(a, 5));
    EXPECT_FLOAT_EQ(1.0f, a.getVertex(5)->texCoords[0]);
    EXPECT_FLOAT_EQ(0.0f, a.getVertex(5)->texCoords[1]);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(i, *a.getIndex(i));
    expectVec(vec3d(0, 1, 0), position(b, 0));
    EXPECT_FLOAT_EQ(1.0f, b.getBounds()->max.x);
    EXPECT_FLOAT_EQ(1.0f, b.getBounds()->max.y);
}

TEST(XmlMeshImport, KeepsTheQuirksOfItsGrammar)
{
    struct Case {
        const char* what;
        std::string sources;
        std::string set;
        int vertices;
        vec3d firstPosition;
        vec3d firstNormal;
    };
    const std::string normals = source("normal", "0 0 1 0 0 -1", 6);
    const std::string map = source("map1", "0 0 1 0 1 1", 6);
    const Case cases[] = {
        // A line break ends no value: "1\n2\n3" reads as 1, and values go missing.
        {"line-separated values lose values", source("position", "5\n6\n7 1 0 0 1 1 0", 9) + normals + map,
         triangles(1, "0 0 0 1 0 1 2 0 2"), 3, vec3d(5, 1, 0), vec3d(0, 0, 1)},
        // Two indices per corner, the normal from index 0.
        {"VERTEX and TEXCOORD", squareSources(), triangles(1, "2 1 1 2 3 0", {"VERTEX", "TEXCOORD"}), 3,
         vec3d(1, 1, 0), vec3d(0, 0, 1)},
        // The index order is fixed, whatever the order of the inputs.
        {"inputs in another order", squareSources(), triangles(1, "1 0 2 0 0 0 0 0 0", {"TEXCOORD", "VERTEX", "NORMAL"}),
         3, vec3d(1, 0, 0), vec3d(0, 0, 1)},
        // Names compare exactly: "Position" is no position source, the last "position" counts.
        {"source names", source("position", "9 9 9", 3) + source("Position", "7 7 7", 3) +
                             source("position", "2 3 4", 3) + normals + map,
         triangles(1, "0 0 0 0 0 0 0 0 0"), 3, vec3d(2, 3, 4), vec3d(0, 0, 1)},
        // Indices are 16 bits: 65537 is 1.
        {"indices wrap", squareSources(), triangles(1, "65537 0 0 0 0 0 0 0 0"), 3, vec3d(1, 0, 0),
         vec3d(0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Imported result;
        importText(meshText(c.sources + c.set), result);
        ASSERT_EQ(1, result.count);
        XmlMesh& mesh = *result.meshes.at(0);
        EXPECT_EQ(c.vertices, mesh.vertexCount());
        expectVec(c.firstPosition, position(mesh, 0));
        expectVec(c.firstNormal, normal(mesh, 0));
    }
}

TEST(XmlMeshImport, HostileFilesReadNothingPastTheTextAndGiveOnlyWholeSets)
{
    const std::string good = triangles(1, "0 0 0 1 0 1 2 0 2");
    std::string manySets;
    for (int i = 0; i < 600; ++i)
        manySets += good;
    std::string manySources;
    for (int i = 0; i < 9; ++i)
        manySources += source("other", "1 2 3", 3);
    struct Case {
        const char* what;
        std::string text;
        int meshes;
    };
    const Case cases[] = {
        {"no </mesh>", "<mesh>" + squareSources() + good, 0},
        {"no <mesh>", squareSources() + good + "</mesh>", 0},
        {"a count of 10^9 values", meshText(source("position", "0 0 0", 1000000000) + squareSources() + good), 1},
        {"a count of 10^9 triangles", meshText(squareSources() + triangles(1000000000, "0 0 0") + good), 1},
        {"a negative count", meshText(squareSources() + triangles(-3, "0 0 0") + good), 1},
        {"past 65,535 vertices", meshText(squareSources() + triangles(21846, "0 0 0") + good), 1},
        {"an index past its source", meshText(squareSources() + triangles(1, "0 0 0 4 0 1 2 0 2") + good), 1},
        {"a normal index past its source", meshText(squareSources() + triangles(1, "0 2 0 1 0 1 2 0 2") + good), 1},
        {"no normal source", meshText(source("position", "0 0 0 1 0 0 1 1 0", 9) + source("map1", "0 0", 2) + good),
         0},
        {"600 sets", meshText(squareSources() + manySets), 512},
        {"nine sources before the position", meshText(manySources + squareSources() + good), 0},
        {"a set without <p>", meshText(squareSources() + "<triangles count=\"1\"></triangles>" + good), 1},
        {"a source without its count", meshText("<source id=\"x\" name=\"position\"><float_array>1 2 3</float_array>"
                                                "</source>" + squareSources() + good), 1},
        // The text ends inside an index list: the cut set is not added.
        {"text cut inside a list",
         meshText(squareSources() + good + good.substr(0, good.find("<p>") + 3) + "0 0 0 1 0 1 2 0"), 1},
        {"text cut inside a value list", "<mesh> " + source("position", "0 0 0 1 0 0 1 1", 12).substr(0, 90), 0},
        {"an unclosed attribute", "<mesh><source id=\"abc</mesh>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Imported result;
        importText(c.text, result);
        EXPECT_EQ(c.meshes, result.count);
        EXPECT_EQ(c.meshes, result.meshes.getCount());
        for (int i = 0; i < result.meshes.getCount(); ++i)
            EXPECT_EQ(3, result.meshes.at(i)->vertexCount());
    }
}

TEST(XmlMeshImport, ReadsAFileAndRefusesOneThatCannotBeOpened)
{
    TempFolder temp;
    const String path = temp.file(L"ball.dae");
    const std::string text = meshText(squareSources() + triangles(1, "0 0 0 1 0 1 2 0 2") +
                                      triangles(2, "0 0 0 1 0 1 2 0 2 0 1 0 2 1 2 3 1 1"));
    ASSERT_TRUE(writeBytes(path, std::vector<uint8_t>(text.begin(), text.end())));
    ArrayHeap<XmlMesh> meshes;
    int count = 0;
    EXPECT_EQ(1, importXmlMesh(path, meshes, count));
    ASSERT_EQ(2, count);
    EXPECT_EQ(6, meshes.at(1)->vertexCount());

    ArrayHeap<XmlMesh> none;
    int untouched = 0;
    EXPECT_EQ(0, importXmlMesh(temp.file(L"missing.dae"), none, untouched));
    EXPECT_EQ(0, untouched);
    EXPECT_EQ(0, none.getCount());
}
