// The bug-report and suggestion pages: their signed addresses are made on a worker (they
// fetch "/ip.php"), which then opens the page, so the frame never waits for the server.
#pragma once

namespace SignedPages {

enum Page { suggestion, errorReport };

// Starts making the page's address and opening it; nothing while the previous one is
// still being made.
void open(Page page);
// Stops a worker that still waits and frees it (shut-down).
void release();
// True while a worker makes an address (tests).
bool isBusy();

} // namespace SignedPages
