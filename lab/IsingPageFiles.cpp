// The Ising page's words and files: the captions that name a run or a sweep,
// the report's section, and everything the page saves.
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "ising/ExactSolution.h"
#include "lab/IsingPage.h"
#include "lab/LabFiles.h"
#include "lab/LabText.h"
#include "live/LabCsv.h"

namespace {

// Puts the page's shown results into words and onto disk. The two captions turn stored settings
// into one sentence each, and ReportHtml sets those sentences above the numbers, with the exact
// lattice values computed afresh for each row of the sweep. SaveAll writes the pictures first and
// the CSV tables after them, and returns the paths; ReportHtml takes such a list to place
// pictures. They share the snapshots shown_, sweepShown_ and scalingShown_, which they read and
// leave unchanged.
bool WriteText(const QString& path, const std::string& text) {
    std::string error;
    return lab::WriteWholeFile(path.toStdString(), text, error);
}

// The sweeps a run leaves out, in a caption's words.
QString DiscardText(std::int64_t equilibration) {
    // The automatic setting is a marker, not a count of sweeps, so it must be tested before the
    // value is formatted as a number.
    return equilibration == live::kEquilibrationAuto
               ? QObject::tr("the first sweeps, as many as its |m| and E chose,")
               : QObject::tr("the first %1").arg(lab::Grouped(equilibration));
}

}  // namespace

// The wording comes from settings_, not from the input boxes, except that the start's name is
// looked up in start_ by the enum's value: the list's entries must keep the enum's order.
QString IsingPage::RunCaption() const {
    const live::IsingSettings& s = settings_;
    QString text = tr("Tamrix Lab Ising run: L = %1, T = %2 J/k, %3 sweeps (%4 left out of the "
                      "averages), start %5, %6 generator")
                       .arg(s.Size)
                       .arg(lab::Figure(s.Temperature))
                       .arg(lab::Grouped(s.Sweeps), DiscardText(s.Equilibration),
                            start_->itemText(static_cast<int>(s.Start)),
                            QString::fromLatin1(montecarlo::GeneratorName(s.Source)));
    // The seed is named only for the independent generator.
    if (s.Source == montecarlo::Generator::Independent) text += tr(", seed %1").arg(s.Seed);
    return text;
}

QString IsingPage::SweepCaption() const {
    const live::IsingSettings& s = sweepSettings_;
    QString text =
        tr("Tamrix Lab Ising sweep: L = %1, T from %2 to %3 J/k in %4 points, %5 sweeps per point "
           "(%6 left out), start %7, %8 generator")
            .arg(s.Size)
            .arg(lab::Figure(sweepFrom_->value()), lab::Figure(sweepTo_->value()))
            .arg(sweepShown_.Total > 0 ? static_cast<int>(sweepShown_.Total)
                                       : sweepPoints_->value())
            .arg(lab::Grouped(s.Sweeps), DiscardText(s.Equilibration),
                 start_->itemText(static_cast<int>(s.Start)),
                 QString::fromLatin1(montecarlo::GeneratorName(s.Source)));
    if (s.Source == montecarlo::Generator::Independent) text += tr(", seeds from %1").arg(s.Seed);
    return text;
}

QString IsingPage::ReportHtml(const QStringList& written) const {
    QString html = "<h2>" + tr("Ising magnet") + "</h2>\n";
    // Escaping matters here: the averages contain <|m|> and <E>, which a browser would otherwise
    // take for tags.
    auto paragraph = [](const QString& text) { return "<p>" + text.toHtmlEscaped() + "</p>\n"; };
    // A size of zero means that no run has been shown, so the section is left out.
    if (shown_.Size > 0) {
        html += "<h3>" + tr("Run") + "</h3>\n" + paragraph(RunCaption());
        html += paragraph(runLabel_->text());
        if (shown_.HasResult) {
            const ising::Observables& a = shown_.Result.Averages;
            const montecarlo::SampleSpacing sweeps = ising::SweepSpacing(a);
            auto value = [&](const montecarlo::MeanAndError& v, std::string_view unit) {
                return QString::fromStdString(montecarlo::ValueWithError(v, sweeps, unit));
            };
            // Sweeps are counted from 1 here: with 1000 left out and 9000 samples the text reads
            // "sweeps 1001 to 10000".
            html += paragraph(tr("Averages over sweeps %1 to %2%3: <|m|> = %4; <E>/N = %5; C/N = "
                                 "%6; \u03c7/N = %7")
                                  .arg(a.EquilibrationSweeps + 1)
                                  .arg(a.EquilibrationSweeps + static_cast<qint64>(a.Samples))
                                  .arg(a.EquilibrationFromData
                                           ? tr(" (the start chosen from the run's |m| and E)")
                                           : QString())
                                  .arg(value(a.AbsMagnetisation, {}), value(a.EnergyPerSpin, "J"),
                                       value(a.HeatCapacity, "k"), value(a.Susceptibility, "/J")));
        }
    }
    if (!sweepShown_.Results.empty()) {
        html += "<h3>" + tr("Temperature sweep") + "</h3>\n" + paragraph(SweepCaption());
        html +=
            "<table>\n<tr><th>T (J/k)</th><th>&lt;|m|&gt;</th><th>&lt;E&gt;/N (J)</th>"
            "<th>exact &lt;E&gt;/N, this L</th><th>C/N (k)</th><th>exact C/N, this "
            "L</th><th>\u03c7/N (1/J)</th></tr>\n";
        // Edge and temperature are taken from each result itself, so the exact columns match the
        // row even if the boxes have changed since.
        for (const ising::ExperimentResult& r : sweepShown_.Results) {
            const ising::Observables& a = r.Averages;
            const ising::FiniteLatticeAverages exact =
                ising::KaufmanAverages(r.Settings.Edge, r.Settings.Temperature);
            // A mean without a known error says so in words; printing the error field would
            // suggest a precision that was not measured.
            auto cell = [](const montecarlo::MeanAndError& m) {
                return "<td>" + lab::Figure(m.Mean) +
                       (m.ErrorKnown ? " \u00b1 " + lab::Figure(m.StandardError)
                                     : tr(" (too short)")) +
                       "</td>";
            };
            html += "<tr><td>" + lab::Figure(r.Settings.Temperature) + "</td>" +
                    cell(a.AbsMagnetisation) + cell(a.EnergyPerSpin) + "<td>" +
                    lab::Figure(exact.EnergyPerSpin) + "</td>" + cell(a.HeatCapacity) + "<td>" +
                    lab::Figure(exact.HeatCapacityPerSpin) + "</td>" + cell(a.Susceptibility) +
                    "</tr>\n";
        }
        html += "</table>\n";
    }
    // The label's text goes in unescaped because DrawScaling already writes it as HTML, with its
    // own tags and line breaks.
    if (!scalingShown_.Results.empty())
        html += "<h3>" + tr("Finite-size scaling") + "</h3>\n" + paragraph(ScalingCaption()) +
                "<p>" + scalingResult_->text() + "</p>\n";
    if (shown_.Size == 0 && sweepShown_.Results.empty() && scalingShown_.Results.empty())
        html += paragraph(tr("No Ising run or sweep was made."));
    html += ReportPictures(written);
    return html;
}

// Stops at the first failure and returns what was written before it, with error set; on success
// error is left untouched. A picture enters the list only once both its PNG and its SVG are
// written.
QStringList IsingPage::SaveAll(const QString& folder, QString& error) {
    QStringList written;
    QList<std::pair<QString, const Picture*>> pictures;
    // Dropping five characters removes the ending "Chart": the object name scalingPeakChart gives
    // ising-scalingpeak. A chart with another ending would lose part of its real name.
    for (LabChart* chart : Charts())
        pictures.append({folder + "/ising-" + chart->objectName().chopped(5).toLower(), chart});
    if (spins_->Size() > 0) pictures.append({folder + "/ising-spins", spins_});
    for (const auto& [name, picture] : pictures) {
        if (!picture->SavePng(name + ".png") || !picture->SaveSvg(name + ".svg")) {
            error = tr("Could not write %1 in %2.").arg(QFileInfo(name).fileName(), folder);
            return written;
        }
        written << name + ".png" << name + ".svg";
    }
    // The tables are written whether or not there are results. The sizes' table has the moments'
    // columns regardless of the algorithm, while the sweep's table has them only for a cluster
    // update.
    const std::pair<QString, std::string> files[] = {
        {folder + "/ising-trace.csv", live::IsingTraceCsv(shown_)},
        {folder + "/ising-sweep.csv", live::SweepCsv(sweepShown_, SweepMoments())},
        {folder + "/ising-sizes.csv", live::SweepCsv(scalingShown_, true)},
    };
    for (const auto& [path, text] : files) {
        if (!WriteText(path, text)) {
            error = tr("Could not write %1.").arg(path);
            return written;
        }
        written << path;
    }
    return written;
}
