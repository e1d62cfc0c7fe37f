// The program's singletons: made in one fixed order before the entry function runs, deleted
// in the shut-down's order (the main object last, by the entry function).
#pragma once

namespace Singletons {

// Makes every singleton that does not exist yet, in creation order.
void create();
// Deletes every singleton but the main object, in the shut-down order.
void destroy();

} // namespace Singletons
