// One locked level of a 2D texture or of a cube face, unlocked when the lock goes out of scope.
#pragma once

#include "render/StructTexture.h"

#include <d3d9.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

class TextureLevelLock
{
public:
    // The level's description; bytes per texel of its format (0 when not known).
    D3DSURFACE_DESC desc;
    int bytes;
    int width, height;

    // Locks the level of texture (nothing for null); test isLocked.
    TextureLevelLock(IDirect3DTexture9* texture, UINT level, DWORD flags) : TextureLevelLock(level)
    {
        D3DLOCKED_RECT locked;
        if (!texture || FAILED(texture->GetLevelDesc(level, &desc)) ||
            FAILED(texture->LockRect(level, &locked, nullptr, flags)))
            return;
        this->texture = texture;
        take(locked);
    }
    // Locks the level of one face of cube (nothing for null).
    TextureLevelLock(IDirect3DCubeTexture9* cube, D3DCUBEMAP_FACES face, UINT level, DWORD flags)
        : TextureLevelLock(level)
    {
        D3DLOCKED_RECT locked;
        if (!cube || FAILED(cube->GetLevelDesc(level, &desc)) || FAILED(cube->LockRect(face, level, &locked, nullptr, flags)))
            return;
        this->cube = cube;
        this->face = face;
        take(locked);
    }
    ~TextureLevelLock()
    {
        if (texture)
            texture->UnlockRect(level);
        else if (cube)
            cube->UnlockRect(face, level);
    }
    TextureLevelLock(const TextureLevelLock&) = delete;
    TextureLevelLock& operator=(const TextureLevelLock&) = delete;

    bool isLocked() const { return bits != nullptr; }
    uint8_t* row(int y) const { return bits + ptrdiff_t(y) * pitch; }
    uint8_t* texel(int x, int y) const { return row(y) + ptrdiff_t(x) * bytes; }
    // Bytes of one row without padding.
    size_t rowBytes() const { return size_t(width) * size_t(bytes); }

private:
    explicit TextureLevelLock(UINT level)
        : bytes(0), width(0), height(0), texture(nullptr), cube(nullptr), face(D3DCUBEMAP_FACE_POSITIVE_X),
          level(level), bits(nullptr), pitch(0)
    {
        memset(&desc, 0, sizeof desc);
    }
    void take(const D3DLOCKED_RECT& locked)
    {
        bits = static_cast<uint8_t*>(locked.pBits);
        pitch = locked.Pitch;
        bytes = StructTexture::bytesPerTexel(desc.Format);
        width = int(desc.Width);
        height = int(desc.Height);
        if (!bits) {
            // Nothing to write through; the destructor still unlocks.
            bytes = 0;
            width = height = 0;
        }
    }

    IDirect3DTexture9* texture;
    IDirect3DCubeTexture9* cube;
    D3DCUBEMAP_FACES face;
    UINT level;
    uint8_t* bits;
    int pitch;
};
