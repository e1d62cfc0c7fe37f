// The calling thread's message loop for tests that wait on windows.
#pragma once

#include <windows.h>

#include <functional>

// Translates and dispatches the calling thread's pending messages.
void pumpMessages();

// Pumps the messages until the condition holds, looking every 20 ms; false after about
// `milliseconds`.
bool pumpUntil(const std::function<bool()>& condition, DWORD milliseconds = 5000);
