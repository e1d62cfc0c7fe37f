// Where the icons of a folder find their places again: records keyed by file name through the
// room file's 8-bit texts, records of before by display name, and the records of items that
// are missing at start kept for a while.
#include "DeskFixture.h"

#include "core/FileArray.h"

#include <cmath>
#include <string>

namespace {

// The records through the room file's record format and back, as a restart reads them.
void throughFile(SCList<BaseEntityData>& records)
{
    FileArray file(4096);
    for (SCList<BaseEntityData>::Node* n = records.getHead(); n; n = n->next)
        n->element->write(file);
    const int count = *records.getCountRef();
    records.clear(true);
    file.seek(0, SeekStart);
    for (int i = 0; i < count; ++i)
        records.append(new BaseEntityData)->element->read(file);
}

} // namespace

TEST(StoredName, AnyNameSurvivesAnEightBitTextAndPlainNamesStayAsTheyWere)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* stored;
    } cases[] = {
        {L"Notes.txt", L"Notes.txt"},
        {L"", L""},
        {L"100%.txt", L"|100%25.txt"},
        {L"|odd", L"||odd"},
        {L"\u0416.txt", L"|%D0%96.txt"},
        {L"caf\u00e9", L"|caf%C3%A9"},
        {L"\u65e5\u672c", L"|%E6%97%A5%E6%9C%AC"},
        {L"\U0001F600 smile", L"|%F0%9F%98%80 smile"},
        {L"tab\tname", L"|tab%09name"},
    };
    for (const Case& c : cases) {
        const String stored = BaseEntityData::toStoredName(String(c.name));
        EXPECT_STREQ(c.stored, stored.getText()) << "stored form";
        for (int i = 0; i < stored.getLength(); ++i)
            EXPECT_TRUE(stored.getText()[i] >= 0x20 && stored.getText()[i] < 0x7F) << "printable ASCII only";
        EXPECT_STREQ(c.name, BaseEntityData::fromStoredName(stored).getText()) << "back";
    }
    // Texts of before have no leading '|': taken as they are, a '%' too.
    for (const wchar_t* old : {L"caf\u00e9", L"100%25 done", L"?.txt"})
        EXPECT_STREQ(old, BaseEntityData::fromStoredName(String(old)).getText());
}

class Places : public DeskTest
{
protected:
    // The records of the room's objects, as a save collects them.
    void collect(SCList<BaseEntityData>& records)
    {
        room->getEntityManager()->collectEntityRecords(records);
        icons->appendMissingRecords(records);
    }
    // A restart: the records through the file, every icon built anew from them.
    void restart(SCList<BaseEntityData>& records)
    {
        throughFile(records);
        icons->load(&records);
        run(5);
    }
    void moveTo(Decoration* d, float x, float y)
    {
        matrix3d m;
        d->getBody()->getTransform(m);
        m.m41 = x;
        m.m42 = y;
        d->getBody()->setTransform(m);
        d->getBody()->forceSync = 1;
        d->getBody()->syncFromBody();
        d->getBody()->stop();
    }
    BaseEntityData* recordOf(SCList<BaseEntityData>& records, const wchar_t* name)
    {
        for (SCList<BaseEntityData>::Node* n = records.getHead(); n; n = n->next)
            if (stringsEqual(n->element->itemName, String(name)))
                return n->element;
        return nullptr;
    }
    void makeFile(const std::wstring& name)
    {
        HANDLE file = CreateFileW((desk + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        CloseHandle(file);
    }
};

// A name no 8-bit code page holds, and a plain one: each finds its place after a restart.
TEST_F(Places, AnyFileNameKeepsItsPlaceAcrossARestart)
{
    const std::wstring wide = L"\u65e5\u672c \u0416 \U0001F600.txt";
    makeFile(wide);
    icons->load(nullptr);
    run(10);
    const struct {
        std::wstring name;
        float x, y;
    } places[] = {{wide, -1.2f, 0.7f}, {L"a.txt", 1.1f, -0.6f}};
    for (const auto& p : places) {
        ASSERT_NE(nullptr, body(p.name));
        moveTo(body(p.name), p.x, p.y);
    }
    SCList<BaseEntityData> records;
    collect(records);
    restart(records);
    for (const auto& p : places) {
        Decoration* back = body(p.name);
        ASSERT_NE(nullptr, back);
        const vec3d at = back->worldMatrix.getRow(4);
        EXPECT_NEAR(p.x, at.x, 0.02f);
        EXPECT_NEAR(p.y, at.y, 0.02f);
    }
}

// The display name changes with the extension setting; the file name does not. A record of
// before (no file name) still finds its item by display name.
TEST_F(Places, RecordsFindTheirItemByFileNameOrARecordOfBeforeByDisplayName)
{
    moveTo(body(L"a.txt"), 1.3f, 0.4f);
    moveTo(body(L"b.txt"), -0.9f, -0.5f);
    SCList<BaseEntityData> records;
    collect(records);
    BaseEntityData* a = recordOf(records, L"a.txt");
    BaseEntityData* b = recordOf(records, L"b.txt");
    ASSERT_TRUE(a && b);
    EXPECT_STREQ(L"a.txt", a->itemName2.getText()) << "the file name beside the display name";
    // Written with extensions hidden: another display name, the same file name.
    a->itemName = L"a";
    // A record of before: the display name only.
    b->itemName2 = String();
    restart(records);
    const vec3d atA = body(L"a.txt")->worldMatrix.getRow(4);
    const vec3d atB = body(L"b.txt")->worldMatrix.getRow(4);
    EXPECT_NEAR(1.3f, atA.x, 0.02f);
    EXPECT_NEAR(0.4f, atA.y, 0.02f);
    EXPECT_NEAR(-0.9f, atB.x, 0.02f);
    EXPECT_NEAR(-0.5f, atB.y, 0.02f);
}

// The record of an item missing at start stays with the room (in the records a save writes)
// and gives the item its place when its file comes back; a record missing for 30 days goes.
TEST_F(Places, ARecordOfAMissingItemIsKeptAndUsedWhenTheItemComesBack)
{
    moveTo(body(L"b.txt"), -1.0f, 0.6f);
    SCList<BaseEntityData> records;
    collect(records);
    ASSERT_TRUE(recordOf(records, L"b.txt"));
    // Two more records of items long gone: one missing for 29 days, one for 30.
    for (int age : {29, 30}) {
        BaseEntityData* old = new BaseEntityData(*recordOf(records, L"b.txt"));
        old->itemName = age == 29 ? L"recent.txt" : L"old.txt";
        old->itemName2 = old->itemName;
        old->value2 = IconManager::today() - age;
        records.append(old);
    }
    ASSERT_TRUE(DeleteFileW((desk + L"\\b.txt").c_str()));
    restart(records);
    EXPECT_EQ(nullptr, icon(L"b.txt"));

    SCList<BaseEntityData> saved;
    collect(saved);
    EXPECT_TRUE(recordOf(saved, L"b.txt")) << "the missing item's record is saved again";
    EXPECT_TRUE(recordOf(saved, L"recent.txt")) << "29 days";
    EXPECT_FALSE(recordOf(saved, L"old.txt")) << "30 days";
    EXPECT_EQ(IconManager::today(), recordOf(saved, L"b.txt")->value2) << "missing since today";

    // Back while the room is shown (the folder watch), then a restart: the place of before,
    // and the record is no longer among the missing.
    makeFile(L"b.txt");
    for (int i = 0; i < 100 && !body(L"b.txt"); ++i) {
        Sleep(20);
        icons->updateIfChanged();
    }
    ASSERT_NE(nullptr, body(L"b.txt"));
    const vec3d at = body(L"b.txt")->worldMatrix.getRow(4);
    EXPECT_NEAR(-1.0f, at.x, 0.02f);
    EXPECT_NEAR(0.6f, at.y, 0.02f);
    SCList<BaseEntityData> after;
    collect(after);
    int count = 0;
    for (SCList<BaseEntityData>::Node* n = after.getHead(); n; n = n->next)
        count += stringsEqual(n->element->itemName, String(L"b.txt")) ? 1 : 0;
    EXPECT_EQ(1, count) << "one record for the file";
}
