// The window's designed layout table and its keys, without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "ui/window_keys.h"
#include "ui/window_layout.h"

namespace orlimar {
namespace {

// Tests and screen readers find controls by their names, so no two share one; every control lies
// in the client area and none covers another.
TEST(WindowLayout, EveryControlHasItsOwnNameAndPlaceInTheClientArea) {
    // Both containment and overlap are judged in whole pixels: a control may touch the client
    // area's edge, and two controls may sit side by side, as long as they share no pixel.
    const QRect client(QPoint(0, 0), ClientSize);
    std::set<std::string> names;
    for (const ControlDesign& a : WindowControls) {
        EXPECT_TRUE(names.insert(a.name).second) << a.name;
        EXPECT_TRUE(client.contains(a.place)) << a.name;
        for (const ControlDesign& b : WindowControls) {
            // Compared by address, which is why both loops take references: a copy would never be
            // the same object as its twin, and each control would be reported as covering itself.
            if (&a != &b) {
                EXPECT_FALSE(a.place.intersects(b.place)) << a.name << " and " << b.name;
            }
        }
    }
}

// Every parameter has one field and one label; the tab order reaches every field once.
TEST(WindowLayout, EveryParameterHasOneFieldAndLabelInTheTabOrder) {
    std::set<std::size_t> params;
    // Fields and labels share one set, so a control that is one parameter's field and another's
    // label fails as well.
    std::set<Control> controls;
    for (const ParamFieldDesign& design : ParamFields) {
        params.insert(ParamIndex(design.member));
        EXPECT_TRUE(controls.insert(design.field).second);
        EXPECT_TRUE(controls.insert(design.label).second);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the text begins with the prefix; anything else gives npos.
        EXPECT_EQ(std::string(Designed(design.field).name).rfind("E_", 0), 0u);
        EXPECT_EQ(std::string(Designed(design.label).text).rfind(": ", 0), 0u);
        EXPECT_EQ(std::count(TabOrder.begin(), TabOrder.end(), design.field), 1);
    }
    // As many distinct indexes as there are parameters, the largest below that number, leave no
    // gap: with 5 parameters they must be 0 to 4.
    EXPECT_EQ(params.size(), ParamCount);
    EXPECT_LT(*params.rbegin(), ParamCount);
    // The count in the loop covers parameter fields only; this finds a repeat of any other control
    // in the order.
    std::set<Control> tabbed(TabOrder.begin(), TabOrder.end());
    EXPECT_EQ(tabbed.size(), TabOrder.size());
}

// The answer has three kinds: a command to carry out, None for a key that is taken but does
// nothing, and nullopt for a key the window leaves alone.
TEST(WindowKeys, EachKeyActsWithItsModifiersAndRepeatsOnlyWhereItShould) {
    using enum WindowCommand;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        bool running;
        std::optional<WindowCommand> command;
    };
    // Neighbouring rows mostly vary the modifiers, the repeat or the running state of one key, so
    // a changed rule shows up at the row that pins it. Shift is accepted with plus, which a US
    // keyboard types with it, but not with minus.
    const Case cases[] = {
        {Qt::Key_Space, Qt::NoModifier, false, true, ToggleRun},
        {Qt::Key_Space, Qt::NoModifier, true, true, None},  // held: taken, not toggled again
        {Qt::Key_Space, Qt::ControlModifier, false, true, std::nullopt},
        {Qt::Key_N, Qt::NoModifier, false, false, NewSetup},
        {Qt::Key_N, Qt::ControlModifier, false, true, NewSetup},
        {Qt::Key_N, Qt::ControlModifier, true, true, None},
        {Qt::Key_N, Qt::ShiftModifier, false, true, std::nullopt},
        {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, false, true, std::nullopt},
        {Qt::Key_Plus, Qt::NoModifier, true, true, Faster},
        {Qt::Key_Plus, Qt::ShiftModifier, false, true, Faster},
        {Qt::Key_Plus, Qt::KeypadModifier, false, true, Faster},
        {Qt::Key_Plus, Qt::ControlModifier, false, true, std::nullopt},
        {Qt::Key_Minus, Qt::KeypadModifier, true, false, Slower},
        {Qt::Key_Minus, Qt::ShiftModifier, false, false, std::nullopt},
        {Qt::Key_Right, Qt::NoModifier, true, false, StepOnce},
        {Qt::Key_Right, Qt::NoModifier, false, true, std::nullopt},  // the slider's while running
        {Qt::Key_Right, Qt::AltModifier, false, false, std::nullopt},
        {Qt::Key_Left, Qt::NoModifier, false, false, std::nullopt},
        {Qt::Key_O, Qt::ControlModifier, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " " + std::to_string(c.modifiers.toInt()) +
                     (c.autoRepeat ? " held" : "") + (c.running ? " running" : ""));
        // An empty optional never equals one holding None, so taking a key by mistake fails here
        // even though neither result does anything.
        EXPECT_EQ(WindowKeyCommand(c.key, c.modifiers, c.autoRepeat, c.running), c.command);
    }
}

}  // namespace
}  // namespace orlimar
