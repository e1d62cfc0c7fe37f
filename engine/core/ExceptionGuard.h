// Structured exception guard: runs a call so that a Windows exception (access violation,
// division by zero, RaiseException ...) that its own code does not handle ends the call
// instead of the process. Works like __try / __except(filter): the filter sees the
// exception while it is dispatched and decides; a handled exception resumes after the call.
#pragma once

#include <windows.h>

class ExceptionGuard
{
public:
    typedef void (*Function)(void* argument);
    // Called on the faulting thread while the exception is dispatched, before any frame is
    // left. Non-zero: the guarded call ends and call() returns false. Zero: the exception
    // goes on to the handlers outside the guard.
    typedef int (*Filter)(EXCEPTION_POINTERS* pointers, void* context);

    // Runs function(argument). True when it returned normally; false when an exception
    // that no handler inside the call took reached the guard and the filter accepted it
    // (a null filter accepts every exception). Frames left that way run no clean-up.
    // Guards nest; an exception inside the filter is not guarded by this guard again.
    static bool call(Function function, void* argument, Filter filter, void* context);

    ExceptionGuard() = delete;
};
