// The function settings of a decoration package: its switches (scalable, attachable,
// pinnable, styles, light power, web search) and one definition per enabled function kind,
// with their tagged record; BaseFunction, the editor-object base of the definitions. The
// kinds' definitions themselves live in functions/.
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
    // The function kinds, each with its tag in the record (FilenameLabel has none). The
    // kinds' classes bear the same names: name them as "class DecoManager::Functions::Clock".
    enum Kind
    {
        Label, CamFocus, Snow, Clock, StickyNote, Wallpaper, Zozazodor, URL, RecycleBin, Butterflies,
        ChristmasBalls, TeddyBear, IconProjection, FilenameLabel, Tray, TranslateBox, Accumulation, Fire,
        Portal, WebRadio, MailCheck, Weather, TicTacToe, Basketball, DazeZoda, Morris, kindCount
    };

    // The kinds' definitions (functions/Definitions.h and the kinds' own headers).
    class Label;
    class Clock;
    class StickyNote;
    class Wallpaper;
    class Zozazodor;
    class URL;
    class RecycleBin;
    class Butterflies;
    class ChristmasBalls;
    class IconProjection;
    class FilenameLabel;
    class Tray;
    class TranslateBox;
    class Accumulation;
    class TicTacToe;
    class Fire;
    class Weather;
    class WebRadio;
    class CamFocus;
    class Snow;
    class TeddyBear;
    class Portal;
    class MailCheck;
    class Basketball;
    class DazeZoda;
    class Morris;

    // A kind's definition: owned by the block, reads back exactly the bytes it wrote.
    class Definition
    {
    public:
        virtual ~Definition() = default;
        virtual bool write(FileInterface& file) = 0;
        virtual bool read(FileInterface& file) = 0;
        // The package mesh is going: every reference to it becomes unassigned.
        virtual void onMeshRemoved(Mesh*) {}
        // The package mesh is one of the kind's templates (drawn by its instances).
        virtual bool isTemplate(const Mesh*) const { return false; }
        // The package mesh turns on its own (a clock hand): it gets a matrix of its own.
        virtual bool isHand(const Mesh*) const { return false; }
        // The camera focus's tilt (degrees) and extra distance; false for the other kinds.
        virtual bool getCameraFocus(int32_t& tilt, float& distance) const
        {
            (void)tilt, (void)distance;
            return false;
        }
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
    // clearDefinitions, then tags until 0: a present kind gets its definition with its
    // defaults, which reads its payload. Tags without a meaning carry no value; switches and
    // texts without a tag keep their values. False when the record ends before its tag 0
    // or a payload ends inside a value (what was read stays; a log line names the kind).
    // A package of a system category other than the recycle bin then gets its file-name
    // label.
    bool read(FileInterface& file);
    // The kind's definition, made with its defaults when there is none; null when it cannot
    // be allocated.
    Definition* enable(Kind kind);
    // Deletes the kind's definition.
    void disable(Kind kind);
    // Before a package mesh is deleted: no definition keeps referring to it.
    void onMeshRemoved(Mesh* mesh);
    // The editor's switches of the kinds: on makes a definition with its defaults when there
    // is none; off deletes one and rebuilds the package's placed decorations.
    void set(Kind kind, bool on);
    void setMorris(bool on) { set(Morris, on); }
    void setDazeZoda(bool on) { set(DazeZoda, on); }
    void setBasketball(bool on) { set(Basketball, on); }
    void setTicTacToe(bool on) { set(TicTacToe, on); }
    void setWeather(bool on) { set(Weather, on); }
    void setMailCheck(bool on) { set(MailCheck, on); }
    void setWebRadio(bool on) { set(WebRadio, on); }
    void setPortal(bool on) { set(Portal, on); }
    void setFire(bool on) { set(Fire, on); }
    void setAccumulation(bool on) { set(Accumulation, on); }
    void setTranslateBox(bool on) { set(TranslateBox, on); }
    void setTray(bool on) { set(Tray, on); }
    // The file-name label has no tag, so the package never stores it.
    void setFilenameLabel(bool on) { set(FilenameLabel, on); }
    void setIconProjection(bool on) { set(IconProjection, on); }
    void setTeddyBear(bool on) { set(TeddyBear, on); }
    void setChristmasBalls(bool on) { set(ChristmasBalls, on); }
    void setButterflies(bool on) { set(Butterflies, on); }
    void setRecycleBin(bool on) { set(RecycleBin, on); }
    void setURL(bool on) { set(URL, on); }
    void setZozazodor(bool on) { set(Zozazodor, on); }
    void setWallpaper(bool on) { set(Wallpaper, on); }
    void setStickyNote(bool on) { set(StickyNote, on); }
    void setSnow(bool on) { set(Snow, on); }
    void setClock(bool on) { set(Clock, on); }
    void setCamFocus(bool on) { set(CamFocus, on); }
    void setLabel(bool on) { set(Label, on); }
    // A new definition of the kind with its defaults (functions/Definitions.cpp); null when
    // it cannot be allocated.
    static Definition* createDefinition(Kind kind, Functions* owner);
    // The names of the enabled switches and kinds joined without separators.
    String getEnabledNames() const;
    // The definition of a kind, or null.
    Definition* getDefinition(Kind kind) const { return kind >= 0 && kind < kindCount ? definitions[kind] : nullptr; }
    // The stored name of a kind ("Clock").
    static const wchar_t* getKindName(Kind kind);
    // The package's mesh of that name; null for another name or without a package.
    Mesh* findMesh(const String& meshName) const;
    // Some definition turns the mesh on its own (a clock hand).
    bool isHand(const Mesh* mesh) const;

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

    // The stored forms of a placement: position (tag 1) with a uniform scale (tag 2, one
    // float); position, rotation (tag 2) and a uniform scale (tag 3); position and the three
    // scale values (tag 2).
    enum Placement { positionScale, positionRotationScale, positionSizes };
    // The placement's tags, without the closing 0.
    bool writePlacement(FileInterface& file, Placement form) const;
    // The value of a placement tag: 1 read, 0 not a tag of the form (nothing read), -1 the
    // value ran past the data.
    int readPlacement(FileInterface& file, int32_t tag, Placement form);
    // After a read: a uniform scale goes to all three axes; then updateMatrix.
    void finishPlacement(Placement form);
    // The box of half size 0.3 along each row of the transform (which carry the scale) around
    // its translation; it also becomes the picking box.
    void boxFromTransform(OrientedBox& out);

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
