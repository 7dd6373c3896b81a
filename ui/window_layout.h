#pragma once
// The main window's designed layout: the object name, place and design text of every control in
// the client area (800 x 468 under the menu bar) in one table, with the tab order and the sizes of
// the results panels around it. Tests and accessibility tools find the controls by these names,
// and the places are the designed ones, so both change here or nowhere.
//
// Places are in client-area pixels. A label's place is its designed size: the window widens a
// label whose text a substitute font makes wider (a right-aligned one keeps its right edge). The
// parameter fields show ParamTable's design values, not a text of their own.

#include <array>
#include <cstddef>

#include <QRect>
#include <QSize>

#include "model/model_params.h"

namespace orlimar {

// The controls, in the order they are created (and in the table's order).
enum class Control : std::size_t {
    StepsLabel,
    TimestepsLabel,
    RingPanel,
    SetupButton,
    StartStopButton,
    K1Field,
    K1Label,
    K2Field,
    K2Label,
    GrowthField,
    GrowthLabel,
    AlphaField,
    AlphaLabel,
    BetaField,
    BetaLabel,
    Chart,
    SpeedSlider,
    SpeedLabel,
    SeedField,
    SeedLabel,
    ReplayLabel,
};

struct ControlDesign {
    Control control;
    const char* name;  // the object name
    QRect place;       // in the client area
    const char* text;  // the design text (UTF-8), or nullptr
    // The accessible name, or nullptr: a parameter field is named by its label's text without the
    // leading ": ", any other control by the toolkit.
    const char* accessible;
};

inline constexpr QSize ClientSize{800, 468};

inline constexpr std::array<ControlDesign, 21> WindowControls{{
    {Control::StepsLabel, "lbl_Steps", {598, 16, 39, 12}, "lbl_Steps", nullptr},
    {Control::TimestepsLabel, "lbl_timesteps", {640, 16, 47, 12}, ": timesteps", nullptr},
    {Control::RingPanel, "ZeichenPanel", {8, 9, 404, 404}, nullptr, nullptr},
    {Control::SetupButton, "B_setup", {428, 8, 75, 25}, "new Setup", nullptr},
    {Control::StartStopButton, "B_stop", {508, 8, 75, 25}, "start / stop", nullptr},
    {Control::K1Field, "E_K1", {428, 40, 41, 20}, nullptr, nullptr},
    {Control::K1Label, "Lbl_TextSwelle", {472, 48, 87, 12}, ": Size-Parameter K1", nullptr},
    {Control::K2Field, "E_K2", {428, 64, 41, 20}, nullptr, nullptr},
    {Control::K2Label, "Lbl_TextAnzahl", {472, 72, 87, 12}, ": Size-Parameter K2", nullptr},
    {Control::GrowthField, "E_growth", {428, 88, 41, 20}, nullptr, nullptr},
    {Control::GrowthLabel, "Label3", {472, 96, 64, 12}, ": Growth-Rate", nullptr},
    {Control::AlphaField, "E_alpha", {596, 40, 41, 20}, nullptr, nullptr},
    {Control::AlphaLabel, "Label1", {640, 48, 115, 12}, ": Scaling-Parameter alpha", nullptr},
    {Control::BetaField, "E_beta", {596, 64, 41, 20}, nullptr, nullptr},
    {Control::BetaLabel, "Label2", {640, 72, 110, 12}, ": Scaling-Parameter beta", nullptr},
    {Control::Chart, "RChart1", {416, 112, 369, 320}, nullptr, nullptr},
    // Added to the design: the speed control in the strip under the ring, the seed beside the
    // parameters in the row of E_growth, the line about a replayed row under the chart.
    {Control::SpeedSlider, "speedSlider", {8, 424, 260, 24}, nullptr, "Speed"},
    {Control::SpeedLabel, "speedLabel", {276, 430, 136, 12}, "", nullptr},
    {Control::SeedField, "E_seed", {596, 88, 140, 20}, nullptr, "Seed"},
    {Control::SeedLabel, "Lbl_Seed", {740, 96, 40, 12}, ": Seed", nullptr},
    {Control::ReplayLabel, "lbl_Replay", {416, 434, 376, 30}, nullptr, "Replay"},
}};

constexpr const ControlDesign& Designed(Control control) {
    return WindowControls[static_cast<std::size_t>(control)];
}

constexpr bool InControlOrder() {
    for (std::size_t i = 0; i < WindowControls.size(); ++i) {
        if (static_cast<std::size_t>(WindowControls[i].control) != i) {
            return false;
        }
    }
    return true;
}
static_assert(InControlOrder(), "Designed() finds a control at the place its enumerator gives");

// A parameter's field and the label that names it, in the order of the window's layout.
struct ParamFieldDesign {
    double ModelParams::*member;
    Control field;
    Control label;
};

inline constexpr std::array<ParamFieldDesign, ParamCount> ParamFields{{
    {&ModelParams::K1, Control::K1Field, Control::K1Label},
    {&ModelParams::K2, Control::K2Field, Control::K2Label},
    {&ModelParams::Growth, Control::GrowthField, Control::GrowthLabel},
    {&ModelParams::Alpha, Control::AlphaField, Control::AlphaLabel},
    {&ModelParams::Beta, Control::BetaField, Control::BetaLabel},
}};

// The controls Tab reaches, in the order it reaches them: the designed ones, then the added ones.
// The results panels follow the last.
inline constexpr std::array<Control, 9> TabOrder{{
    Control::SetupButton,
    Control::K1Field,
    Control::StartStopButton,
    Control::K2Field,
    Control::AlphaField,
    Control::BetaField,
    Control::GrowthField,
    Control::SeedField,
    Control::SpeedSlider,
}};

// The regime map beside the client area (as tall as it) and the rows under both.
inline constexpr int MapPanelWidth = 480;
inline constexpr int RowsPanelHeight = 220;

inline constexpr const char* WindowTitle = "Orlimar´s Model";  // UTF-8

}  // namespace orlimar
