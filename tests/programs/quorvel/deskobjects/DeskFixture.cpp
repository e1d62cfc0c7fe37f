/*
 * Builds and dismantles the room that the desk object tests run in, and gives them ways to drive
 * and inspect it. Setup points the static members of the desk classes at this fixture's own
 * registry key, scene and host, so objects must be created after it; teardown deletes the
 * remaining objects before it clears those pointers. In between, a test advances physics and
 * objects in step, sends pick events and compares stored records with what a Python script reads
 * from them. As this state is global, a derived fixture sets up after the base and cleans up
 * before it.
 */
#include "DeskFixture.h"

#include "workspace/TakenInPoint.h"

#include "ScenarioSession.h"
#include "ShellTestSupport.h"

#include "core/Timer.h"
#include "scene/PhysicsKit.h"

#include <math.h>

const float DeskFixture::floorZ = 5.0f;
const float DeskFixture::wallX = 4.0f;

namespace {

const wchar_t* const testKeyPath = L"Software\\QuorvelDeskObjectTest";

} // namespace

void RecordingDeskHost::showMenu(DialogMenu& menu)
{
    std::vector<std::wstring> entries;
    HMENU handle = menu.getMenu();
    for (int i = 0; i < GetMenuItemCount(handle); ++i) {
        // Both start fresh for each entry, because the query overwrites cch with the length it
        // found, and text from the entry before must not linger.
        wchar_t text[128] = {};
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_STRING | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STATE;
        info.dwTypeData = text;
        // One less than the zeroed buffer, so even a text that gets cut stays terminated.
        info.cch = 127;
        GetMenuItemInfoW(handle, UINT(i), TRUE, &info);
        if (info.fType & MFT_SEPARATOR)
            entries.push_back(L"-");
        else if (info.hSubMenu)
            entries.push_back(std::wstring(text) + L">");
        else
            entries.push_back(std::wstring(text) + L":" + std::to_wstring(info.wID));
    }
    menus.push_back(entries);
}

void DeskFixture::SetUp()
{
    // Values left by an aborted run would otherwise be read as records of this one.
    RegDeleteTreeW(HKEY_CURRENT_USER, testKeyPath);
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, testKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    Decoration::key = key;
    DeskHost::instance = &host;
    DeskHost::scene = &physics.scene;
    physics.scene.physics = &physics.manager;
    physics.manager.setGravity(vec3d(0.0f, 0.0f, 9.8f));
    const float e = 40.0f;
    PhysicsScene::addQuad(vec3d(-e, -e, floorZ), vec3d(-e, e, floorZ), vec3d(e, e, floorZ), vec3d(e, -e, floorZ));
    // The wall faces -x.
    PhysicsScene::addQuad(vec3d(wallX, -e, -e), vec3d(wallX, e, -e), vec3d(wallX, e, e), vec3d(wallX, -e, e));
    // The box ends at wallX and floorZ, so the room's bounds agree with the two quads on those
    // sides.
    QVEntity::roomBox.min = vec3d(-10.0f, -10.0f, -5.0f);
    QVEntity::roomBox.max = vec3d(wallX, 10.0f, floorZ);
    QVEntity::placement = nullptr;
    GrabEntity::state = GrabEntity::State();
    Timer::frameFactor.store(1.0f);
}

void DeskFixture::TearDown()
{
    // The loop ends only because deleting an object takes it off the list.
    while (!Decoration::list.empty())
        delete Decoration::list.back();
    for (Decoration::Maker& maker : Decoration::makers)
        maker = nullptr;
    GrabEntity::state = GrabEntity::State();
    DeskHost::instance = nullptr;
    DeskHost::scene = nullptr;
    Decoration::key = nullptr;
    physics.scene.physics = nullptr;
    RegCloseKey(key);
    RegDeleteTreeW(HKEY_CURRENT_USER, testKeyPath);
}

vec3d DeskFixture::position(const QVEntity& object)
{
    return vec3d(object.worldMatrix.m41, object.worldMatrix.m42, object.worldMatrix.m43);
}

vec3d DeskFixture::velocity(const QVEntity& object)
{
    return object.physics && object.physics->getKitBody() ? object.physics->getKitBody()->getVelocity() : vec3d();
}

void DeskFixture::run(int frames)
{
    for (int i = 0; i < frames; ++i) {
        physics.run(1);
        // Iterates over a copy, since an object's frame may change the list and so invalidate
        // iterators into it.
        std::vector<Decoration*> objects = Decoration::list;
        for (Decoration* object : objects)
            object->frame();
    }
}

void DeskFixture::pick(QVEntity& object, int code, const vec3d& origin, const vec3d& target)
{
    // The event carries pointers to these, so they are static and stay valid after the call; the
    // next pick overwrites them.
    static vec3d start, end;
    static int32_t extra;
    start = origin;
    vec3d d(target.x - origin.x, target.y - origin.y, target.z - origin.z);
    const float distance = d.length();
    d.normalize();
    // The ray runs 100 units from the origin, well past the target, while distance marks the hit:
    // from y = -3 to a target at y = 0 it ends at y = 97 with distance 3.
    end = vec3d(origin.x + d.x * 100.0f, origin.y + d.y * 100.0f, origin.z + d.z * 100.0f);
    EntityManager::PickEvent event = {&start, &end, distance, &extra, code};
    object.onPick(nullptr, event);
}

bool DeskFixture::storedRecordMatches(int index, const std::string& label, const std::string& json)
{
    DWORD size = 0;
    const String value = DecorationRecord::valueName(index);
    // The first query passes no buffer and only learns the size; the second fetches the bytes.
    if (RegQueryValueExW(key, value.getText(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return false;
    std::vector<uint8_t> bytes(size);
    if (RegQueryValueExW(key, value.getText(), nullptr, nullptr, bytes.data(), &size) != ERROR_SUCCESS)
        return false;
    // Windows paths "Z:/..." as the native side sees them.
    const std::string base = std::string(QUORVEL_BUILD_DIR).substr(2) + "/tests/q17-" + label;
    if (!writeBytes(std::string(QUORVEL_BUILD_DIR) + "/tests/q17-" + label + ".bin", bytes) ||
        !writeBytes(std::string(QUORVEL_BUILD_DIR) + "/tests/q17-" + label + ".json",
                    std::vector<uint8_t>(json.begin(), json.end())))
        return false;
    const std::string script = std::string(QUORVEL_TEST_SOURCE_DIR).substr(2) + "/decoration_record.py";
    return runNative("python3 '" + script + "' check '" + base + ".bin' '" + base + ".json'", 30000);
}

void DeskFixture::storeRecord(int index, const wchar_t* name, int kind, int variant, const vec3d& at)
{
    DecorationRecord r;
    r.name = String(name);
    r.kind = kind;
    r.variant = variant;
    r.scale = 1.0f;
    r.matrix.m41 = at.x;
    r.matrix.m42 = at.y;
    r.matrix.m43 = at.z;
    ASSERT_TRUE(DecorationRecord::write(key, index, r.encode()));
    // Indexes count from 1 and the count only grows: storing 3 raises it to 3, and storing 1
    // afterwards leaves it there.
    if (DecorationRecord::readCount(key) < index)
        DecorationRecord::writeCount(key, index);
}
