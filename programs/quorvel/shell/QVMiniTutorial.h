// The mini tutorial in its least form: the flag with which a lesson arms the two messages that
// only it may send (adding the wallpaper picture, deleting the object it names), and the
// drag-out hooks a lesson waits on.
#pragma once

class QVEntity;

class QVMiniTutorial
{
public:
    QVMiniTutorial() : lessonNumber(0), firstTarget(nullptr), firstDraggedOut(0), armed(0) {}

    // The lesson that sends the messages sets it while it runs.
    void arm(int flag) { armed = flag; }
    bool isArmed() const { return armed != 0; }
    bool isBusy() const { return false; }
    void open(int) {}
    void stop() {}

    // A drag of the selection out of the window started, once per selected icon; it ended
    // cancelled. Nothing while no lesson runs.
    void onDragOutStarted(QVEntity* icon)
    {
        if (lessonNumber)
            firstDraggedOut = icon && icon == firstTarget ? 1 : 0;
    }
    void onDragOutCancelled()
    {
        if (lessonNumber)
            firstDraggedOut = 0;
    }

    // The running lesson's number (0: none), its first target icon, and whether that icon was
    // dragged out.
    int lessonNumber;
    QVEntity* firstTarget;
    int firstDraggedOut;

private:
    int armed;
};
