#pragma once

// Shows that the program is busy for as long as a guard lives, so that code without widgets can
// ask for the wait cursor. The windows layer installs how it is shown; until then nothing shows.
// Guards are not counted: when any guard ends, the program no longer shows itself busy.
class cBusyIndicator {
public:
    using ShowBusy = void (*)(bool busy);

    cBusyIndicator();
    ~cBusyIndicator();
    cBusyIndicator(const cBusyIndicator&) = delete;
    cBusyIndicator& operator=(const cBusyIndicator&) = delete;

    // Installs `show` (null: show nothing) and returns the one it replaces.
    static ShowBusy install(ShowBusy show);
};
