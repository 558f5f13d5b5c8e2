// The stand-in's hold on chosen library calls (qrnlTestHoldCalls): a test holds the
// creates or the adds, so that the plug-in's call stays inside the library, as one
// into a real library that takes seconds to connect or to look a name up, for as long
// as the test needs and without any sleep.
#pragma once

// [any-thread] Waits while calls of `kind` (a QRNL_TEST_HOLD_* switch) are held, at
// most a minute, so that a test that fails never hangs for good.
void WaitWhileHeld(unsigned kind);
// [any-thread] Lets every held call go on and holds none from now on.
void ReleaseHeldCalls();
