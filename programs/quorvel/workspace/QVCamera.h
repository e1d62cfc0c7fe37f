// The workspace's camera in its least form: its controls are never shown.
#pragma once

class QVCamera
{
public:
    bool areControlsShown() const { return false; }
};
