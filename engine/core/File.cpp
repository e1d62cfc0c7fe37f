// Disk file on the runtime's low-level I/O (_wsopen, _read, _write, _lseek).
#include "core/File.h"

#include "core/CrashTrace.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

// Wraps one runtime file descriptor and keeps two marks of its state, the handle and the open
// flag. The constructor sets both on success, the operations test the flag before they touch the
// descriptor, and closing resets both.
TRACE_FILE(L"core/File.cpp");

File::File(const String& path, bool create, bool binary, bool readOnly) : handle(-1)
{
    TRACE_HERE();
    int flags = binary ? _O_BINARY : _O_U16TEXT;
    int permission = _S_IREAD | _S_IWRITE;
    if (create)
        flags |= _O_RDWR | _O_CREAT | _O_TRUNC;
    else if (readOnly) {
        flags |= _O_RDONLY;
        permission = _S_IREAD;
    } else
        flags |= _O_RDWR;

    // An empty path is not handed to the runtime, so errno would be stale; ENOENT is reported in
    // its place.
    if (!path.isEmpty())
        handle = _wsopen(path.getText(), flags, _SH_DENYNO, permission);
    if (handle == -1) {
        setLastValuesAB(path.isEmpty() ? ENOENT : errno, 0);
        return;
    }
    opened = 1;
    // A file just truncated has length 0 without asking. A failed length query answers -1, which
    // is stored as 0.
    long length = create ? 0 : _filelength(handle);
    FileInfo::size = length > 0 ? int32_t(length) : 0;
    setFromPath(path);
}

File::~File()
{
    if (handle != -1)
        _close(handle);
}

int32_t File::read(void* buffer, int32_t count)
{
    if (!opened || !buffer || count <= 0)
        return 0;
    return _read(handle, buffer, unsigned(count));
}

int32_t File::write(const void* buffer, int32_t count)
{
    if (!opened || !buffer || count <= 0)
        return 0;
    return _write(handle, buffer, unsigned(count));
}

int32_t File::seek(int32_t offset, int32_t origin)
{
    if (!opened)
        return 0;
    return int32_t(_lseek(handle, offset, origin));
}

int32_t File::tell()
{
    if (!opened)
        return 0;
    return int32_t(_tell(handle));
}

int32_t File::size()
{
    if (!opened)
        return 0;
    // A file opened with 100 bytes and now at position 150 answers 150, and keeps that answer
    // after a seek back.
    int32_t position = int32_t(_tell(handle));
    if (position > FileInfo::size)
        FileInfo::size = position;
    return FileInfo::size;
}

int32_t File::close()
{
    if (handle != -1)
        _close(handle);
    // With the handle at -1, a second close or the destructor does not close the descriptor again.
    handle = -1;
    opened = 0;
    return FileInterface::close();
}

bool File::commit()
{
    return opened && _commit(handle) == 0;
}
