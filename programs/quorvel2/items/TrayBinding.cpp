// The tray bindings' block of the room file: a count under tag 1, the records under tag 2.
#include "items/IconManager.h"

#include "base/TaggedRecord.h"

namespace {

const int32_t tagEnd = 0;
const int32_t tagCount = 1;
const int32_t tagRecords = 2;
const int32_t fieldName = 1;
const int32_t fieldTray = 2;
const int32_t fieldSlot = 3;

// One record's fields up to its tag 0; false when the file ends first or a text is damaged.
bool readRecord(FileInterface& file, IconManager::TrayBinding& binding)
{
    return TaggedRecord::readTags(file, [&](int32_t field) {
        switch (field) {
        case fieldName:
            if (!binding.name.readFrom(file, 0))
                return false;
            binding.name = BaseEntityData::fromStoredName(binding.name);
            return true;
        case fieldTray: return binding.trayId.readFrom(file, 0);
        case fieldSlot: return binding.slotName.readFrom(file, 0);
        default: return true;
        }
    });
}

} // namespace

IconManager::TrayBinding::TrayBinding() : index(-1) {}

bool IconManager::TrayBinding::write(FileInterface& file) const
{
    using namespace TaggedRecord;
    return writeInt(file, fieldName) && BaseEntityData::toStoredName(name).writeTo(file, 0) && writeInt(file, fieldTray) &&
           trayId.writeTo(file, 0) && writeInt(file, fieldSlot) && slotName.writeTo(file, 0) &&
           writeInt(file, tagEnd);
}

bool IconManager::writeBindingBlock(FileInterface& file, SCList<TrayBinding>& list)
{
    using namespace TaggedRecord;
    bool ok = writeInt(file, tagCount) && writeInt(file, *list.getCountRef()) && writeInt(file, tagRecords);
    for (SCList<TrayBinding>::Node* n = list.getHead(); n && ok; n = n->next)
        ok = n->element->write(file);
    return ok && writeInt(file, tagEnd);
}

bool IconManager::readBindingBlock(FileInterface& file, SCList<TrayBinding>& list)
{
    list.clear(true);
    // No count before tag 2: it reads no records.
    int32_t count = 0;
    return TaggedRecord::readTags(file, [&](int32_t tag) {
        if (tag == tagCount) {
            // A record is at least its tag 0.
            return TaggedRecord::readCount(file, count, 4);
        }
        if (tag != tagRecords)
            return true;
        for (int32_t i = 0; i < count; ++i) {
            TrayBinding* binding = new (std::nothrow) TrayBinding();
            if (!binding)
                return false;
            if (!readRecord(file, *binding)) {
                delete binding;
                return false;
            }
            if (!list.append(binding)) {
                delete binding;
                return false;
            }
        }
        return true;
    });
}
