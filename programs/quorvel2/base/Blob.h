// Blocks embedded in the program's tagged-record files (settings, rooms, packages): an int32
// byte length, then the bytes.
#pragma once

class FileArray;
class FileInterface;

// Writes block's size and bytes; a null or empty block writes the int32 0 only.
void writeBlob(FileArray* block, FileInterface& out);
// Reads one block record into target (positioned at its start), or moves past it with skip.
// named: a text record of nameEncoding before it is read and dropped. A failed length read
// counts as 0. False when the record is damaged (a negative length, or one longer than the
// rest of the input): in is then left at its end, so the caller's next tag read fails and
// its record loop ends; target is untouched.
bool readBlob(FileArray& target, FileInterface& in, bool skip, bool named, int nameEncoding);
