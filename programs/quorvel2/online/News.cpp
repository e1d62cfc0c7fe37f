// The online clients' program-wide pointers.
#include "online/News.h"
#include "online/StationsManager.h"

News* news = nullptr;
StationsManager* stationsManager = nullptr;
