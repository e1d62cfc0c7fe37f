// The size of a render view in pixels.
#pragma once

struct HWND__;

struct Resolution {
    int width;
    int height;
    // width / height; 0 while the height is 0.
    float aspect;

    Resolution() : width(0), height(0), aspect(0.0f) {}
    Resolution(int w, int h) : width(w), height(h) { updateAspect(); }
    Resolution(const Resolution& other) : width(other.width), height(other.height) { updateAspect(); }
    Resolution& operator=(const Resolution& other)
    {
        width = other.width;
        height = other.height;
        updateAspect();
        return *this;
    }

    // Size of the window's client rectangle; false (record unchanged) when it cannot be read.
    bool fromWindow(HWND__* window);

private:
    void updateAspect() { aspect = height != 0 ? static_cast<float>(width) / static_cast<float>(height) : 0.0f; }
};
