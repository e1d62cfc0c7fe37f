// Runs this test program again as a child process, limited to one test, and reports the
// child's exit code: the way a test sees what a second process of the program sees.
#pragma once

// The variable that tells a child test which role to play.
extern const wchar_t* const childRoleVariable;

// The role this process was started with, or null in a normal run (child tests skip then).
const wchar_t* childRole();

// Starts this program with --gtest_filter=filter and childRoleVariable=role, waits for it
// (at most a minute) and returns its exit code; -1 when it could not be started or ended.
int runChild(const wchar_t* filter, const wchar_t* role);
