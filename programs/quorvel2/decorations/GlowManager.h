// The glow highlights of a window: the silhouettes of the glowing objects drawn flat into a
// 256 x 256 texture, smoothed and added over the scene inside their screen rectangles.
#pragma once

#include "core/BoundingBox2d.h"
#include "core/SCList.h"
#include "scene/EntityManager.h"

#include <stdint.h>

class GpuSmooth;
class RenderTexture;
class DecorationWindow;

class GlowManager
{
public:
    // One glowing object: its screen rectangle of the frame, flags (1 pulse, 4 not drawn again
    // over the glow), the entity and the one part that glows (null: all of it).
    struct Entry
    {
        bbox2d screenBox;
        int32_t flags;
        GlowManager* manager;
        EntityManager::Entity* object;
        EntityManager::SubEntity* part;
    };

    // An object's way to its window's glow.
    class Handle
    {
    public:
        explicit Handle(GlowManager* manager) : manager(manager), node(nullptr) {}
        ~Handle() { stop(); }
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;

        // 1 when a glow started; 0 when the handle has one already or has no manager.
        int start(EntityManager::Entity* object, EntityManager::SubEntity* part, int32_t flags);
        // Removes the handle's glow; the last glow frees the texture and the filter.
        void stop();
        void setPart(EntityManager::SubEntity* part);
        bool isActive() const { return node != nullptr; }
        int32_t getFlags() const;

    private:
        GlowManager* manager;
        SCList<Entry>::Node* node;
    };

    static const int textureSize = 256;
    // The overlay rectangle grows by this fraction of the view on every side.
    static constexpr float margin = 0.027f;

    explicit GlowManager(DecorationWindow* window);
    ~GlowManager();
    GlowManager(const GlowManager&) = delete;
    GlowManager& operator=(const GlowManager&) = delete;

    // The glow texture of this frame. Nothing without texture, filter or entries.
    void update();
    // The glow over the scene, then the objects that are drawn over their halo.
    void draw();
    // Frees texture and filter and forgets the entries (the handles keep theirs).
    void releaseAll();
    // The shell's name of releaseAll.
    void release() { releaseAll(); }

    bool hasTexture() const { return target != nullptr; }
    int entryCount() const { return *entries.getCountRef(); }
    const bbox2d& getBounds() const { return bounds; }
    float getPhase() const { return phase; }
    // The pulse factor (sin phase + 1) / 2 of a pulsing entry, 1 otherwise.
    float pulseFactor(int32_t flags) const;
    // The overlay's screen fractions: bounds grown by the margin.
    void overlayRect(float& left, float& top, float& right, float& bottom) const;

private:
    friend class Handle;
    void createTargets();

    DecorationWindow* window;
    RenderTexture* target;
    GpuSmooth* smoother;
    SCList<Entry> entries;
    float halfTexel;
    float phase;
    bbox2d bounds;
};
