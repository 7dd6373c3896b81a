/*
 * Turns the dialog's texts into a sweep request and back into widgets. The constructor fills the
 * widgets from form_. On OK, accept copies them back through ReadTexts and runs ReadSweepForm as a
 * trial. A UsageError from it goes to the message line; without one the dialog closes. The trial
 * request is dropped, so what the dialog hands on through Form() is the checked texts, not
 * numbers.
 */
#include "ui/sweep_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "model/number_text.h"
#include "runner/argument_rules.h"
#include "runner/workers.h"
#include "store/input_text.h"
#include "ui/float_text.h"

namespace orlimar {
namespace {

// Whatever std::exception the parser throws becomes a UsageError naming the field, the one type
// SweepDialog::accept catches.
double ReadNumber(const std::string& field, const std::string& text, char32_t separator) {
    try {
        return ParseFloatText(text, separator);
    } catch (const std::exception&) {
        throw UsageError(field + ": '" + OneLine(text) + "' is not a number");
    }
}

// Both bounds are included. ParseUnsigned's own exception passes through unchanged.
std::uint64_t ReadWhole(const std::string& field, const std::string& text, std::uint64_t least,
                        std::uint64_t most) {
    const std::uint64_t value = ParseUnsigned(field, text);
    if (value < least || value > most) {
        throw UsageError(field + ": '" + text + "' is not from " + std::to_string(least) + " to " +
                         std::to_string(most));
    }
    return value;
}

// Commas stand only between values: {0.05, 0.1} gives "0.05,0.1", and a single value stands alone.
std::string Joined(const std::vector<double>& values) {
    std::string text;
    for (const double value : values) {
        if (!text.empty()) {
            text += ',';
        }
        text += ShortestRoundTrip(value);
    }
    return text;
}

}  // namespace

SweepRequest ReadSweepForm(const SweepForm& form, const ModelParams& others, char32_t separator,
                           const std::string& out) {
    // Both axes would write the same slot of settings.axes, the second replacing the first.
    if (form.axes[0].parameter == form.axes[1].parameter) {
        throw UsageError("Sweep: the two parameters must differ");
    }
    SweepRequest request;
    SweepSettings& settings = request.settings;
    // Every parameter starts as an axis of one value; the loop over form.axes then replaces the
    // two swept ones, so none is left empty.
    for (std::size_t i = 0; i < ParamCount; ++i) {
        settings.axes[i] = {others.*ParamTable[i].Member};
    }
    for (const SweepForm::Axis& axis : form.axes) {
        // at() throws std::out_of_range for an index past the table, before the same index is used
        // on settings.axes below.
        const std::string name(ParamTable.at(axis.parameter).Key);
        const double from = ReadNumber(name + " from", axis.from, separator);
        const double to = ReadNumber(name + " to", axis.to, separator);
        const auto count = ReadWhole(name + " values", axis.values, 1, 1000);
        // Written as a negation so that a NaN at either end is refused too. With one value 'to'
        // must still be a number, but it may equal 'from' or lie below it.
        if (count > 1 && !(from < to)) {
            throw UsageError(name + ": 'from' must be less than 'to' for more than one value");
        }
        std::vector<double>& values = settings.axes[axis.parameter];
        values.clear();
        for (std::uint64_t i = 0; i < count; ++i) {
            // From 0.05 to 1 with 20 values, i = 1 gives 0.05 + 0.95 * 1 / 19, about 0.1, and i =
            // 19 takes 'to' itself, which the rounded formula might miss. With one value the
            // divisor is 1 instead of 0, and i = 0 gives 'from'.
            values.push_back(i + 1 == count && count > 1
                                 ? to
                                 : from + (to - from) * static_cast<double>(i) /
                                              static_cast<double>(count > 1 ? count - 1 : 1));
        }
    }
    settings.seeds.first = ReadWhole("First seed", form.firstSeed, 0, UINT64_MAX);
    // The first seed is the lower bound here, so it has to be read before. Equal seeds are
    // accepted.
    settings.seeds.last = ReadWhole("Last seed", form.lastSeed, settings.seeds.first, UINT64_MAX);
    settings.steps = static_cast<std::int64_t>(ReadWhole("Steps", form.steps, 0, MaxSteps));
    settings.jobs = DefaultJobs();
    request.out = out;
    // Built from the numbers already read, not from the texts, so the fields' decimal separator
    // does not get into it. The job count is not part of it.
    request.commandLine = {"orlimar-sim", "sweep"};
    for (std::size_t i = 0; i < ParamCount; ++i) {
        request.commandLine.push_back("--" + std::string(ParamTable[i].Key));
        request.commandLine.push_back(Joined(settings.axes[i]));
    }
    request.commandLine.insert(
        request.commandLine.end(),
        {"--seeds",
         std::to_string(settings.seeds.first) + ".." + std::to_string(settings.seeds.last),
         "--steps", std::to_string(settings.steps), "--out", out});
    SweepRows(request);  // the grid's own rules (not too large)
    return request;
}

// The form parameter is moved from here, so the body reads form_ only. The widgets have the dialog
// as parent and the nested layouts go into its layout, so Qt deletes them all.
SweepDialog::SweepDialog(SweepForm form, ModelParams others, char32_t separator, QWidget* parent)
    : QDialog(parent), form_(std::move(form)), others_(others), separator_(separator) {
    setObjectName(QStringLiteral("sweepDialog"));
    setWindowTitle(QStringLiteral("Sweep"));
    auto* layout = new QFormLayout(this);
    const char* axisNames[] = {"x", "y"};
    for (std::size_t a = 0; a < 2; ++a) {
        const QString axis = QString::fromLatin1(axisNames[a]);
        auto* row = new QHBoxLayout;
        parameters_[a] = new QComboBox(this);
        // Items are added in ParamTable's order without a gap, so a combo box index is also the
        // table index; ReadTexts relies on that.
        for (const ParamInfo& param : ParamTable) {
            parameters_[a]->addItem(QString::fromUtf8(param.Key.data(), param.Key.size()));
        }
        parameters_[a]->setCurrentIndex(static_cast<int>(form_.axes[a].parameter));
        parameters_[a]->setObjectName(QStringLiteral("sweep%1Parameter").arg(axis.toUpper()));
        parameters_[a]->setAccessibleName(QStringLiteral("Sweep %1 parameter").arg(axis));
        row->addWidget(parameters_[a]);
        const char* parts[] = {"from", "to", "values"};
        const std::string* texts[] = {&form_.axes[a].from, &form_.axes[a].to,
                                      &form_.axes[a].values};
        for (std::size_t p = 0; p < 3; ++p) {
            QLineEdit*& field = ranges_[a][p];
            // The two ends are shown with the separator ReadNumber later expects; the count is a
            // whole number and is shown as it stands.
            field =
                new QLineEdit(QString::fromStdString(
                                  p < 2 ? WithDecimalSeparator(*texts[p], separator_) : *texts[p]),
                              this);
            const QString part = QString::fromLatin1(parts[p]);
            // Axis "x" and part "from" give "sweepXFrom".
            field->setObjectName(QStringLiteral("sweep%1%2")
                                     .arg(axis.toUpper(), part.left(1).toUpper() + part.mid(1)));
            field->setAccessibleName(QStringLiteral("Sweep %1 %2").arg(axis, part));
            auto* label = new QLabel(part, this);
            label->setBuddy(field);
            row->addWidget(label);
            row->addWidget(field);
        }
        // A screen reader names a combo box by its choice and the label it is the buddy of.
        auto* axisLabel = new QLabel(axis, this);
        axisLabel->setBuddy(parameters_[a]);
        layout->addRow(axisLabel, row);
    }
    firstSeed_ = new QLineEdit(QString::fromStdString(form_.firstSeed), this);
    firstSeed_->setObjectName(QStringLiteral("sweepFirstSeed"));
    firstSeed_->setAccessibleName(QStringLiteral("First seed"));
    lastSeed_ = new QLineEdit(QString::fromStdString(form_.lastSeed), this);
    lastSeed_->setObjectName(QStringLiteral("sweepLastSeed"));
    lastSeed_->setAccessibleName(QStringLiteral("Last seed"));
    auto* seeds = new QHBoxLayout;
    seeds->addWidget(firstSeed_);
    seeds->addWidget(new QLabel(QStringLiteral("to"), this));
    seeds->addWidget(lastSeed_);
    layout->addRow(QStringLiteral("Seeds"), seeds);
    steps_ = new QLineEdit(QString::fromStdString(form_.steps), this);
    steps_->setObjectName(QStringLiteral("sweepSteps"));
    steps_->setAccessibleName(QStringLiteral("Steps"));
    layout->addRow(QStringLiteral("Steps"), steps_);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("sweepError"));
    error_->setAccessibleName(QStringLiteral("Sweep error"));
    layout->addRow(error_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("sweepButtons"));
    // accept is virtual, so the OK button reaches SweepDialog::accept and its check, although the
    // base class is named.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(buttons);
}

// Overwrites form_ even when accept then refuses the texts. The whole numbers lose surrounding
// blanks here; the ends of the ranges are passed on as typed.
void SweepDialog::ReadTexts() {
    for (std::size_t a = 0; a < 2; ++a) {
        form_.axes[a].parameter = static_cast<std::size_t>(parameters_[a]->currentIndex());
        form_.axes[a].from = ranges_[a][0]->text().toStdString();
        form_.axes[a].to = ranges_[a][1]->text().toStdString();
        form_.axes[a].values = ranges_[a][2]->text().trimmed().toStdString();
    }
    form_.firstSeed = firstSeed_->text().trimmed().toStdString();
    form_.lastSeed = lastSeed_->text().trimmed().toStdString();
    form_.steps = steps_->text().trimmed().toStdString();
}

void SweepDialog::accept() {
    ReadTexts();
    try {
        // Run only for its exceptions; "-" stands in the place of the output path, which is not
        // known here.
        ReadSweepForm(form_, others_, separator_, "-");
    } catch (const UsageError& error) {
        error_->setText(QString::fromStdString(error.what()));
        error_->setAccessibleDescription(error_->text());
        // Returning without QDialog::accept keeps the dialog open with the fields as typed.
        return;
    }
    QDialog::accept();
}

}  // namespace orlimar
