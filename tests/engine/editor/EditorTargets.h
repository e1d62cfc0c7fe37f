// Test tool: targets of the editor's handles that keep their values as plain members, and a
// client that counts its calls.
#pragma once

#include "scene/Editor.h"

// Implements the editor's interfaces on plain public members, so a test can prepare a state, run a
// handle or the editor on it and read the result. The getters copy a member out and the setters
// store what they get without clamping, so a limit seen in a test comes from the handle.
class MoveTarget : public EditorJustificationInterface
{
public:
    void getPosition(vec3d& out) override { out = position; }
    void setPosition(const vec3d& p) override { position = p; }

    vec3d position;
};

class SizeTarget : public EditorScaleInterface
{
public:
    SizeTarget()
    {
        // The three half sizes differ, so the points of the axes lie at different distances from
        // the centre.
        box.half1 = 1.0f;
        box.half2 = 0.5f;
        box.half3 = 0.25f;
    }
    int getScaleAxes() override { return axes; }
    void getBox(OrientedBox& out) override { out = box; }
    float getSizeX() override { return sizes[0]; }
    float getSizeY() override { return sizes[1]; }
    float getSizeZ() override { return sizes[2]; }
    void setSizeX(float v) override { set(0, v); }
    void setSizeY(float v) override { set(1, v); }
    void setSizeZ(float v) override { set(2, v); }

    void set(int k, float v)
    {
        sizes[k] = v;
        // Counts the write even if the value is unchanged, which tells an untouched axis from one
        // set to its old size.
        ++sets[k];
    }

    int axes = kAxisX | kAxisY | kAxisZ;
    OrientedBox box;
    float sizes[3] = {1.0f, 1.0f, 1.0f};
    int sets[3] = {0, 0, 0};
};

class TurnTarget : public EditorRotationInterface
{
public:
    void getRotation(vec3d& out) override { out = angles; }
    void getCenter(vec3d& out) override { out = center; }
    void setRotation(const vec3d& a) override { angles = a; }

    vec3d angles;
    vec3d center;
};

class CountingClient : public Editor::Interface
{
public:
    void onEditorChanged() override { ++changed; }
    void onEditorDone() override { ++done; }
    void pickObject(const Cursor&) override { ++picks; }
    String getTitle() override { return String(L"Test"); }

    int changed = 0;
    int done = 0;
    int picks = 0;
};
