// The device states a decoration shader record sets and undoes, read back from the device.
#include "DeviceFixture.h"

#include "decorations/DecoShader.h"
#include "render/ShaderMethod.h"

namespace
{
    // The readers are static and take no record: they ask the fixture's device, so an expectation
    // sees what reached Direct3D, not what the record holds. Reading back needs a device created
    // without D3DCREATE_PUREDEVICE.
    struct DecoShaderStates : DeviceFixture {
        static DWORD state(D3DRENDERSTATETYPE which)
        {
            DWORD value = 0;
            device->GetRenderState(which, &value);
            return value;
        }
        // Looks at sampler 0 only.
        static DWORD sampler(D3DSAMPLERSTATETYPE which)
        {
            DWORD value = 0;
            device->GetSamplerState(0, which, &value);
            return value;
        }
    };
}

TEST_F(DecoShaderStates, AlphaReferenceSwitchesTheAlphaTest)
{
    DecoManager::Shader shader;
    shader.alphaReference = 128;
    shader.apply(nullptr, nullptr);
    EXPECT_EQ(DWORD(TRUE), state(D3DRS_ALPHATESTENABLE));
    EXPECT_EQ(128u, state(D3DRS_ALPHAREF));
    // Some drivers read this FourCC from the otherwise unrelated tessellation state as a request
    // to supersample alpha-tested edges; 0 switches it off.
    EXPECT_EQ(DWORD(MAKEFOURCC('S', 'S', 'A', 'A')), state(D3DRS_ADAPTIVETESS_Y));
    // end() is static and gets no record, so it puts back fixed defaults whatever was applied
    // before.
    DecoManager::Shader::end();
    EXPECT_EQ(DWORD(FALSE), state(D3DRS_ALPHATESTENABLE));
    EXPECT_EQ(0u, state(D3DRS_ADAPTIVETESS_Y));

    // Reference 0 means no alpha test: apply() must leave both states off.
    shader.alphaReference = 0;
    shader.apply(nullptr, nullptr);
    EXPECT_EQ(DWORD(FALSE), state(D3DRS_ALPHATESTENABLE));
    EXPECT_EQ(0u, state(D3DRS_ADAPTIVETESS_Y));
    DecoManager::Shader::end();
}

TEST_F(DecoShaderStates, TranslucentAmbientBlendsAndKeepsAlphaUnwritten)
{
    DecoManager::Shader shader;
    shader.material.ambient.a = 0.5f;
    shader.apply(nullptr, nullptr);
    EXPECT_EQ(DWORD(TRUE), state(D3DRS_ALPHABLENDENABLE));
    // The mask is 7, red, green and blue; 0xF after end() adds alpha again.
    EXPECT_EQ(DWORD(D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE),
              state(D3DRS_COLORWRITEENABLE));
    DecoManager::Shader::end();
    EXPECT_EQ(DWORD(FALSE), state(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(0xFu, state(D3DRS_COLORWRITEENABLE));

    // Ambient alpha 1 counts as opaque, so neither blending nor the narrower mask is set.
    shader.material.ambient.a = 1.0f;
    shader.apply(nullptr, nullptr);
    EXPECT_EQ(DWORD(FALSE), state(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(0xFu, state(D3DRS_COLORWRITEENABLE));
    DecoManager::Shader::end();
}

TEST_F(DecoShaderStates, AddressingAndCulling)
{
    // Address modes are Direct3D's own numbers, 1 for wrap and 3 for clamp, and reach the sampler
    // unchanged.
    struct Case {
        int address;
        int culling;
        DWORD cull;
    } cases[] = {{1, 1, D3DCULL_CCW}, {3, 0, D3DCULL_NONE}};
    for (const Case& c : cases) {
        DecoManager::Shader shader;
        shader.addressMode = c.address;
        shader.backfaceCulling = c.culling;
        shader.apply(nullptr, nullptr);
        EXPECT_EQ(DWORD(c.address), sampler(D3DSAMP_ADDRESSU));
        EXPECT_EQ(DWORD(c.address), sampler(D3DSAMP_ADDRESSV));
        EXPECT_EQ(c.cull, state(D3DRS_CULLMODE));
        // Only the second case proves the reset: the first already uses wrap and D3DCULL_CCW.
        DecoManager::Shader::end();
        EXPECT_EQ(DWORD(D3DTADDRESS_WRAP), sampler(D3DSAMP_ADDRESSU));
        EXPECT_EQ(DWORD(D3DCULL_CCW), state(D3DRS_CULLMODE));
    }
}

TEST_F(DecoShaderStates, TargetTakesCullingAndTextureScale)
{
    DecoManager::Shader shader;
    shader.backfaceCulling = 0;
    shader.textureScale = 2.0f;
    ShaderMethod target;
    shader.apply(nullptr, &target);
    // With a target given, culling is checked in its fields instead of the device.
    EXPECT_EQ(int(ShaderMethod::cullNone), target.cullSetting);
    // The scale lies on the diagonal, so 2 doubles both u and v.
    EXPECT_FLOAT_EQ(2.0f, target.textureMatrices[0].m11);
    EXPECT_FLOAT_EQ(2.0f, target.textureMatrices[0].m22);
    EXPECT_EQ(int(D3DTTFF_COUNT2), target.textureTransformFlags[0]);
    DecoManager::Shader::end();
}
