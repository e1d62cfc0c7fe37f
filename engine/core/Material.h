// A surface material in Direct3D's layout (D3DMATERIAL9): diffuse, ambient, specular and
// emissive colour, then the specular power.
#pragma once

#include "core/Color.h"

struct Material {
    ColorValue diffuse;
    ColorValue ambient;
    ColorValue specular;
    ColorValue emissive;
    float power;

    // Diffuse (1, 1, 1, 1), ambient (0.6, 0.6, 0.6, 1), specular (1, 1, 1, 1), emissive 0, power 0.
    Material()
        : diffuse(ColorValue::ColorValueARGB(1.0f, 1.0f, 1.0f, 1.0f)),
          ambient(ColorValue::ColorValueARGB(1.0f, 0.6f, 0.6f, 0.6f)),
          specular(ColorValue::ColorValueARGB(1.0f, 1.0f, 1.0f, 1.0f)),
          emissive(),
          power(0.0f)
    {
    }

    static Material MaterialFromColors(const ColorValue& diffuse, const ColorValue& ambient,
                                       const ColorValue& specular, const ColorValue& emissive,
                                       float power)
    {
        Material m;
        m.diffuse = diffuse;
        m.ambient = ambient;
        m.specular = specular;
        m.emissive = emissive;
        m.power = power;
        return m;
    }
};

static_assert(sizeof(Material) == 68, "Material must match D3DMATERIAL9");
