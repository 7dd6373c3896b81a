/*
 * Maps a key press to a command by walking one table, with no state of its own. The first row with
 * the key decides, so a second row for the same key would not be reached.
 */
#include "ui/window_keys.h"

namespace orlimar {
namespace {

struct KeyBinding {
    int key;
    Qt::KeyboardModifier alsoWith;  // a modifier the key may come with, or none
    WindowCommand command;
    bool repeats;
    bool onlyStopped;
};

constexpr KeyBinding kBindings[] = {
    {Qt::Key_Space, Qt::NoModifier, WindowCommand::ToggleRun, false, false},
    {Qt::Key_N, Qt::ControlModifier, WindowCommand::NewSetup, false, false},
    {Qt::Key_Plus, Qt::ShiftModifier, WindowCommand::Faster, true, false},
    {Qt::Key_Minus, Qt::NoModifier, WindowCommand::Slower, true, false},
    {Qt::Key_Right, Qt::NoModifier, WindowCommand::StepOnce, true, true},
};

}  // namespace

std::optional<WindowCommand> WindowKeyCommand(int key, Qt::KeyboardModifiers modifiers,
                                              bool autoRepeat, bool running) {
    // The keypad flag would make the exact comparison below fail.
    modifiers &= ~Qt::KeypadModifier;
    for (const KeyBinding& binding : kBindings) {
        if (binding.key != key) {
            continue;
        }
        const bool plain = modifiers == Qt::NoModifier;
        // The modifiers must equal alsoWith exactly: Ctrl+N passes, Ctrl+Shift+N does not.
        if (!plain && (binding.alsoWith == Qt::NoModifier || modifiers != binding.alsoWith)) {
            return std::nullopt;
        }
        if (binding.onlyStopped && running) {
            return std::nullopt;
        }
        return autoRepeat && !binding.repeats ? WindowCommand::None : binding.command;
    }
    return std::nullopt;
}

}  // namespace orlimar
