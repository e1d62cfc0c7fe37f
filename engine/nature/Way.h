// The roads of the landscape: one process-wide object.
#pragma once

class Way {
public:
    static Way& instance();

    Way() {}
    Way(const Way&) = delete;
    Way& operator=(const Way&) = delete;

    // Once per frame.
    void update();
    // From a view's render; the view passes 1.
    void render(int pass);
};
