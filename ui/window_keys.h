#pragma once
// The window's keys, wherever the focus is except in a text field: Space start / stop, N or Ctrl+N
// new Setup, + (also with Shift, as most layouts reach it) and - one speed notch, and while stopped
// the right arrow one step. The keypad's keys count as the main keyboard's. Held down, the speed
// keys and the step repeat; start / stop and a setup happen once per press. Other keys, and these
// with other modifiers, belong to the focused control, as does the right arrow while the run goes
// on (it moves the speed slider).

#include <optional>

#include <Qt>

namespace orlimar {

enum class WindowCommand {
    None,  // the window takes the key and does nothing: a held key that acts once per press
    ToggleRun,
    NewSetup,
    Faster,
    Slower,
    StepOnce,
};

// What a key press does in the window, or nullopt when the key is not the window's.
std::optional<WindowCommand> WindowKeyCommand(int key, Qt::KeyboardModifiers modifiers,
                                              bool autoRepeat, bool running);

}  // namespace orlimar
