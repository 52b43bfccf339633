#pragma once

// Shows the wait cursor for as long as the guard lives. Guards are not counted: when any guard
// ends, the normal cursor returns, even if an outer operation still holds one.
class cHourGlass {
public:
    cHourGlass();
    ~cHourGlass();
    cHourGlass(const cHourGlass &) = delete;
    cHourGlass &operator=(const cHourGlass &) = delete;

    // The wait cursor on (true) or back to normal (false); how the windows show cBusyIndicator.
    static void showWaitCursor(bool busy);
};
