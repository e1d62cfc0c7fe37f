// Process-wide record of where the program was last seen: source file and line, four
// numbers, the last named operation. Written by every thread without a lock; each field
// shows whichever thread wrote it last.
#pragma once

#include <atomic>

class String;

struct CrashTrace
{
    static const int classNameSize = 64;
    static const int methodNameSize = 128;
    static const int lastStringSize = 512;

    // Relaxed atomics: plain stores on x86, yet well-defined when threads race.
    std::atomic<const wchar_t*> file;
    std::atomic<int> line;
    std::atomic<int> valueA, valueB;
    std::atomic<int> valueC, valueD;
    // Chooses the closed method format; the debug log's block end sets it.
    std::atomic<int> methodClosed;
    // Read by the crash report; nothing writes the two method names.
    wchar_t className[classNameSize];
    wchar_t methodName[methodNameSize];
    // Always zero-terminated: the last unit is never written.
    wchar_t lastString[lastStringSize];

    // Copies at most 511 characters of text into lastString; null is ignored.
    static void setLastString(const wchar_t* text);

    // The one record (zero at start, usable from static initialisers).
    static CrashTrace record;
};

// Stores the source file (a static text, never copied) and the line.
inline void setTracePosition(const wchar_t* file, int line)
{
    CrashTrace::record.file.store(file, std::memory_order_relaxed);
    CrashTrace::record.line.store(line, std::memory_order_relaxed);
}

inline void setLastValuesAB(int a, int b)
{
    CrashTrace::record.valueA.store(a, std::memory_order_relaxed);
    CrashTrace::record.valueB.store(b, std::memory_order_relaxed);
}

inline void setLastValuesCD(int c, int d)
{
    CrashTrace::record.valueC.store(c, std::memory_order_relaxed);
    CrashTrace::record.valueD.store(d, std::memory_order_relaxed);
}

// "class::method() {}->?" once a log block has closed, else "class::method() {->?".
String formatTraceMethod();
// "name.ext(line)" from the last position (file name part only); "Unknown" before any.
String formatTracePosition();

// Calling convention, once per source file at file scope:
//     TRACE_FILE(L"core/Thread.cpp");
// then at the entry of a function and before each notable step:
//     TRACE_HERE();
#define TRACE_FILE(name) static const wchar_t traceSourceFile[] = name
#define TRACE_HERE() setTracePosition(traceSourceFile, __LINE__)
