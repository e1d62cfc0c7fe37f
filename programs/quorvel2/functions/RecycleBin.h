// The recycle-bin kind: the package mesh that shows how full the Windows recycle bin is, its
// settings dialog with the editor preview's test level, and the shell verb of its menu.
#pragma once

#include "core/Plane.h"
#include "decorations/DecoFunctions.h"
#include "platform/DialogTemplate.h"
#include "platform/DialogValueSlider.h"

class DecoManager::Functions::RecycleBin : public Definition, public Template
{
public:
    class Instance;

    explicit RecycleBin(Functions* block);
    // An open dialog goes with the definition.
    ~RecycleBin() override;
    // Tag 1 the trash mesh's name ("Unassigned" for none), then 0.
    bool write(FileInterface& file) override;
    // "Unassigned" or a name the package lacks leaves no trash.
    bool read(FileInterface& file) override;
    void onMeshRemoved(Mesh* mesh) override;
    // While the dialog waits for a pick the mesh becomes the trash; an open dialog shows it.
    void onMeshPicked(Mesh* mesh);
    // Around the editor preview's drawing of a package mesh: while the dialog is open and the
    // mesh is the trash, its fill plane at the test level is pushed on the device and popped.
    void pushEditorClipPlane(Mesh* mesh);
    void popEditorClipPlane(Mesh* mesh);
    void setEditorInstance(Instance* instance) { previewInstance = instance; }

    // The settings dialog (resource 188, opened through Template::open): the trash mesh and
    // the test level.
    INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The shell verb chosen in the menu of a recycle-bin decoration: "empty" empties the
    // recycle bins of all drives without the shell's sound (the shell still asks) and is
    // handled (1); any other verb is the shell's (0).
    static int onShellVerb(HWND window, const wchar_t* verb);
    // The plane that keeps what lies at or below the level between bottom and top: through
    // top x level + bottom x (1 - level), normal the negated, normalised axis.
    static plane3d fillPlane(const vec3d& bottom, const vec3d& top, const vec3d& axis, float level);

    Functions* owner;
    // 1 while the dialog waits for the designer to pick the trash mesh.
    int32_t selecting;
    Mesh* trash;
    Instance* previewInstance;
    // The level the editor preview shows while the dialog is open; not stored.
    float testLevel;
    DialogTools::ValueSlider testSlider;

private:
    void setTexts();
    void showTrash();
    bool editorPlaneApplies(Mesh* mesh) const;
};
