// Christmas balls: walking the tree's boughs and merging copies of the templates.
#include "functions/ChristmasBalls.h"

#include "decorations/DecoMesh.h"
#include "decorations/DecoPackage.h"
#include "nature/Tree.h"
#include "scene/MeshTools.h"

#include <stdlib.h>

#include <new>
#include <vector>

// Hangs copies of up to three template meshes on a tree's boughs and merges them into one mesh per
// template. buildBalls() starts from the tree's root bough, placeBalls() walks the hierarchy and
// picks the free points, and hangBall() turns, moves and appends a single copy. Each layout starts
// by emptying the ball meshes, so results never pile up between runs.
typedef DecoManager::Functions F;

F::ChristmasBalls::ChristmasBalls(Functions* block)
    : owner(block), templates{nullptr, nullptr, nullptr}, ballMeshes{nullptr, nullptr, nullptr}, preview(nullptr),
      waitingSlot(ballMeshCount)
{
    // A failed allocation leaves a null entry, which placeBalls() and hangBall() test for.
    for (BallMesh*& ball : ballMeshes) {
        String name;
        name.makeRandom(10);
        ball = new (std::nothrow) BallMesh(name);
    }
}

F::ChristmasBalls::~ChristmasBalls()
{
    if (hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
    for (BallMesh* ball : ballMeshes)
        delete ball;
}

DecoManager::Mesh* F::ChristmasBalls::findTreeMesh() const
{
    Package* package = owner ? owner->owner : nullptr;
    if (!package)
        return nullptr;
    for (SCList<Mesh>::Node* node = package->getMeshes().getHead(); node; node = node->next)
        if (node->element->tree)
            return node->element;
    return nullptr;
}

void F::ChristmasBalls::buildBalls(Mesh* treeMesh)
{
    // Without a tree this returns before anything is cleared, so the balls of the previous layout
    // stay.
    if (!treeMesh || !treeMesh->tree)
        return;
    placeBalls(treeMesh->tree->boughOf(0), treeMesh->world);
}

bool F::ChristmasBalls::hangBall(int k, const vec3d& point)
{
    Mesh* model = templates[k];
    BallMesh* target = ballMeshes[k];
    if (!model || !target)
        return false;
    // The copy is transformed in place, so the template itself stays as it is.
    BallMesh ball(String(L"MeshBalls"));
    BallMesh::append(ball, *model);
    ball.getTexture()->release();
    // Summed in 64 bits so that it cannot overflow. With 65000 vertices in the target, a ball of
    // 536 still fits, one of 600 is refused.
    if (ball.vertexCount() <= 0 || int64_t(target->vertexCount()) + ball.vertexCount() > maxBallVertices)
        return false;
    matrix3d turn, placement;
    turn.setRotationY(static_cast<float>(rand() % 360));
    matrix3d modelTurn = model->world;
    // The template gives its orientation and scale but not its position; the point supplies that.
    modelTurn.m41 = modelTurn.m42 = modelTurn.m43 = 0.0f;
    placement.multiply(turn, modelTurn);
    placement.m41 = point.x;
    placement.m42 = point.y;
    placement.m43 = point.z;
    MeshTools::transformMesh(ball, placement);
    BallMesh::append(*target, ball);
    return true;
}

int F::ChristmasBalls::placeBalls(Tree::Bough& root, const matrix3d& treeWorld)
{
    for (BallMesh* ball : ballMeshes)
        if (ball) {
            ball->clear();
            MeshTools::freeTriangleTree(*ball);
        }
    std::vector<Tree::Bough*> stack;
    // Pushed in ascending order, so the root's last child is walked first, unlike the children of
    // deeper boughs. The order decides which points win and which template each gets.
    for (int i = 0; i < root.childCount; ++i)
        stack.push_back(&root.child(i));
    std::vector<vec3d> placed;
    int n = 0, hung = 0;
    while (!stack.empty()) {
        Tree::Bough* bough = stack.back();
        stack.pop_back();
        for (int i = 1; i < bough->boneCount; ++i) {
            vec3d p;
            // Spacing is measured after the tree's transform: points 0.3 apart (0.09 squared) are
            // crowded, 0.35 apart (0.1225) are not.
            vec3d::transform(p, bough->bones.at(i)->position, treeWorld);
            bool crowded = false;
            for (const vec3d& q : placed)
                if (vec3d::distanceSquared(p, q) < minDistanceSquared) {
                    crowded = true;
                    break;
                }
            if (crowded)
                continue;
            // A ball mesh without template, or a full one, leaves its turn out.
            if (hangBall(n % ballMeshCount, p)) {
                placed.push_back(p);
                ++hung;
            }
            // Crowded points do not reach this count, but failed hangs do. With only template 1
            // missing, four free points go to meshes 0, none, 2 and 0, and the skipped point
            // blocks no neighbour.
            ++n;
        }
        // The first child ends on top.
        for (int i = bough->childCount - 1; i >= 0; --i)
            stack.push_back(&bough->child(i));
    }
    // Bounds and triangle tree depend on the finished geometry, so they come after the walk.
    for (BallMesh* ball : ballMeshes)
        if (ball && ball->vertexCount() > 0) {
            ball->updateBounds();
            MeshTools::buildTriangleTree(*ball);
        }
    return hung;
}
