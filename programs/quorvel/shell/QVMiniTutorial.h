// The mini tutorial in its least form: the flag with which a lesson arms the two messages that
// only it may send (adding the wallpaper picture, deleting the object it names).
#pragma once

class QVMiniTutorial
{
public:
    QVMiniTutorial() : armed(0) {}

    // The lesson that sends the messages sets it while it runs.
    void arm(int flag) { armed = flag; }
    bool isArmed() const { return armed != 0; }
    bool isBusy() const { return false; }
    void open(int) {}
    void stop() {}

private:
    int armed;
};
