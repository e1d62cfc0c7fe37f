// The process-wide trace record and its report texts.
#include "core/CrashTrace.h"

#include "core/String.h"

CrashTrace CrashTrace::record;

void CrashTrace::setLastString(const wchar_t* text)
{
    if (!text)
        return;
    // The last unit stays zero, so a reader always finds the end even while threads race.
    wchar_t* target = record.lastString;
    int i = 0;
    for (; i < lastStringSize - 1 && text[i]; ++i)
        target[i] = text[i];
    target[i] = 0;
}

String formatTraceMethod()
{
    String text;
    const wchar_t* format = CrashTrace::record.methodClosed.load(std::memory_order_relaxed)
                                ? L"%s::%s() {}->?"
                                : L"%s::%s() {->?";
    text.format(format, CrashTrace::record.className, CrashTrace::record.methodName);
    return text;
}

String formatTracePosition()
{
    String text;
    const wchar_t* file = CrashTrace::record.file.load(std::memory_order_relaxed);
    int line = CrashTrace::record.line.load(std::memory_order_relaxed);
    if (!file) {
        text.setText(L"Unknown");
        return text;
    }
    String path(file, -1, true, false);
    text.format(L"%s(%i)", path.getFileName().getText(), line);
    return text;
}
