/*
 * Builds the main window's fixed client area from the layout table and hands back pointers to the
 * widgets the window will connect. Place gives a control its name, position and accessible name;
 * MakeLabel adds text and alignment and lets FitToText widen the label where the font needs it.
 * The font is set first because labels are measured as they are made, and the tab order last
 * because it looks controls up by name. An accessibility factory, keyed on the slider's object
 * name, makes the speed slider speak in words.
 */
#include "ui/designed_form.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include "ui/chart_view.h"
#include "ui/float_text.h"
#include "ui/run_speed.h"
#include "ui/window_layout.h"

namespace orlimar {
namespace {

// Screen readers hear the speed in words ("10 steps per tick"), not the notch's number.
class SpeedSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit SpeedSliderAccessible(QSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider), slider_(slider) {}

    // The value interface is a second base class, so its address can differ from this. The cast to
    // it must come before the conversion to void*, or Qt would call through the wrong part of the
    // object.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value) {
            return SpeedText(slider_->value());
        }
        return QAccessibleWidget::text(type);
    }
    QVariant currentValue() const override { return slider_->value(); }
    void setCurrentValue(const QVariant& value) override { slider_->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider_->maximum(); }
    QVariant minimumValue() const override { return slider_->minimum(); }
    QVariant minimumStepSize() const override { return 1; }

  private:
    QSlider* slider_;
};

// Qt calls an installed factory for objects of many kinds; a null answer leaves the object to the
// other factories and Qt's defaults. Only a slider bearing the design's name gets the spoken
// speeds.
QAccessibleInterface* SpeedSliderAccessibility(const QString&, QObject* object) {
    auto* slider = qobject_cast<QSlider*>(object);
    if (slider != nullptr &&
        slider->objectName() == QLatin1String(Designed(Control::SpeedSlider).name)) {
        return new SpeedSliderAccessible(slider);
    }
    return nullptr;
}

// The size is in pixels, like the design's positions, so the text does not grow with the screen's
// DPI while the controls stay put. Where Tahoma is absent, the hint asks for another sans serif
// face.
QFont WindowFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(10);
    return font;
}

QString DesignText(Control control) {
    return QString::fromUtf8(Designed(control).text);
}

// Names and places a control as the design has it.
template <typename Widget>
Widget* Place(Widget* widget, Control control) {
    const ControlDesign& design = Designed(control);
    widget->setObjectName(QString::fromLatin1(design.name));
    widget->setGeometry(design.place);
    if (design.accessible != nullptr) {
        widget->setAccessibleName(QString::fromUtf8(design.accessible));
    }
    return widget;
}

QLabel* MakeLabel(QWidget* parent, Control control,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    QLabel* label = Place(new QLabel(DesignText(control), parent), control);
    label->setAlignment(alignment);
    FitToText(label);
    return label;
}

}  // namespace

void FitToText(QLabel* label) {
    const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 1;
    if (needed <= label->width()) {
        return;
    }
    QRect geometry = label->geometry();
    if (label->alignment() & Qt::AlignRight) {
        // QRect::right() is left + width - 1, hence the + 1. A label at left 100 and width 50 has
        // right 149; needing 60 it gets left 149 - 60 + 1 = 90 and still ends at 149.
        geometry.setLeft(geometry.right() - needed + 1);
    } else {
        geometry.setWidth(needed);
    }
    label->setGeometry(geometry);
}

// The notch indexes RunSpeeds unchecked, so it must lie from 0 to RunSpeeds.size() - 1, the range
// the slider is given below.
QString SpeedText(int notch) {
    return QString::fromStdString(RunSpeedText(RunSpeeds[static_cast<std::size_t>(notch)]));
}

char32_t SystemDecimalSeparator() {
    const QList<uint> code_points = QLocale::system().decimalPoint().toUcs4();
    return code_points.isEmpty() ? U'.' : static_cast<char32_t>(code_points.front());
}

DesignedForm BuildDesignedForm(QWidget* window, char32_t decimalSeparator) {
    window->setObjectName(QStringLiteral("Form1"));
    window->setWindowTitle(QString::fromUtf8(WindowTitle));
    window->setFont(WindowFont());  // before the labels measure their texts
    window->move(0, 0);

    DesignedForm form;
    QWidget* const client = form.client = new QWidget(window);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(ClientSize);

    form.stepLabel = MakeLabel(client, Control::StepsLabel, Qt::AlignRight | Qt::AlignVCenter);
    MakeLabel(client, Control::TimestepsLabel);

    form.ringPanel = Place(new QFrame(client), Control::RingPanel);
    form.ringPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    form.ringPanel->setLineWidth(2);
    form.ringPanelInside = new QWidget(form.ringPanel);
    // Read after the frame style and line width are set, because contentsRect leaves out the frame
    // they define.
    form.ringPanelInside->setGeometry(form.ringPanel->contentsRect());

    form.setupButton =
        Place(new QPushButton(DesignText(Control::SetupButton), client), Control::SetupButton);
    form.startStopButton = Place(new QPushButton(DesignText(Control::StartStopButton), client),
                                 Control::StartStopButton);
    form.setupButton->setToolTip(
        QStringLiteral("New random populations from a clock seed, chart cleared (N or Ctrl+N)"));
    form.startStopButton->setToolTip(
        QStringLiteral("Start or stop the run (Space); while stopped, → runs one step"));

    // Design values from the parameter table, shown with the user's decimal separator so that they
    // read back as numbers.
    for (const ParamFieldDesign& design : ParamFields) {
        // The slot comes from ParamTable and not from the loop, so parameterFields[i] belongs to
        // ParamTable[i] whatever order the layout lists the fields in.
        const std::size_t index = ParamIndex(design.member);
        const QString text = QString::fromStdString(
            WithDecimalSeparator(ParamTable[index].DesignText, decimalSeparator));
        QLineEdit* field = Place(new QLineEdit(text, client), design.field);
        QLabel* label = MakeLabel(client, design.label);
        label->setBuddy(field);
        field->setAccessibleName(label->text().mid(2));  // without the leading ": "
        form.parameterFields[index] = field;
    }

    form.chart = Place(new ChartView(client), Control::Chart);

    QAccessible::installFactory(SpeedSliderAccessibility);  // a no-op once installed
    form.speedSlider = Place(new QSlider(Qt::Horizontal, client), Control::SpeedSlider);
    form.speedSlider->setRange(0, static_cast<int>(RunSpeeds.size()) - 1);
    form.speedSlider->setPageStep(1);
    form.speedSlider->setTickPosition(QSlider::TicksBelow);
    form.speedSlider->setTickInterval(1);
    form.speedSlider->setToolTip(
        QStringLiteral("Speed: slower to the left, faster to the right (− / +)"));
    form.speedLabel = MakeLabel(client, Control::SpeedLabel);
    form.speedLabel->setBuddy(form.speedSlider);

    form.seedField = Place(new QLineEdit(client), Control::SeedField);
    MakeLabel(client, Control::SeedLabel)->setBuddy(form.seedField);
    form.seedField->setPlaceholderText(QStringLiteral("given shares"));
    form.seedField->setToolTip(QStringLiteral(
        "The seed of this setup (orlimar-sim run --seed); type one and press Enter to set it up"));

    // Made without MakeLabel, so it keeps its design size and wraps long texts instead of growing
    // sideways.
    form.replayLabel = Place(new QLabel(client), Control::ReplayLabel);
    form.replayLabel->setWordWrap(true);
    form.replayLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    form.replayLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Qt links two widgets at a time, so each control is chained to the one before it. findChild
    // needs the object names, so every control in TabOrder must exist by now.
    for (std::size_t i = 1; i < TabOrder.size(); ++i) {
        QWidget::setTabOrder(client->findChild<QWidget*>(Designed(TabOrder[i - 1]).name),
                             client->findChild<QWidget*>(Designed(TabOrder[i]).name));
    }
    return form;
}

}  // namespace orlimar
