// The Ising page's run of several sizes near Tc and what finite-size scaling
// reads from it, and the live Binder cumulant of a single run.
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <sstream>

#include "ising/ExactSolution.h"
#include "ising/FiniteSizeScaling.h"
#include "lab/IsingPage.h"
#include "lab/LabInputs.h"
#include "lab/LabText.h"
#include "live/LabCsv.h"
#include "montecarlo/Statistics.h"

namespace {

// Runs several lattice sizes over a few temperatures and shows what their comparison gives.
// StartScaling checks the inputs, hands the list of runs to the scaling_ worker and empties the
// old snapshot; DrawScaling then turns scalingShown_ into scalingSummary_, from which the charts,
// the text and the peaks' CSV are made. Summaries are also kept per algorithm in slowing_, so the
// autocorrelation chart can compare runs made one after another. BuildScalingPanel must come
// first, since it creates the widgets the others use. ShowCumulant stands apart: it reads the
// single run's snapshot and limits how often it does so.
const QColor kSizeColours[] = {QColor(30, 90, 200),  QColor(200, 60, 30),  QColor(30, 140, 60),
                               QColor(130, 50, 170), QColor(220, 140, 20), QColor(120, 80, 40),
                               QColor(0, 150, 160),  QColor(200, 40, 140)};
const QColor kBars(110, 110, 110);
const QColor kFit(200, 60, 30);
const QColor kExactLine(40, 40, 40);
const QColor kCritical(30, 120, 60);
// Equal to the number of colours above, so no two sizes of one run share a colour.
constexpr int kMostSizes = 8;
constexpr int kMostScalingPoints = 50;

// The index wraps round: k = 8 gives the first colour again instead of reading past the array.
QColor SizeColour(std::size_t k) {
    return kSizeColours[k % std::size(kSizeColours)];
}

// A series of the chart with this key, made on first use: the charts are
// drawn again after every finished run without gathering new series.
template <typename Series>
Series* Keyed(LabChart* chart, const QString& key, const QColor& colour) {
    // The cast is unchecked, so a key must belong to one series type. That is why points and lines
    // of the same size use different prefixes, such as "points0" and "line0".
    for (QAbstractSeries* s : chart->chart()->series())
        if (s->property("scalingKey").toString() == key) return static_cast<Series*>(s);
    Series* series;
    if constexpr (std::is_same_v<Series, QScatterSeries>)
        series = chart->AddPoints(QString(), colour);
    else
        series = chart->AddLine(QString(), colour, 1.2);
    // The property is also what ClearKeyed looks for: a series without it is left alone there.
    series->setProperty("scalingKey", key);
    return series;
}

// Every series of the chart empty and unnamed, so that the legend shows only
// those drawn again.
void ClearKeyed(LabChart* chart) {
    // Series are emptied but not removed, so the next Keyed call with the same key finds them
    // again. A run of three sizes after one of five thus leaves two empty, unnamed pairs.
    for (QAbstractSeries* s : chart->chart()->series()) {
        if (!s->property("scalingKey").isValid()) continue;
        s->setName(QString());
        if (auto* xy = qobject_cast<QXYSeries*>(s)) xy->clear();
    }
}

QString WithError(double value, double error, int decimals) {
    return QString::number(value, 'f', decimals) + " \u00b1 " +
           QString::number(error, 'f', decimals);
}

// A fitted number as tamrix-ising prints it, so that the two read alike.
QString Fitted(double value, double error) {
    montecarlo::MeanAndError v;
    v.Mean = value;
    v.StandardError = error;
    v.ErrorKnown = true;
    return QString::fromStdString(montecarlo::NumberWithError(v));
}

// The list must not be empty, as front and back are read without a test. The callers ask for a
// range only after the fit has been found.
QString SizeRange(const std::vector<double>& sizes) {
    return QObject::tr("L = %1..%2").arg(sizes.front()).arg(sizes.back());
}

QString AlgorithmTitle(ising::Algorithm algorithm) {
    // Metropolis leaves the switch by break and shares the final return, which also covers a value
    // outside the enum. Without a default label, a compiler can warn when a new algorithm is
    // missing here.
    switch (algorithm) {
        case ising::Algorithm::Wolff:
            return QObject::tr("Wolff");
        case ising::Algorithm::SwendsenWang:
            return QObject::tr("Swendsen\u2013Wang");
        case ising::Algorithm::Metropolis:
            break;
    }
    return QObject::tr("Metropolis");
}

// The line of a power law fitted in ln L, drawn in log10 over the sizes' span.
QList<QPointF> PowerLine(double amplitude, double slope, double firstEdge, double lastEdge) {
    // A power law y = A L^s is log10 y = log10 A + s log10 L, so the slope is the same in either
    // base and two points are enough. The ends reach 15% past the sizes: with A = 1, s = 1.75 and
    // L from 8 to 32, the line runs from (0.842, 1.474) to (1.566, 2.740). The amplitude must be
    // positive.
    QList<QPointF> line;
    for (const double edge : {firstEdge / 1.15, lastEdge * 1.15})
        line.append({std::log10(edge), std::log10(amplitude) + slope * std::log10(edge)});
    return line;
}

}  // namespace

// Returns the box of inputs and leaves the charts' tab in scalingTab_ for the caller to place.
// StartScaling later brings that tab to the front of sweepTabs_, so it has to be added there.
QWidget* IsingPage::BuildScalingPanel() {
    scalingSizes_ = new QLineEdit("8, 16, 32");
    scalingSizes_->setObjectName("scalingSizesBox");
    scalingSizes_->setToolTip(
        tr("Lattice edges, separated by commas: two to %1 of them").arg(kMostSizes));
    scalingFrom_ = new QDoubleSpinBox;
    scalingFrom_->setObjectName("scalingFromBox");
    scalingTo_ = new QDoubleSpinBox;
    scalingTo_->setObjectName("scalingToBox");
    for (QDoubleSpinBox* box : {scalingFrom_, scalingTo_}) {
        // The range is wide, so that a temperature the lattice cannot run at reaches the check in
        // StartScaling and is answered with a message, not silently changed by the box.
        box->setRange(0.0, 1e6);
        box->setDecimals(3);
        box->setSingleStep(0.01);
    }
    scalingFrom_->setValue(2.2);
    scalingTo_->setValue(2.34);
    scalingPoints_ = new QSpinBox;
    scalingPoints_->setObjectName("scalingPointsBox");
    // Zero and counts above kMostScalingPoints can be typed too; StartScaling refuses them under
    // the box.
    scalingPoints_->setRange(0, 999999);
    scalingPoints_->setValue(8);
    scalingPoints_->setToolTip(tr("Temperatures per size; 1 runs at From T alone"));
    scalingButton_ = new QPushButton(tr("Run Sizes"));
    scalingButton_->setObjectName("scalingButton");
    stopScalingButton_ = new QPushButton(tr("Stop Sizes"));
    stopScalingButton_->setObjectName("stopScalingButton");
    auto* box = new QGroupBox(tr("Finite-size scaling"));
    box->setObjectName("scalingBox");
    box->setToolTip(
        tr("Each size runs at each temperature with the start, sweeps, generator, "
           "algorithm and seed above; Stop keeps the runs already finished"));
    auto* form = new QFormLayout(box);
    messages_.AddRow(form, tr("Sizes L"), scalingSizes_);
    messages_.AddRow(form, tr("From T"), scalingFrom_);
    messages_.AddRow(form, tr("To T"), scalingTo_);
    messages_.AddRow(form, tr("Points"), scalingPoints_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(scalingButton_);
    buttons->addWidget(stopScalingButton_);
    form->addRow(buttons);

    cumulantChart_ = new LabChart("scalingCumulantChart", tr("Binder cumulant U4(T) of each L"),
                                  tr("T (J/k)"), tr("U4 (no unit)"));
    peakChart_ = new LabChart("scalingPeakChart", tr("Peak of \u03c7 against L, log\u2013log"),
                              tr("log\u2081\u2080 L"), tr("log\u2081\u2080 \u03c7max/N (1/J)"));
    tauChart_ = new LabChart(
        "scalingTauChart", tr("Autocorrelation time of |m| near Tc against L, log\u2013log"),
        tr("log\u2081\u2080 L"), tr("log\u2081\u2080 \u03c4<sub>int</sub> (sweeps)"));
    // The three sources capture the page and build their text when called, so an export holds the
    // results of that moment and not those present when the chart was made.
    cumulantChart_->SetCsvSource([this] { return live::SweepCsv(scalingShown_, true); });
    peakChart_->SetCsvSource([this] { return PeakCsv(); });
    tauChart_->SetCsvSource([this] { return SlowingCsv(); });
    scalingResult_ = new QLabel(tr("No sizes run yet."));
    scalingResult_->setObjectName("scalingResultLabel");
    scalingResult_->setWordWrap(true);
    // DrawScaling writes tags such as <b> and <sub>, and joins its lines with <br>; as plain text
    // they would appear literally.
    scalingResult_->setTextFormat(Qt::RichText);
    scalingResult_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scalingTab_ = new QWidget;
    scalingTab_->setObjectName("scalingTab");
    auto* charts = new QHBoxLayout;
    for (LabChart* chart : {cumulantChart_, peakChart_, tauChart_}) charts->addWidget(chart, 1);
    auto* column = new QVBoxLayout(scalingTab_);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(charts, 1);
    column->addWidget(scalingResult_);
    // Drawn once without results, so that the Tc marker and the "No sizes run yet." text are there
    // from the beginning. It has to follow the creation of the charts and the label.
    DrawScaling();
    return box;
}

// Every check comes before the first change to the stored results, so a refused start leaves the
// previous summary and charts as they were. A start while the worker is still active is ignored.
void IsingPage::StartScaling() {
    if (scaling_.Active()) return;
    live::IsingSettings settings;
    if (!ReadOrSay(settings)) return;
    // Returns nothing, which lets each failed check report and leave the method in one return
    // statement.
    const auto refuse = [this](QWidget* box, const QString& text) {
        messages_.Show(box, text);
        emit StatusMessage(text);
    };
    // The set both sorts the sizes and drops repeats: "32, 8 8, 16" becomes 8, 16, 32.
    std::set<int> edges;
    // Commas and white space separate alike, and empty parts are skipped, so a trailing comma is
    // harmless.
    const QStringList words =
        scalingSizes_->text().split(QRegularExpression("[,\\s]+"), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        bool whole = false;
        // The conversion fails for "16.5", for letters and for a number too large for an int, so
        // these get the same message as an edge out of range.
        const int edge = word.toInt(&whole);
        if (!whole || edge < ising::SmallestExperimentEdge || edge > ising::LargestExperimentEdge)
            return refuse(scalingSizes_, tr("Sizes L: \"%1\" is not a whole number of spins per "
                                            "side from %2 to %3.")
                                             .arg(word)
                                             .arg(ising::SmallestExperimentEdge)
                                             .arg(ising::LargestExperimentEdge));
        edges.insert(edge);
    }
    // Counted after repeats are dropped: "16, 16" is one size and is refused, as a crossing needs
    // a pair.
    if (edges.size() < 2 || edges.size() > static_cast<std::size_t>(kMostSizes))
        return refuse(
            scalingSizes_,
            tr("Sizes L: enter two to %1 different sizes, separated by commas.").arg(kMostSizes));
    const std::pair<QDoubleSpinBox*, const char*> ends[] = {{scalingFrom_, "From T"},
                                                            {scalingTo_, "To T"}};
    // Both ends are checked even when a single point is asked for and To T goes unused.
    for (const auto& [box, label] : ends)
        if (const auto problem = lab::CheckIsingTemperature(label, box->value()))
            return refuse(box, QString::fromStdString(*problem));
    const int points = scalingPoints_->value();
    if (points < 1 || points > kMostScalingPoints)
        return refuse(scalingPoints_, tr("Points: enter a whole number of temperatures from 1 "
                                         "to %1.")
                                          .arg(kMostScalingPoints));
    // One point is handled apart, because a single temperature spans no interval from From T to To
    // T.
    const std::vector<double> temperatures =
        points == 1 ? std::vector<double>{scalingFrom_->value()}
                    : live::SweepTemperatures(scalingFrom_->value(), scalingTo_->value(), points);
    // The list holds each size at each temperature: three sizes at eight temperatures make 24
    // runs.
    const std::vector<ising::ExperimentSettings> runs = ising::SizeSweepSettings(
        live::ExperimentSettingsFor(settings), std::vector<int>(edges.begin(), edges.end()),
        settings.Sweeps, temperatures, 1);
    // The whole list is checked before any of it starts, so a setting that one size cannot run
    // with is reported now and not after the earlier sizes have finished.
    for (const ising::ExperimentSettings& run : runs)
        if (const std::string problem = ising::CheckSettings(run); !problem.empty())
            return refuse(scalingSizes_, tr("Sizes L: L = %1 cannot run: %2.")
                                             .arg(run.Edge)
                                             .arg(QString::fromStdString(problem)));
    messages_.Clear();
    ShowError(QString());
    // The settings and the empty snapshot must change together. DrawScaling files a summary under
    // scalingSettings_.Update, so old results left here would be stored under the new run's
    // algorithm.
    scalingSettings_ = settings;
    scalingShown_ = live::SweepSnapshot();
    // The runner finds the peaks only over several temperatures.
    scaling_.StartRuns(runs, temperatures.size() > 1);
    // Comes after StartRuns, because the text for an empty result asks whether the worker is
    // active to choose between "Running" and "No sizes run yet."
    DrawScaling();
    for (LabChart* chart : {cumulantChart_, peakChart_, tauChart_})
        chart->SetCaption(ScalingCaption());
    sweepTabs_->setCurrentWidget(scalingTab_);
    scalingWatched_ = true;
    timer_.start(refresh_->value());
    emit StatusMessage(tr("Sizes' run started: %1 runs").arg(runs.size()));
    UpdateButtons();
}

void IsingPage::StopScaling() {
    scaling_.Stop();
    Refresh();
}

QString IsingPage::ScalingCaption() const {
    const live::IsingSettings& s = scalingSettings_;
    QStringList edges;
    // The sizes named are those with at least one finished result, in rising order, so a run
    // stopped early does not claim sizes it never reached. Before the first result the box's text
    // is used as typed.
    std::set<int> seen;
    for (const ising::ExperimentResult& r : scalingShown_.Results) seen.insert(r.Settings.Edge);
    for (const int edge : seen) edges << QString::number(edge);
    if (edges.isEmpty()) edges << scalingSizes_->text();
    QString text =
        tr("Tamrix Lab Ising sizes: L = %1, T from %2 to %3 J/k in %4 points, %5 sweeps per "
           "point, %6 algorithm, start %7, %8 generator")
            .arg(edges.join(", "), lab::Figure(scalingFrom_->value()),
                 lab::Figure(scalingTo_->value()))
            .arg(scalingPoints_->value())
            .arg(lab::Grouped(s.Sweeps), AlgorithmTitle(s.Update),
                 start_->itemText(static_cast<int>(s.Start)),
                 QString::fromLatin1(montecarlo::GeneratorName(s.Source)));
    if (s.Source == montecarlo::Generator::Independent) text += tr(", seeds from %1").arg(s.Seed);
    return text;
}

// Can be called at any stage, including with no results: it rebuilds the summary, empties the
// keyed series and fills them again. The summary comes first since everything below reads it.
void IsingPage::DrawScaling() {
    scalingSummary_ = ising::SummarizeSizes(scalingShown_.Results, scalingShown_.SizePeaks,
                                            scalingShown_.SizeCrossings);
    // An empty snapshot must not be stored: it would wipe the algorithm's earlier autocorrelation
    // times as soon as a new run starts. With the first results the new summary replaces the old
    // one.
    if (!scalingShown_.Results.empty()) slowing_[scalingSettings_.Update] = scalingSummary_;
    const double tc = ising::CriticalTemperature();

    ClearKeyed(cumulantChart_);
    QList<QPointF> barred, crossings;
    QList<qreal> errors;
    for (std::size_t k = 0; k < scalingSummary_.Sizes.size(); ++k) {
        const ising::SizeSummary& size = scalingSummary_.Sizes[k];
        // Keys go by position, not by edge: after a run of 8 and 16, a run of 16 and 32 reuses the
        // first pair of series for L = 16, which is why the name is set again each time.
        const QString key = QString::number(k);
        auto* points = Keyed<QScatterSeries>(cumulantChart_, "points" + key, SizeColour(k));
        auto* line = Keyed<QLineSeries>(cumulantChart_, "line" + key, SizeColour(k));
        points->setColor(SizeColour(k));
        line->setColor(SizeColour(k));
        points->setName(tr("L = %1").arg(size.Edge));
        QList<QPointF> values;
        for (std::size_t i = 0; i < size.Temperatures.size(); ++i) {
            const QPointF point(size.Temperatures[i], size.Cumulant[i].Mean);
            values.append(point);
            // A value without a known error is still plotted but gets no bar. Point and error are
            // appended together, so the two lists stay matched by index.
            if (size.Cumulant[i].ErrorKnown) {
                barred.append(point);
                errors.append(size.Cumulant[i].StandardError);
            }
        }
        points->replace(values);
        line->replace(values);
    }
    for (const ising::SizePairCrossing& c : scalingSummary_.Crossings)
        if (c.Crossing.Found) crossings.append({c.Crossing.Temperature, c.Crossing.Cumulant});
    auto* crossingPoints = Keyed<QScatterSeries>(cumulantChart_, "crossings", kExactLine);
    crossingPoints->setName(crossings.isEmpty() ? QString() : tr("crossings"));
    crossingPoints->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    crossingPoints->replace(crossings);
    // The bars of all sizes were gathered into one list, so this is a single call after the loop;
    // a call per size would hand over only that size's bars.
    cumulantChart_->SetErrorBars(barred, errors, kBars);
    cumulantChart_->SetMarker(tr("Tc = %1 (exact, infinite lattice)").arg(tc, 0, 'f', 4), tc,
                              kCritical);
    cumulantChart_->FitAxes();

    // The peaks in log10 against log10 L, their bars the error of log10 chi.
    ClearKeyed(peakChart_);
    QList<QPointF> peaks, peakBarred;
    QList<qreal> peakErrors;
    double sumX = 0.0, sumY = 0.0;
    for (const ising::SizeSummary& size : scalingSummary_.Sizes) {
        const ising::Peak& chi = size.SizePeaks.Susceptibility;
        // A logarithm needs a positive height. Written as !(x > 0), the test also turns away a
        // NaN, which x <= 0 would let through.
        if (!size.PeaksKnown || !chi.Found || !(chi.Height.Mean > 0.0)) continue;
        const QPointF point(std::log10(size.Edge), std::log10(chi.Height.Mean));
        peaks.append(point);
        sumX += point.x();
        sumY += point.y();
        if (chi.Height.ErrorKnown) {
            peakBarred.append(point);
            // The error of log10 y is the error of y divided by y ln 10: a height of 50 with an
            // error of 2 gives 2 / (50 x 2.3026), about 0.017.
            peakErrors.append(chi.Height.StandardError / (chi.Height.Mean * std::log(10.0)));
        }
    }
    auto* peakPoints = Keyed<QScatterSeries>(peakChart_, "peaks", kSizeColours[0]);
    peakPoints->setName(peaks.isEmpty() ? QString() : tr("\u03c7max of each L"));
    peakPoints->replace(peaks);
    const ising::PeakScaling& fits = scalingSummary_.PeakFits;
    const ising::PowerLawFit& peakFit = fits.GammaOverNu;
    // Testing for peaks also guards the division by their number below. The span is that of all
    // sizes in the summary, including one whose peak was not found.
    if (!scalingSummary_.Sizes.empty() && !peaks.isEmpty()) {
        const double first = scalingSummary_.Sizes.front().Edge;
        const double last = scalingSummary_.Sizes.back().Edge;
        auto* exact = Keyed<QLineSeries>(peakChart_, "exact", kExactLine);
        exact->setName(tr("slope 7/4 (exact \u03b3/\u03bd)"));
        // Through the points' middle (in logs), to compare slopes only.
        const double meanX = sumX / peaks.size(), meanY = sumY / peaks.size();
        // The amplitude is chosen so that the line passes through the mean point: with means 1.5
        // and 1.9 and slope 1.75 the intercept is 1.9 - 2.625 = -0.725, and the line is back at
        // 1.9 for x = 1.5.
        exact->replace(PowerLine(std::pow(10.0, meanY - ising::kExactGammaOverNu * meanX),
                                 ising::kExactGammaOverNu, first, last));
        if (peakFit.Found) {
            auto* fit = Keyed<QLineSeries>(peakChart_, "fit", kFit);
            fit->setName(tr("fit: slope %1").arg(WithError(peakFit.Slope, peakFit.SlopeError, 2)));
            fit->replace(PowerLine(peakFit.Amplitude, peakFit.Slope, first, last));
        }
    }
    peakChart_->SetErrorBars(peakBarred, peakErrors, kBars);
    peakChart_->FitAxes();
    DrawSlowing();

    // The numbers a student checks, each beside its exact value.
    QStringList lines;
    // This is true for an empty list as well, so the test for no results has to come before it
    // below.
    const bool oneTemperature =
        std::all_of(scalingSummary_.Sizes.begin(), scalingSummary_.Sizes.end(),
                    [](const ising::SizeSummary& size) { return size.Temperatures.size() < 2; });
    if (scalingShown_.Results.empty()) {
        lines << (scaling_.Active() ? tr("Running the sizes\u2026") : tr("No sizes run yet."));
    } else if (oneTemperature) {
        lines << tr(
            "One temperature per size: the crossings of U4 and the peaks of \u03c7 need "
            "several.");
    } else {
        QStringList found;
        for (const ising::SizePairCrossing& c : scalingSummary_.Crossings) {
            const QString pair = tr("L = %1 and %2").arg(c.Smaller).arg(c.Larger);
            // A pair has three outcomes: no crossing within the temperatures run, a crossing with
            // its error and the way it was found, or a crossing whose error is unknown and is
            // therefore not printed.
            if (!c.Crossing.Found)
                found << tr("%1 do not cross between the temperatures run").arg(pair);
            else if (c.Crossing.ErrorKnown)
                found << (c.Reweighted ? tr("%1 at T = %2 (reweighted curves)")
                                       : tr("%1 at T = %2 (straight lines)"))
                             .arg(pair, WithError(c.Crossing.Temperature, c.Crossing.Error, 4));
            else
                found << tr("%1 at T = %2 (too short for an error)")
                             .arg(pair)
                             .arg(c.Crossing.Temperature, 0, 'f', 4);
        }
        lines << tr("<b>U4 crossings</b>: %1; exact Tc = %2.")
                     .arg(found.isEmpty() ? tr("none yet") : found.join("; "))
                     .arg(tc, 0, 'f', 4);
        lines << PeakLines();
    }
    QStringList slopes;
    // The entries of earlier runs are listed too, so this line can appear while the current run
    // has no result yet. The map keeps the algorithms in the order of their enum values.
    for (const auto& [algorithm, summary] : slowing_)
        slopes << (summary.TauFit.Found
                       ? tr("%1 z = %2")
                             .arg(AlgorithmTitle(algorithm),
                                  WithError(summary.TauFit.Slope, summary.TauFit.SlopeError, 2))
                       : tr("%1: too short to fit z").arg(AlgorithmTitle(algorithm)));
    if (!slopes.isEmpty())
        lines << tr("<b>\u03c4<sub>int</sub> of |m| near Tc</b> grows as L<sup>z</sup>: %1 (in "
                    "sweeps "
                    "of about L\u00b2 spins).")
                     .arg(slopes.join("; "));
    scalingResult_->setText(lines.join("<br>"));
}

// What the peaks of C and chi give, as tamrix-ising --sizes prints it: a
// peak the engine could not find is named with its reason, not a number.
QString IsingPage::PeakLines() const {
    QStringList lines;
    QStringList missing, waiting;
    for (const ising::SizeSummary& size : scalingSummary_.Sizes) {
        // Peaks not yet known are kept apart from peaks looked for and not found: the first only
        // need a list of sizes, the second have a reason to show.
        if (!size.PeaksKnown) {
            waiting << QString::number(size.Edge);
            continue;
        }
        // The peaks are held by reference into scalingSummary_, which outlives the array, so none
        // is copied.
        const struct {
            QString Name;
            const ising::Peak& Of;
        } all[] = {{tr("C<sub>max</sub>"), size.SizePeaks.HeatCapacity},
                   {tr("\u03c7<sub>max</sub>"), size.SizePeaks.Susceptibility},
                   {tr("\u03c7<sub>m</sub> at Tc"), size.SizePeaks.SusceptibilityOfMAtTc}};
        // The reason comes from the engine as plain text and is escaped, because it ends up in a
        // rich-text label where a "<" would start a tag.
        for (const auto& one : all)
            if (!one.Of.Found)
                missing << tr("L = %1: no %2: %3")
                               .arg(size.Edge)
                               .arg(one.Name,
                                    QString::fromStdString(one.Of.Refusal).toHtmlEscaped());
    }
    // The same sizes mean two things: while the worker is active their peaks are still to come,
    // and after it has stopped they will not.
    if (!waiting.isEmpty())
        lines << (scaling_.Active()
                      ? tr("The peaks of L = %1 come when all of its temperatures have run.")
                      : tr("No peaks for L = %1: the run stopped before all of its temperatures "
                           "had run."))
                     .arg(waiting.join(", "));
    if (!missing.isEmpty()) lines << missing.join("; ") + ".";
    const ising::PeakScaling& fits = scalingSummary_.PeakFits;
    const QString none = tr("needs the peaks of two sizes with error bars");
    QStringList gamma;
    // Each fit names its own range, because a size may have one kind of peak and lack another. The
    // range is built only in the branch where the fit was found.
    gamma << (fits.GammaOverNu.Found
                  ? tr("%1 from \u03c7<sub>max</sub> ~ L<sup>\u03b3/\u03bd</sup> (%2)")
                        .arg(Fitted(fits.GammaOverNu.Slope, fits.GammaOverNu.SlopeError),
                             SizeRange(fits.GammaSizes))
                  : tr("from \u03c7<sub>max</sub> %1").arg(none));
    gamma << (fits.GammaOverNuAtTc.Found
                  ? tr("%1 from \u03c7<sub>m</sub> at the exact Tc (%2)")
                        .arg(Fitted(fits.GammaOverNuAtTc.Slope, fits.GammaOverNuAtTc.SlopeError),
                             SizeRange(fits.GammaAtTcSizes))
                  : tr("from \u03c7<sub>m</sub> at Tc %1").arg(none));
    lines << tr("<b>\u03b3/\u03bd</b> = %1; exact 7/4 = 1.75.").arg(gamma.join(tr(", and ")));
    QStringList rest;
    // Nu is a mean with an error and not a fit, so its known error takes the place of the Found
    // flag tested for the others.
    rest << (fits.Nu.ErrorKnown
                 ? tr("<b>\u03bd</b> = %1 from the shift of \u03c7's peak, T<sub>max</sub> "
                      "\u2212 Tc ~ L<sup>\u22121/\u03bd</sup> (%2); exact 1")
                       .arg(QString::fromStdString(montecarlo::NumberWithError(fits.Nu)),
                            SizeRange(fits.ShiftSizes))
                 : tr("<b>\u03bd</b> %1 above Tc").arg(none));
    // The slope is taken against the natural logarithm of L, and so is the exact value beside it,
    // about 0.4945.
    rest << (fits.HeatCapacity.Found
                 ? tr("<b>C<sub>max</sub> = a + b ln L</b>: b = %1 (%2); exact (8/\u03c0) "
                      "K<sub>c</sub>\u00b2 = %3")
                       .arg(Fitted(fits.HeatCapacity.Slope, fits.HeatCapacity.SlopeError),
                            SizeRange(fits.HeatCapacitySizes))
                       .arg(ising::HeatCapacityLogAmplitude(), 0, 'f', 4)
                 : tr("<b>C<sub>max</sub> = a + b ln L</b> %1").arg(none));
    lines << rest.join("; ") + ".";
    return lines.join("<br>");
}

// One line of points per algorithm, each with its fitted z: the lesson of
// critical slowing down compares them.
void IsingPage::DrawSlowing() {
    ClearKeyed(tauChart_);
    QList<QPointF> barred;
    QList<qreal> errors;
    for (const auto& [algorithm, summary] : slowing_) {
        // Colour and key both come from the enum's value, so an algorithm keeps its colour
        // whichever others have been run and in whatever order.
        const QColor colour = SizeColour(static_cast<std::size_t>(algorithm));
        const QString key = QString::number(static_cast<int>(algorithm));
        QList<QPointF> points;
        for (const ising::SizeSummary& size : summary.Sizes) {
            // A time of zero or below has no logarithm, so such a size is left off the chart.
            if (!size.TauFound || !(size.Tau > 0.0)) continue;
            const QPointF point(std::log10(size.Edge), std::log10(size.Tau));
            points.append(point);
            // An error of zero would draw a bar of no length; the point is then shown without one.
            if (size.TauKnown && size.TauError > 0.0) {
                barred.append(point);
                // The same rule as for the peaks: a time of 40 sweeps with an error of 4 gives 4 /
                // (40 x 2.3026), about 0.043.
                errors.append(size.TauError / (size.Tau * std::log(10.0)));
            }
        }
        auto* series = Keyed<QScatterSeries>(tauChart_, "tau" + key, colour);
        series->setColor(colour);
        series->setName(points.isEmpty() ? QString() : AlgorithmTitle(algorithm));
        series->replace(points);
        // Without a fit the line's series stays as ClearKeyed left it, empty and out of the
        // legend. Testing Sizes protects the front and back reads below.
        if (summary.TauFit.Found && !summary.Sizes.empty()) {
            auto* fit = Keyed<QLineSeries>(tauChart_, "fit" + key, colour);
            fit->setColor(colour);
            fit->setName(tr("%1 fit: z = %2")
                             .arg(AlgorithmTitle(algorithm),
                                  WithError(summary.TauFit.Slope, summary.TauFit.SlopeError, 2)));
            fit->replace(PowerLine(summary.TauFit.Amplitude, summary.TauFit.Slope,
                                   summary.Sizes.front().Edge, summary.Sizes.back().Edge));
        }
    }
    tauChart_->SetErrorBars(barred, errors, kBars);
    tauChart_->FitAxes();
}

// Gives the peaks as measured, not as the logarithms the chart plots. An unknown error leaves its
// field empty, so a row still has four columns and the gap cannot be mistaken for an error of
// zero.
std::string IsingPage::PeakCsv() const {
    std::ostringstream out;
    out << "size,temperature,chi_max,chi_max_error\n";
    for (const ising::SizeSummary& size : scalingSummary_.Sizes) {
        const ising::Peak& chi = size.SizePeaks.Susceptibility;
        if (!size.PeaksKnown || !chi.Found) continue;
        out << size.Edge << ',' << live::CsvNumber(chi.Temperature.Mean) << ','
            << live::CsvNumber(chi.Height.Mean) << ','
            << (chi.Height.ErrorKnown ? live::CsvNumber(chi.Height.StandardError) : std::string())
            << '\n';
    }
    return out.str();
}

// Covers the algorithms kept in slowing_, not just the latest run, so the file matches the chart
// it is exported from. Its rows are in sweeps, without logarithms.
std::string IsingPage::SlowingCsv() const {
    std::ostringstream out;
    out << "algorithm,size,temperature,tau_int_sweeps,tau_int_error\n";
    for (const auto& [algorithm, summary] : slowing_)
        for (const ising::SizeSummary& size : summary.Sizes) {
            if (!size.TauFound) continue;
            out << ising::AlgorithmName(algorithm) << ',' << size.Edge << ','
                << live::CsvNumber(size.TauTemperature) << ',' << live::CsvNumber(size.Tau) << ','
                << (size.TauKnown && size.TauError > 0.0 ? live::CsvNumber(size.TauError)
                                                         : std::string())
                << '\n';
        }
    return out.str();
}

void IsingPage::ShowCumulant(bool final) {
    if (shown_.Size <= 0) return;
    using Clock = std::chrono::steady_clock;
    // A steady clock is used because the waiting time is a difference of two readings, which a
    // change of the system's time must not disturb.
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count();
    // A finished run already carries its averages, so nothing is computed again. A final call
    // without a result, as after an early stop, still summarizes the trace, and does so without
    // waiting.
    const bool fromResult = final && shown_.HasResult;
    // Taking a long run's errors costs time on the window's thread: a run in
    // progress is looked at again only after ten times what the last look took.
    if (!fromResult && !final && now < cumulantDueMs_) return;
    // Widened before multiplying, so that the product is formed in 64 bits and cannot overflow an
    // int for a large edge.
    const std::int64_t sites = static_cast<std::int64_t>(shown_.Size) * shown_.Size;
    // With the automatic choice no fixed number is left out here; Summarize gets zero and is told
    // to find the start from the data.
    const bool fromData = settings_.Equilibration == live::kEquilibrationAuto;
    const std::int64_t discard = fromData ? 0 : settings_.Equilibration;
    // At least two sweeps must remain after the discarded ones: with 1000 left out the trace needs
    // 1002. Leaving here does not move the due time, so the next call looks again at once.
    if (!fromResult && static_cast<std::int64_t>(shown_.Trace.size()) < discard + 2) {
        cumulantLabel_->setText(
            tr("U4: too short yet: the first %1 sweeps are left out").arg(discard));
        return;
    }
    const ising::Observables averages =
        fromResult ? shown_.Result.Averages
                   : ising::Summarize(shown_.Trace, sites, discard, fromData);
    const auto after =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count();
    cumulantCostMs_ = after - now;
    // If the averages took 30 ms, the next look at a run in progress comes 300 ms after this one
    // ended, which keeps the share of the window's time spent here below about a tenth.
    cumulantDueMs_ = after + 10 * cumulantCostMs_;
    // The length test above is not enough: when the start is chosen from the data, fewer than two
    // samples may be left.
    if (averages.Samples < 2) {
        cumulantLabel_->setText(tr("U4: too short yet to average"));
        return;
    }
    QString text = tr("U4 = %1").arg(QString::fromStdString(
        montecarlo::ValueWithError(averages.BinderCumulant, ising::SweepSpacing(averages))));
    // The temperature can be changed during a run, and a cumulant over mixed temperatures belongs
    // to none of them, so the text says so.
    if (!averages.OneTemperature) text += tr(", over sweeps at several temperatures");
    cumulantLabel_->setText(text);
}
