// Ray traces per second through the triangle tree of a 10,000-triangle mesh against testing
// every triangle, with the ratio of their times (brute force / tree) printed at the end. The
// run fails unless both find the same triangle for every ray.
#include "scene/Mesh.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <float.h>
#include <stdio.h>
#include <random>
#include <vector>

namespace
{
    typedef Mesh<EntityMeshVertex, 274> TraceMesh;
    const int triangleCount = 10000;
    const int rayCount = 256;

    struct Ray {
        vec3d origin;
        vec3d direction;
    };

    // Small random triangles scattered through a 40-unit cube, and rays from outside towards it.
    struct Scene {
        // The tree is built by hand in the constructor and freed by hand in the destructor. The
        // records are copies of the triangles in the tree, so brute force tests the same data
        // without walking it.
        TraceMesh mesh{L"bench"};
        std::vector<triangle3dex> records;
        std::vector<Ray> rays;

        Scene()
        {
            // The fixed seed gives the same triangles and rays on each run of a build, so timings
            // from separate runs can be compared.
            std::mt19937 random(2024);
            std::uniform_real_distribution<float> place(-20.0f, 20.0f);
            std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
            for (int t = 0; t < triangleCount; ++t) {
                vec3d a(place(random), place(random), place(random));
                for (int k = 0; k < 3; ++k) {
                    VertexPointers* v = mesh.getVertex(3 * t + k);
                    // Corner 0 lies exactly on a, and the other two are moved by up to 1 unit per
                    // axis, so no triangle spans more than 2 units along an axis.
                    v->position[0] = a.x + (k ? unit(random) : 0.0f);
                    v->position[1] = a.y + (k ? unit(random) : 0.0f);
                    v->position[2] = a.z + (k ? unit(random) : 0.0f);
                }
                mesh.addTriangle(3 * t, 3 * t + 1, 3 * t + 2);
            }
            mesh.vertexCount() = 3 * triangleCount;
            MeshTools::buildTriangleTree(mesh);
            collect(mesh.getTriangleTree());
            for (int r = 0; r < rayCount; ++r) {
                Ray ray;
                // Origins lie on the plane z = -70, with x and y up to 60 from the centre, while
                // no corner has z below -21. The direction is not normalised: it reaches from
                // origin to target, so t = 1 is the target itself.
                ray.origin.set(place(random) * 3.0f, place(random) * 3.0f, -70.0f);
                vec3d target(place(random), place(random), place(random));
                vec3d::minus(ray.direction, target, ray.origin);
                rays.push_back(ray);
            }
        }
        ~Scene() { MeshTools::freeTriangleTree(mesh); }

        // Walks the tree in pre-order and passes over nodes without a triangle. The position of a
        // record therefore follows the shape of the tree, not the order in which triangles were
        // added.
        void collect(const MeshTools::BinaryTiangleTree* node)
        {
            if (!node)
                return;
            if (node->triangle)
                records.push_back(*node->triangle);
            collect(node->left);
            collect(node->right);
        }
    };

    Scene& scene()
    {
        // Built on the first call, which main makes through sameHits before any benchmark runs, so
        // building the mesh and tree is never timed.
        static Scene instance;
        return instance;
    }

    // The nearest hit of both windings' facing triangles among all records.
    int bruteForce(const std::vector<triangle3dex>& records, const Ray& ray)
    {
        float best = FLT_MAX;
        int hit = -1;
        for (size_t i = 0; i < records.size(); ++i) {
            const vec3d* c = records[i].corners;
            vec3d e1, e2, p, s, q;
            vec3d::minus(e1, c[1], c[0]);
            vec3d::minus(e2, c[2], c[0]);
            vec3d::cross(p, ray.direction, e2);
            float det = vec3d::dot(e1, p);
            // det is positive only when the ray runs against e1 x e2, so triangles facing the
            // other way and those parallel to the ray drop out here. This also rules out a
            // division by zero below.
            if (det <= 0.0f)
                continue;
            vec3d::minus(s, ray.origin, c[0]);
            float u = vec3d::dot(s, p);
            // u and v are still scaled by det, so they are compared with det instead of 1 and the
            // division waits until a hit is certain. With det = 4, u = 1 and v = 2 the sum 3 is
            // within 4, and the point is inside.
            if (u < 0.0f || u > det)
                continue;
            vec3d::cross(q, s, e1);
            float v = vec3d::dot(ray.direction, q);
            if (v < 0.0f || u + v > det)
                continue;
            float t = vec3d::dot(e2, q) / det;
            // Hits at or behind the origin are refused. On equal distances the earlier record
            // stays, because the comparison is strict.
            if (t > 0.0f && t < best) {
                best = t;
                hit = int(i);
            }
        }
        return hit;
    }

    void BM_Tree_Trace(benchmark::State& state)
    {
        Scene& s = scene();
        const matrix3d world;
        for (auto _ : state) {
            int hits = 0;
            for (const Ray& ray : s.rays) {
                // A new trace for each ray, so a hit found for one cannot influence the next.
                MeshTools::MeshTrace trace;
                hits += trace.trace(world, ray.direction, ray.origin, s.mesh.getTriangleTree(), 1);
            }
            benchmark::DoNotOptimize(hits);
        }
        state.SetItemsProcessed(state.iterations() * rayCount);
    }
    BENCHMARK(BM_Tree_Trace);

    void BM_Brute_Trace(benchmark::State& state)
    {
        Scene& s = scene();
        for (auto _ : state) {
            int hits = 0;
            for (const Ray& ray : s.rays)
                hits += bruteForce(s.records, ray) >= 0;
            benchmark::DoNotOptimize(hits);
        }
        state.SetItemsProcessed(state.iterations() * rayCount);
    }
    BENCHMARK(BM_Brute_Trace);

    // The first index of the triangle each side hits per ray (-1 for a miss); false and a
    // message on the first ray where they differ or when no ray hits at all.
    bool sameHits(Scene& s)
    {
        // bruteForce uses the corners as they are, without a matrix, so this has to leave the mesh
        // untransformed for the two results to be comparable.
        const matrix3d world;
        int hits = 0;
        for (size_t r = 0; r < s.rays.size(); ++r) {
            const Ray& ray = s.rays[r];
            MeshTools::MeshTrace trace;
            // The two sides number triangles differently, so they are compared by firstIndex.
            // hitTriangle is read only after trace has reported a hit.
            int tree = trace.trace(world, ray.direction, ray.origin, s.mesh.getTriangleTree(), 1)
                           ? trace.hitTriangle->firstIndex
                           : -1;
            int found = bruteForce(s.records, ray);
            int brute = found >= 0 ? s.records[found].firstIndex : -1;
            if (tree != brute) {
                fprintf(stderr, "Ray %d: the tree hits triangle %d, brute force %d\n", int(r), tree, brute);
                return false;
            }
            hits += tree >= 0;
        }
        // If every ray missed, both sides would agree on -1 throughout and the comparison would
        // prove nothing, so that counts as a failure.
        if (hits == 0)
            fprintf(stderr, "No ray hits a triangle\n");
        return hits > 0;
    }
}

int main(int argc, char** argv)
{
    if (!RatioReporter::initialize(argc, argv))
        return 1;
    // Runs before the benchmarks, so no times are printed for a tree that gives other answers than
    // brute force.
    if (!sameHits(scene()))
        return 1;
    RatioReporter reporter;
    reporter.runAll();

    // Brute force is the numerator here, so a larger ratio means a faster tree.
    reporter.printRatios("Brute-force time / tree time per ray batch (10,000 triangles):", "BM_Brute_",
                         "BM_Tree_");
    return 0;
}
