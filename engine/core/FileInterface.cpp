// The file base: name records, the default operations, close with self-deletion and the
// byte-order-mark test.
#include "core/FileInterface.h"

#include "core/FileSystem.h"

// Holds the behaviour shared by the file kinds: splitting a path into name parts, defaults for
// kinds that cannot write or expose memory, and a byte-order-mark probe built on read and seek.
// Both flags start at 0, so a derived kind must mark itself open, and close() deletes nothing
// until setSelfDelete(true).
FileInfo::FileInfo() : size(0), hidden(0), system(0)
{
}

namespace
{
    // The text before the last separator followed by '\\'; empty without a separator.
    String folderOf(const String& path)
    {
        const wchar_t* separator = path.findLastSeparator();
        if (!separator)
            return String();
        String head;
        // "C:/a/b.txt" has its separator at index 4, so the head is "C:/a" and the result "C:/a\".
        head.assignCounted(int(separator - path.getText()), path.getText());
        return head.concatChar(L'\\');
    }
}

void FileInfo::setFromPath(const String& path)
{
    name = path.getFileName();
    folder = folderOf(path);
    absoluteFolder = folderOf(FileSystem::getAbsolutePath(path));
}

FolderInfo::FolderInfo() : hidden(0), system(0)
{
}

FileInterface::FileInterface() : opened(0), selfDelete(0)
{
}

FileInterface::~FileInterface()
{
}

int32_t FileInterface::write(const void*, int32_t)
{
    return -1;
}

const uint8_t* FileInterface::data()
{
    return nullptr;
}

int32_t FileInterface::close()
{
    if (selfDelete)
        delete this;
    // The object may be gone here, so no member can be read any more.
    return 0;
}

FileInterface* FileInterface::setSelfDelete(bool flag)
{
    selfDelete = flag ? 1 : 0;
    return this;
}

int32_t detectTextEncoding(FileInterface& file)
{
    uint8_t mark[3] = {0, 0, 0};
    int32_t got = file.read(mark, 3);
    if (got == 3 && mark[0] == 0xFF && mark[1] == 0xFE) {
        file.seek(2, SeekStart);
        return TextEncodingUtf16;
    }
    if (got == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
        file.seek(3, SeekStart);
        return TextEncodingUtf8;
    }
    file.seek(0, SeekStart);
    return TextEncodingBytes;
}
