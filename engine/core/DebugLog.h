// Optional text log with an output callback. It writes only while a log file descriptor is
// set; with the log off every call returns after one comparison.
#pragma once

struct DebugLog
{
    typedef void (*Callback)(const wchar_t* text);

    // Runtime file descriptor of the log; -1 while the log is off.
    static int handle;
    // Receives each written text; may be null.
    static Callback callback;
    // Number of open log blocks.
    static int depth;
    // Two spaces per open block, at most 32.
    static wchar_t indent[33];

    static bool isOpen() { return handle != -1; }

    // Formats into a buffer of 2048 units (longer output is cut at 2047) and writes the
    // text to the descriptor (2 bytes a unit, no terminator), OutputDebugStringW and the
    // callback. Nothing while the log is off.
    static void write(const wchar_t* format, ...);
    // Closes the descriptor; the log is off afterwards.
    static void close();
    // Opens the log into a new file (UTF-16 little-endian with a byte-order mark, an old
    // file replaced) unless a log is open; false when the file cannot be made.
    static bool openFile(const wchar_t* path);
    // openFile on the path that the environment variable names; false when it is unset.
    static bool openFromEnvironment(const wchar_t* variable);

    // Opens a timed section: the local time line "Time: dd.mm at hh:mm:ss" while the log is
    // open, then one level deeper.
    static void beginBlock();
    // "indent|Elapsed time: seconds seconds (section)" while the log is open.
    static void writeElapsed(double seconds, const wchar_t* section);
    // Closes a section: marks the trace's method record closed, writes "indent|done." and
    // the "------" rule (followed by a blank line after the outermost block) while the log is
    // open, then one level up.
    static void endBlock();

private:
    static void output(const wchar_t* text, int length);
    static void setDepth(int newDepth);
};
