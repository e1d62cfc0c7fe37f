// The Christmas balls kind: three template meshes of the package, copies of which hang at the
// free points of the package's tree; the copies of one template merge into one ball mesh.
#pragma once

#include "decorations/DecoFunctions.h"
#include "functions/Definitions.h"
#include "platform/DialogTemplate.h"
#include "nature/TreeBough.h"
#include "scene/Mesh.h"
#include "scene/VertexData.h"

class DecoManager::Functions::ChristmasBalls : public Definition, public Template
{
public:
    enum { ballMeshCount = 3 };
    typedef ::Mesh<EntityMeshVertex, 274> BallMesh;
    class Instance;
    // A 16-bit index reaches this many vertices of one ball mesh.
    static constexpr int maxBallVertices = 65536;
    // Bough points nearer than this (squared) to a hung ball get none.
    static constexpr float minDistanceSquared = 0.105f;

    explicit ChristmasBalls(Functions* block);
    ~ChristmasBalls() override;
    ChristmasBalls(const ChristmasBalls&) = delete;
    ChristmasBalls& operator=(const ChristmasBalls&) = delete;
    bool write(FileInterface& file) override;
    // A stored count other than 3 is passed over; tag 2 always holds three names.
    bool read(FileInterface& file) override;
    void onMeshRemoved(Mesh* mesh) override;
    bool isTemplate(const Mesh* mesh) const override;

    // The ball meshes laid out anew on the tree mesh's boughs (nothing without a tree mesh).
    void buildBalls(Mesh* treeMesh);
    // The ball placement on the bough hierarchy under root (whose own points get none), the
    // points taken through treeWorld; ball k of n goes to ball mesh n mod 3. A ball mesh
    // without template gets none, and none that would pass maxBallVertices. The number of
    // balls hung.
    int placeBalls(Tree::Bough& root, const matrix3d& treeWorld);
    // Keeps the editor's preview instance; with one the balls are laid out on its tree.
    void registerPreview(Instance* instance);
    // The open dialog shows the templates (a name's part after its last separator, the text
    // of "NoSelection" without one); the preview's balls are laid out again.
    void refresh();
    // A mesh chosen in the editor becomes the template the dialog waits for (none for an
    // empty choice); nothing while it waits for none.
    void onMeshPicked(Mesh* mesh);
    // The settings dialog (resource 390, opened through Template::open): Select arms a ball
    // mesh's wait for a pick, Update refreshes, Close closes.
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The first mesh of the package that is a tree, or null.
    Mesh* findTreeMesh() const;
    BallMesh& getBallMesh(int index) { return *ballMeshes[index]; }

    Functions* owner;
    Mesh* templates[ballMeshCount];
    // Owned.
    BallMesh* ballMeshes[ballMeshCount];
    // The decoration editor's preview instance; not owned.
    Instance* preview;
    // The ball mesh waiting for a template pick, ballMeshCount while none waits.
    int32_t waitingSlot;

private:
    bool hangBall(int k, const vec3d& point);
    void setTexts();
};
