/*
 * Checks the bone tree: adding and removing bones, angle limits, skinning matrices, aiming,
 * numbering and the editor's handles. Skeletons grow from a first root through addBone(), whose
 * last argument puts the new bone under the given one (true) or beside it (false). Results are
 * mostly read in world space, from the fourth row of a bone's world matrix, where it starts, and
 * from its end, which lies one bone length along -y while no angles are set. The skeleton in the
 * read-order test is read from bytes instead.
 */
#include "ModelFixtures.h"

#include <gtest/gtest.h>

using namespace ModelFixtures;

namespace {

// Copies v first, so an argument that is a call runs once, not three times. The do/while makes the
// checks a single statement.
#define EXPECT_VEC_NEAR(v, ex, ey, ez)                                                                                 \
    do {                                                                                                               \
        const vec3d value_ = (v);                                                                                      \
        EXPECT_NEAR(value_.x, (ex), 1e-4f);                                                                            \
        EXPECT_NEAR(value_.y, (ey), 1e-4f);                                                                            \
        EXPECT_NEAR(value_.z, (ez), 1e-4f);                                                                            \
    } while (0)

void expectMatrixNear(const matrix3d& a, const matrix3d& b, int rows = 4)
{
    // Walks the matrix as a run of floats from m11 on, four to a row, so it relies on the elements
    // lying in memory in that order.
    const float* p = &a.m11;
    const float* q = &b.m11;
    for (int i = 0; i < 4 * rows; ++i)
        EXPECT_NEAR(p[i], q[i], 1e-4f) << "element " << i;
}

// The bone's end in world space, which the aiming tests compare with points from world matrices.
vec3d endOf(const Bone& bone)
{
    vec3d end;
    bone.getEnd(true, end);
    return end;
}

// A bone record without weights or children.
void leafRecord(Bytes& b, const vec3d& angles)
{
    b.u8(0).u16(0).vec(angles.x, angles.y, angles.z).f32(1.0f).vec(-360.0f, -360.0f, -360.0f).vec(360.0f, 360.0f,
                                                                                                     360.0f);
}

// Stands in for the editor on the other side of a bone. The test picks through atEnd whether the
// handle sits at the bone's end or its start, and changes counts how often the bone reported an
// edit. The root pointer is borrowed, so the skeleton has to outlive the link's use.
class FakeLink : public Bone::EditorLink
{
public:
    explicit FakeLink(Bone::Root* r) : root(r) {}
    bool isAtEnd() override { return atEnd; }
    Bone::Root* getRoot() override { return root; }
    void changed() override { ++changes; }

    Bone::Root* root;
    bool atEnd = false;
    int changes = 0;
};

} // namespace

TEST(Bone, AChildOfALengthTwoBoneStartsAtItsEnd)
{
    Bone::Root skeleton;
    Bone* root = skeleton.addFirstRootBone(vec3d(), 2.0f);
    Bone* child = skeleton.addBone(root, 1.0f, true);
    ASSERT_NE(child, nullptr);
    EXPECT_VEC_NEAR(child->world.getRow(4), 0.0f, -2.0f, 0.0f);
    EXPECT_EQ(child->getParent(), root);
    // A skeleton that already has a root refuses another first one; further roots come from
    // addBone() with false.
    EXPECT_EQ(skeleton.addFirstRootBone(vec3d(), 1.0f), nullptr);
}

TEST(Bone, AnglesAreClampedToTheLimits)
{
    Bone bone(nullptr, 1.0f);
    // A new bone's limits are -360 to 360 on each axis, so 400 and -500 are cut and 10 passes.
    bone.setAngles(vec3d(400.0f, -500.0f, 10.0f));
    EXPECT_VEC_NEAR(bone.angles, 360.0f, -360.0f, 10.0f);
    // Equal limits lock an axis: y is held at 0 whatever is asked for, while z may go from 0 to 5.
    bone.minAngles.set(-30.0f, 0.0f, 0.0f);
    bone.maxAngles.set(30.0f, 0.0f, 5.0f);
    bone.setAngles(vec3d(-45.0f, 20.0f, 10.0f));
    EXPECT_VEC_NEAR(bone.angles, -30.0f, 0.0f, 5.0f);
}

// The blend matrix is the mean of the bone's own skin matrix and that of the second child added,
// not of the first child or of both.
TEST(Bone, AParentTakesItsBlendMatrixFromItsSecondChild)
{
    Bone::Root skeleton;
    Bone* root = skeleton.addFirstRootBone(vec3d(), 1.0f);
    Bone* first = skeleton.addBone(root, 1.0f, true);
    Bone* second = skeleton.addBone(root, 1.0f, true);
    // The children turn about different axes by different angles, so a mean taken with the wrong
    // child would not match.
    first->setAngles(vec3d(30.0f, 0.0f, 0.0f));
    second->setAngles(vec3d(0.0f, 0.0f, 50.0f));
    root->update(nullptr, false);
    // Starting from a copy supplies the fourth column; only the first three are worked out below.
    matrix3d expected = root->blendMatrix;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            (&expected.m11)[4 * row + column] =
                ((&root->skinMatrix.m11)[4 * row + column] + (&second->skinMatrix.m11)[4 * row + column]) / 2.0f;
    expectMatrixNear(root->blendMatrix, expected);
    EXPECT_NE(first->skinMatrix.m22, second->skinMatrix.m22);
}

TEST(Bone, InverseBindsFollowTheReadOrder)
{
    const vec3d childAngles[3] = {vec3d(30.0f, 0.0f, 0.0f), vec3d(0.0f, 45.0f, 0.0f), vec3d(0.0f, 0.0f, 60.0f)};
    Bytes b;
    // One root at (1, 2, 3). Its record follows with three children, no weights, its angles,
    // length and limits; the three child records come right after it in the order they are to be
    // read.
    b.u8(1).vec(1.0f, 2.0f, 3.0f);
    b.u8(3).u16(0).vec(0.0f, 0.0f, 20.0f).f32(2.0f).vec(-360.0f, -360.0f, -360.0f).vec(360.0f, 360.0f, 360.0f);
    for (const vec3d& a : childAngles)
        leafRecord(b, a);
    Bone::Root skeleton;
    FileArray file(b.data.data(), uint32_t(b.data.size()), false);
    ASSERT_TRUE(skeleton.readBones(file));
    ASSERT_EQ(skeleton.countBones(), 4);
    Bone* root = skeleton.bones.getHead()->element;
    // The root, which has children, is bound in its read pose.
    expectMatrixNear(root->skinMatrix, matrix3d());
    int k = 0;
    for (SCList<Bone>::Node* n = root->children.getHead(); n; n = n->next, ++k) {
        Bone* child = n->element;
        EXPECT_VEC_NEAR(child->angles, childAngles[k].x, childAngles[k].y, childAngles[k].z);
        // Bound in its zero-angle pose under the parent: the point one length along the
        // zero pose goes to the bone's end as read.
        matrix3d zero;
        // The zero pose takes its rotation from the parent alone and its position from the child's
        // own start, which the child's angles don't move.
        zero.multiplyRotation(root->world, matrix3d());
        zero.m41 = child->world.m41;
        zero.m42 = child->world.m42;
        zero.m43 = child->world.m43;
        matrix3d inverse;
        inverse.setInverseOf(zero);
        expectMatrixNear(child->inverseBind, inverse);
        // The children have length 1 and run along -y before any turn, so this is the end in the
        // bone's own space.
        vec3d restEnd(0.0f, -1.0f, 0.0f);
        restEnd.transformBy(zero);
        restEnd.transformBy(child->skinMatrix);
        const vec3d end = endOf(*child);
        EXPECT_VEC_NEAR(restEnd, end.x, end.y, end.z);
    }
}

TEST(Bone, PointingARootWithoutOtherMovesEveryRootAndTurnsNothing)
{
    Bone::Root skeleton;
    Bone* first = skeleton.addFirstRootBone(vec3d(), 1.0f);
    // With false the bone is added beside first, which makes it a second root and not a child.
    Bone* second = skeleton.addBone(first, 1.0f, false);
    first->setAngles(vec3d(10.0f, 20.0f, 30.0f));
    skeleton.pointBoneAt(second, vec3d(4.0f, 5.0f, 6.0f), nullptr);
    EXPECT_VEC_NEAR(first->world.getRow(4), 4.0f, 5.0f, 6.0f);
    EXPECT_VEC_NEAR(second->world.getRow(4), 4.0f, 5.0f, 6.0f);
    EXPECT_VEC_NEAR(first->angles, 10.0f, 20.0f, 30.0f);
    EXPECT_VEC_NEAR(second->angles, 0.0f, 0.0f, 0.0f);
}

TEST(Bone, PointingTurnsTheParentOrWithOtherTheBoneItself)
{
    Bone::Root skeleton;
    Bone* root = skeleton.addFirstRootBone(vec3d(1.0f, 0.0f, 0.0f), 2.0f);
    Bone* child = skeleton.addBone(root, 1.0f, true);
    const vec3d target(3.0f, 2.0f, 1.0f);
    // The child starts at the root's end, so moving its start means turning the root. The target
    // is (2, 2, 1) from the root, a distance of 3, while the root is 2 long: the end cannot reach
    // it, and only the directions are compared.
    skeleton.pointBoneAt(child, target, nullptr);
    vec3d towards;
    vec3d::minus(towards, target, root->world.getRow(4));
    towards.normalize();
    vec3d along;
    vec3d::minus(along, endOf(*root), root->world.getRow(4));
    along.normalize();
    EXPECT_VEC_NEAR(along, towards.x, towards.y, towards.z);

    // Passing the bone itself as the last argument turns that bone about its start and leaves the
    // parent's pose alone.
    skeleton.pointBoneAt(child, vec3d(0.0f, 0.0f, 5.0f), child);
    vec3d::minus(towards, vec3d(0.0f, 0.0f, 5.0f), child->world.getRow(4));
    towards.normalize();
    vec3d::minus(along, endOf(*child), child->world.getRow(4));
    along.normalize();
    EXPECT_VEC_NEAR(along, towards.x, towards.y, towards.z);
    // The child starts where the parent ends.
    const vec3d rootEnd = endOf(*root);
    EXPECT_VEC_NEAR(child->world.getRow(4), rootEnd.x, rootEnd.y, rootEnd.z);
}

TEST(Bone, BoneAtFollowsTheWalkFromTheLastRootAndLastChild)
{
    Bone::Root skeleton;
    Bone* root = skeleton.addFirstRootBone(vec3d(), 1.0f);
    Bone* first = skeleton.addBone(root, 1.0f, true);
    Bone* second = skeleton.addBone(root, 1.0f, true);
    EXPECT_EQ(skeleton.boneAt(0), root);
    EXPECT_EQ(skeleton.boneAt(1), second);
    EXPECT_EQ(skeleton.boneAt(2), first);
    // The first index past the last bone gives null.
    EXPECT_EQ(skeleton.boneAt(3), nullptr);
    // The walk begins at the newest root, so adding one shifts the others: root moves from index 0
    // to 1. An index therefore holds only until the tree changes.
    Bone* otherRoot = skeleton.addBone(root, 1.0f, false);
    EXPECT_EQ(skeleton.boneAt(0), otherRoot);
    EXPECT_EQ(skeleton.boneAt(1), root);
    EXPECT_EQ(skeleton.countBones(), 4);
}

TEST(Bone, TheSixtyFifthBoneIsRefused)
{
    BoneAnim skeleton;
    Bone* root = skeleton.addRootBone(vec3d(), 1.0f);
    // Starts at 1 because the root already counts towards the limit.
    for (int i = 1; i < Bone::kMaxBones; ++i)
        ASSERT_NE(skeleton.addBone(root, 1.0f, true), nullptr) << i;
    EXPECT_EQ(skeleton.addBone(root, 1.0f, true), nullptr);
    // The limit covers the whole skeleton, so a new root is refused just like a new child.
    EXPECT_EQ(skeleton.addBone(root, 1.0f, false), nullptr);
    EXPECT_EQ(skeleton.countBones(), 64);
}

TEST(Bone, RemovingABoneDeletesItsSubtree)
{
    BoneAnim skeleton;
    Bone* root = skeleton.addRootBone(vec3d(), 1.0f);
    Bone* child = skeleton.addBone(root, 1.0f, true);
    skeleton.addBone(child, 1.0f, true);
    skeleton.ensureDefault();
    // Takes the grandchild along, so three bones become one. The pointer to child must not be used
    // after this.
    skeleton.removeBone(child);
    EXPECT_EQ(skeleton.countBones(), 1);
    // The stored boneCount has to follow the removal as well as the count taken by countBones().
    EXPECT_EQ(skeleton.boneCount, 1);
    // This bone lives on the stack and belongs to no skeleton: removeBone() has to leave it alone,
    // as deleting it would be an error.
    Bone stray(nullptr, 1.0f);
    skeleton.removeBone(&stray);
    EXPECT_EQ(skeleton.countBones(), 1);
}

TEST(Bone, TrianglesNearAWeightedBoneAreGathered)
{
    EntityMesh mesh(L"near");
    fillMesh(mesh);
    BoneAnim& anim = *static_cast<BoneAnim*>(mesh.getBoneRoot());
    // Along -y from (0, 0, 0.25) for a length of 1; vertex 1 lies at its end.
    Bone* root = anim.addRootBone(vec3d(0.0f, 0.0f, 0.25f), 1.0f);
    Bone* bare = anim.addBone(root, 1.0f, true);
    root->weights.resize(2);
    root->weights.at(0)->vertex = 1;
    // The mesh has five vertices, so 99 names none of them and must be passed over.
    root->weights.at(1)->vertex = 99;
    // The count is kept apart from the array and has to be set along with it.
    root->weightCount = 2;
    root->buildTriangles(mesh);
    // Vertex 1 = (0.5, -1, 0.25): triangles 0 and 1 touch it, triangle 2 does not reach the box.
    ASSERT_EQ(root->triangles.getCount(), 2);
    EXPECT_EQ(root->triangles.at(0)->firstIndex, 0);
    // Triangle 1 has the corners 1, 3, 2, so a 3 in second place identifies it.
    EXPECT_EQ(root->triangles.at(1)->vertices[1], 3);
    EXPECT_EQ(bare->triangles.getCount(), 0);
}

TEST(Bone, TheEditorHandlesDriveABoneThroughItsInterfaces)
{
    BoneAnim skeleton;
    Bone* root = skeleton.addRootBone(vec3d(), 1.0f);
    Bone* child = skeleton.addBone(root, 2.0f, true);
    FakeLink link(&skeleton);
    link.atEnd = true;
    child->editorLink = &link;

    EditorJustificationInterface* move = child;
    vec3d position;
    move->getPosition(position);
    // The child starts at the root's end, (0, -1, 0), and is 2 long, so its end is at y = -3.
    EXPECT_VEC_NEAR(position, 0.0f, -3.0f, 0.0f);
    // The new end is exactly 2 away from the child's start, so turning the child is enough to
    // reach it. The edit is reported to the link once.
    move->setPosition(vec3d(2.0f, -1.0f, 0.0f));
    EXPECT_EQ(link.changes, 1);
    move->getPivot(position);
    EXPECT_VEC_NEAR(position, 2.0f, -1.0f, 0.0f);

    EditorRotationInterface* turn = child;
    // 90 degrees about z turn -y into +x, so the end is still at (2, -1, 0).
    turn->setRotation(vec3d(0.0f, 0.0f, 90.0f));
    EXPECT_EQ(link.changes, 2);
    vec3d angles;
    turn->getRotation(angles);
    EXPECT_VEC_NEAR(angles, 0.0f, 0.0f, 90.0f);
    vec3d centre;
    turn->getCenter(centre);
    EXPECT_VEC_NEAR(centre, 2.0f, -1.0f, 0.0f);
    matrix3d reference;
    // The angles are relative to the parent, so the parent's world matrix is the reference; for a
    // root it is the identity.
    turn->getReferenceMatrix(reference);
    expectMatrixNear(reference, root->world);

    // At the start, the move handle turns the parent; a root without a link is left alone.
    link.atEnd = false;
    // The target is 1 away from the root, the root's own length, so the child's start can land
    // right on it.
    move->setPosition(vec3d(0.0f, 0.0f, 1.0f));
    move->getPosition(position);
    EXPECT_VEC_NEAR(position, 0.0f, 0.0f, 1.0f);
    EditorJustificationInterface* unlinked = root;
    unlinked->setPosition(vec3d(9.0f, 9.0f, 9.0f));
    EXPECT_VEC_NEAR(root->world.getRow(4), 0.0f, 0.0f, 0.0f);
    turn = root;
    turn->getReferenceMatrix(reference);
    expectMatrixNear(reference, matrix3d());
}
