// The function settings of a decoration package: its switches (scalable, attachable,
// pinnable, styles, light power, web search) and one definition per enabled function kind,
// with their tagged record; BaseFunction, the editor-object base of the definitions.
#pragma once

#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/String.h"
#include "core/Vector.h"
#include "decorations/DecoManager.h"
#include "scene/EditorInterfaces.h"
#include "scene/EntityManager.h"
#include "scene/Mesh.h"
#include "scene/VertexData.h"

#include <stdint.h>

class FileInterface;

class DecoManager::Functions
{
public:
    // The function kinds, each with its tag in the record (FilenameLabel has none).
    enum Kind
    {
        Label, CamFocus, Snow, Clock, StickyNote, Wallpaper, Zozazodor, URL, RecycleBin, Butterflies,
        ChristmasBalls, TeddyBear, IconProjection, FilenameLabel, Tray, TranslateBox, Accumulation, Fire,
        Portal, WebRadio, MailCheck, Weather, TicTacToe, Basketball, DazeZoda, Morris, kindCount
    };

    // A kind's definition: owned by the block, reads back exactly the bytes it wrote.
    class Definition
    {
    public:
        virtual ~Definition() = default;
        virtual bool write(FileInterface& file) = 0;
        virtual bool read(FileInterface& file) = 0;
    };

    class BaseFunction;
    // The listeners that pin, move and fix a placed decoration (decorations/DecoListeners.h).
    class Pin;
    class Task;
    class Fixation;

    Functions(Package* owner, int32_t editorContext);
    // clearDefinitions.
    ~Functions();
    Functions(const Functions&) = delete;
    Functions& operator=(const Functions&) = delete;

    // Deletes every definition; switches and texts stay.
    void clearDefinitions();
    // Tags 1 to 36, each once, then 0. False when the file took fewer bytes.
    bool write(FileInterface& file) const;
    // clearDefinitions, then tags until 0. Tags without a meaning carry no value; switches
    // and texts without a tag keep their values. False when the record ends before its
    // tag 0 (what was read stays), and when a definition is present whose kind this program
    // cannot read: its record has no length, so nothing after it could be read in step (a
    // log line names the kind).
    bool read(FileInterface& file);
    // The names of the enabled switches and kinds joined without separators.
    String getEnabledNames() const;
    // The definition of a kind, or null.
    Definition* getDefinition(Kind kind) const { return kind >= 0 && kind < kindCount ? definitions[kind] : nullptr; }
    // The stored name of a kind ("Clock").
    static const wchar_t* getKindName(Kind kind);

    Package* owner;
    int32_t editorContext;
    int32_t Resize;
    int32_t Fix;
    int32_t Pin;
    int32_t AutoLiftObjs;
    int32_t style;
    String styleTitle;
    String styleGroup;
    String defaultStyle;
    int32_t LightChangePower;
    int32_t LightDimming;
    int32_t WebSearch;

private:
    Definition* definitions[kindCount];
};

// The editor-object base of definitions that show an object of their own in the editor.
class DecoManager::Functions::BaseFunction : public Definition,
                                             public EditorJustificationInterface,
                                             public EditorScaleInterface,
                                             public EditorRotationInterface
{
public:
    explicit BaseFunction(Functions* owner);

    // (1/r, 1) when r > 1, else (1, r).
    static vec2d fitAspect(float ratio);
    // A 1 x 1 x 0.025 box whose sides show a strip of 6 texels of a picture size texels
    // wide and whose front shows the whole picture, one texel in from its edges.
    static void makeFrameMesh(::Mesh<EntityMeshVertex, 274>& mesh, int size);

    virtual bool canMove() { return false; }
    virtual bool canScale() { return false; }
    virtual bool canRotate() { return false; }
    // True unless the ray misses box.
    bool hitTest(const vec3d& origin, const vec3d& direction, float& distance);
    void setModified() { modified = 1; }
    Functions* getOwner() const { return owner; }
    // rotationMatrix from rotation (about y, then x, then z); transform = its 3 x 3 part
    // times the scale, translation position.
    void updateMatrix();
    // The kind rebuilds its editor object after a change.
    virtual void refresh() = 0;

    void getPosition(vec3d& out) override { out = position; }
    void setPosition(const vec3d& value) override;
    int getScaleAxes() override { return kAxisX; }
    void getBox(OrientedBox& out) override { out = box; }
    float getSizeX() override { return scale.x; }
    float getSizeY() override { return scale.y; }
    float getSizeZ() override { return scale.z; }
    // Also sets y and z unless the axis mode frees them.
    void setSizeX(float size) override;
    void setSizeY(float size) override;
    void setSizeZ(float size) override;
    void getRotation(vec3d& angles) override { angles = rotation; }
    void getCenter(vec3d& out) override { out = position; }
    void setRotation(const vec3d& angles) override;

    int32_t modified;
    matrix3d transform;
    matrix3d rotationMatrix;
    vec3d position;
    vec3d rotation;
    vec3d scale;
    Functions* owner;
    OrientedBox box;

private:
    void changed();
};
