#pragma once
// The window under test: made with a reporter that records its texts and a file chooser that
// answers what the test says, its controls found by their object names, its handlers called
// directly.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QStringList>

#include "ui/main_window.h"

namespace orlimar {

class Window : public ::testing::Test {
  protected:
    void Create(char32_t separator = U',') {
        MainWindowOptions options;
        options.DecimalSeparator = separator;
        options.Reporter = [this](const QString& text) {
            reports << text;
            if (duringReport) {
                duringReport();
            }
        };
        options.ChooseSaveFile = [this](const QString&, const QString&) { return chosenPath; };
        options.ChooseOpenFile = [this](const QString&, const QString&) { return chosenPath; };
        window = std::make_unique<MainWindow>(std::move(options));
    }
    template <typename W>
    W* Find(const char* name) const {
        W* widget = window->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void Type(const char* field, const char* text) {
        Find<QLineEdit>(field)->setText(QString::fromUtf8(text));
    }
    // The names of the shown widgets that Tab reaches, in the order it reaches them.
    QStringList TabOrder() const {
        QStringList order;
        QWidget* first = Find<QWidget>("B_setup");
        QWidget* widget = first;
        do {
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(window.get())) {
                order << widget->objectName();
            }
            widget = widget->nextInFocusChain();
        } while (widget != first);
        return order;
    }
    void Ticks(int count) {
        for (int i = 0; i < count; ++i) {
            window->runTick();
        }
    }
    QString StepsLabel() {
        window->refreshScreen();
        return Find<QLabel>("lbl_Steps")->text();
    }
    // K1 = K2 = 0 and growth 1: a step leaves every population as it is.
    void SteadyRun() {
        Type("E_K1", "0");
        Type("E_K2", "0");
        Type("E_growth", "1");
        window->startNewSetup();
        ASSERT_TRUE(reports.isEmpty());
    }
    double PopulationOf(int i) const {
        return window->model().Populations()[static_cast<std::size_t>(i)];
    }
    void SetPopulation(int i, double population) {
        PopulationArray populations = window->model().Populations();
        populations[static_cast<std::size_t>(i)] = population;
        window->model().SetPopulations(populations);
    }
    // Ticks until `steps` steps have run since the window was created (a batch may take several
    // ticks, as it yields to the event loop now and then).
    void RunUntil(std::uint64_t steps) {
        while (window->deliveredSteps() < steps) {
            window->runTick();
        }
    }

    std::unique_ptr<MainWindow> window;
    QStringList reports;
    std::function<void()> duringReport;
    QString chosenPath;
};

}  // namespace orlimar
