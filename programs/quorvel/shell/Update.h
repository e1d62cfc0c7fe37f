// The updater's start-up clean-up and the advert check in their least form: nothing to do.
#pragma once

class Update
{
public:
    static void startCleanUp() {}
};

class Advert
{
public:
    static void check() {}
};
