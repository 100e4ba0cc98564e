// The picture and the numbers of one Metropolis step.
#include "lab/MetropolisView.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "lab/LabText.h"
#include "lab/LabWorkers.h"

namespace {

// Explains a single Metropolis step of the gas in words, a picture and a probability bar.
// SetSnapshot copies what it needs from a snapshot, Describe turns the copy into rich text once,
// and paintEvent lays out and draws from these stored fields. The picture goes on the left with
// its colour legend below, the text on the right, and the bar under the text. Until a snapshot
// carries a step, has_ is false and only an introductory text is drawn. The accepted or rejected
// outcome is taken from the step report and never worked out again here.
const QColor kChosen(230, 120, 0);
const QColor kAccepted(20, 140, 60);
const QColor kRejected(200, 30, 30);
const QColor kCheaper(30, 90, 220);  // a neighbour that lowers the energy of the move
const QColor kDearer(220, 40, 30);   // one that raises it

// A whole or grid coordinate in angstroms, one decimal.
QString Angstroms(std::int32_t grid) {
    // Grid coordinates count tenths of an angstrom, so 123 reads as 12.3.
    return QString::number(grid / 10.0, 'f', 1);
}

// An energy in kelvin with a sign where it matters, readable at any size.
QString Kelvin(double value, bool sign = false) {
    QString text;
    const double size = std::abs(value);
    // Zero is kept out of the scientific form, since it would otherwise count as smaller than
    // 0.01; it prints as 0.00.
    if (size != 0.0 && (size >= 1e7 || size < 0.01))
        text = QString::number(value, 'e', 3);
    else
        text = QLocale(QLocale::English).toString(value, 'f', size >= 1000 ? 0 : 2);
    if (sign && value > 0) text.prepend('+');
    // Every hyphen becomes a true minus sign, in the exponent too, and the no-break space keeps
    // the unit on the same line as its number.
    return text.replace('-', QChar(0x2212)) + QStringLiteral("\u00a0K");
}

// Only an exact zero prints as 0; a tiny probability keeps its size in scientific form, so that it
// is not mistaken for an impossible move.
QString Probability(double p) {
    if (p == 0.0) return QStringLiteral("0");
    if (p < 1e-4) return QString::number(p, 'e', 2).replace('-', QChar(0x2212));
    return QString::number(p, 'g', 4);
}

// The exponent dE/T: three significant digits, grouped when large.
QString Exponent(double value) {
    // With three significant digits the general format would turn 1234 into 1.23e+03; here it
    // reads 1,234.
    if (value >= 1000) return QLocale(QLocale::English).toString(value, 'f', 0);
    return QString::number(value, 'g', 3);
}

QString Draw(float u) {
    return QString::number(static_cast<double>(u), 'f', 4);
}

}  // namespace

MetropolisView::MetropolisView(const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // Gives the view a text to paint before the first snapshot arrives.
    Describe();
}

// Takes copies, so a later paint does not depend on the snapshot still existing. Without a step
// the old copies stay in place, but has_ keeps Describe and paintEvent from using them.
void MetropolisView::SetSnapshot(const live::GasSnapshot& snapshot) {
    has_ = snapshot.HasStep && snapshot.Particles > 0;
    if (has_) {
        step_ = snapshot.LastStep;
        changes_ = snapshot.LastStepChanges;
        stepNumber_ = snapshot.StepNumber;
        x_ = snapshot.X;
        y_ = snapshot.Y;
        boxLength_ = snapshot.BoxLength;
        radius_ = snapshot.Radius;
        stepsDone_ = snapshot.Steps;
        rejected_ = snapshot.Rejected;
    }
    // The text must be rebuilt before the repaint, which draws explanation_ as it finds it.
    // update() only schedules painting, so several snapshots in quick succession may share one
    // paint.
    Describe();
    update();
}

// Rebuilds verdict_ and explanation_ from the stored step, in the order of the step itself: choice
// of particle, trial move, energies, probability, decision.
void MetropolisView::Describe() {
    if (!has_) {
        verdict_.clear();
        explanation_ =
            tr("<p><b>One Metropolis step at a time.</b></p>"
               "<p>Press <b>Step</b>, or choose a speed of a few steps a second, to "
               "see each step: the particle chosen, where it would go, what every "
               "neighbour adds to the energy change, and the draw that decides.</p>");
        return;
    }
    const gas::StepReport& s = step_;
    // The report holds 1/T; the test avoids dividing by zero.
    const double temperature = s.InverseTemperature > 0 ? 1.0 / s.InverseTemperature : 0.0;
    // changes_ is taken to hold one entry for each other particle, so 255 entries make the text
    // say "of 256".
    const int others = static_cast<int>(changes_.size());
    QString text;
    text += tr("<p><b>Step %1</b>: particle <b>%2</b> of %3 is chosen by u<sub>1</sub> = %4.</p>")
                .arg(lab::Grouped(stepNumber_))
                .arg(s.Particle)
                .arg(others + 1)
                .arg(Draw(s.U1));
    // Displaced is the point before the box's edge is applied and Trial the point after it. In a
    // box of 200, a move to 205 that comes back in at 5 makes the two differ.
    const bool wrapped = s.DisplacedX != s.TrialX || s.DisplacedY != s.TrialY;
    text += tr("<p>Trial move from (%1, %2) \u00c5 to (%3, %4) \u00c5, drawn by u<sub>2</sub> = %5 "
               "and u<sub>3</sub> = %6%7.</p>")
                .arg(Angstroms(s.OldX), Angstroms(s.OldY), Angstroms(s.TrialX), Angstroms(s.TrialY),
                     Draw(s.U2), Draw(s.U3),
                     wrapped ? tr(", brought back in across the box's edge") : QString());
    // A blocked move has no energies worth showing, so this branch skips both them and the
    // probability.
    if (s.Blocked) {
        text +=
            tr("<p>Another particle already sits on the trial point: with the hard core on, "
               "the move is refused without looking at the energy.</p>");
        verdict_ = tr("rejected: the trial point is taken");
        text += tr("<p>u<sub>4</sub> = %1 is drawn all the same. <b style='color:%2'>Rejected</b>: "
                   "the particle stays where it was.</p>")
                    .arg(Draw(s.U4), kRejected.name());
    } else {
        text +=
            tr("<p>Its energy with the other %1: before E<sub>o</sub> = %2, after E<sub>n</sub> "
               "= %3, so <b>\u0394E = %4</b>.</p>")
                .arg(others)
                .arg(Kelvin(s.OldEnergy), Kelvin(s.NewEnergy), Kelvin(s.EnergyChange, true));
        // Energies are in kelvin, so this product is a pure number: a rise of 300 K at T = 150 K
        // gives 2, and e to the minus 2 is about 0.1353.
        const double exponent = s.EnergyChange * s.InverseTemperature;
        // An unchanged energy belongs here too, since e to the power 0 is already 1.
        if (s.EnergyChange <= 0) {
            text +=
                tr("<p>\u0394E \u2264 0: the move does not raise the energy, so "
                   "<b>p = min(1, e<sup>\u2212\u0394E/T</sup>) = 1</b>: it is always taken.</p>");
        } else {
            text += tr("<p><b>p = min(1, e<sup>\u2212\u0394E/T</sup>)</b> = e<sup>\u2212%1</sup> = "
                       "<b>%2</b> at T = %3.</p>")
                        .arg(Exponent(exponent), Probability(s.AcceptanceProbability()),
                             QString::number(temperature, 'g', 6) + QStringLiteral("\u00a0K"));
        }
        // A move that does not raise the energy shows a plain 1, in line with the paragraph above
        // it.
        const QString p =
            s.EnergyChange <= 0 ? QStringLiteral("1") : Probability(s.AcceptanceProbability());
        if (s.Accepted) {
            verdict_ = tr("accepted");
            text += tr("<p>u<sub>4</sub> = %1 \u2264 p = %2: <b style='color:%3'>accepted</b>, the "
                       "particle moves.</p>")
                        .arg(Draw(s.U4), p, kAccepted.name());
        } else {
            verdict_ = tr("rejected");
            text += tr("<p>u<sub>4</sub> = %1 &gt; p = %2: <b style='color:%3'>rejected</b>, the "
                       "particle stays where it was.</p>")
                        .arg(Draw(s.U4), p, kRejected.name());
        }
    }
    // The totals belong to the end of the run so far. If the run has gone on past the step shown,
    // they would not match it and are left out.
    if (stepNumber_ == stepsDone_) {
        // Accepted steps are not stored but derived: 400 steps with 100 rejected give 300 accepted
        // and a fraction of 0.2500.
        const std::int32_t accepted = stepsDone_ - rejected_;
        text +=
            tr("<p>So far %1 accepted and %2 rejected of %3 steps (fraction rejected %4).</p>")
                .arg(lab::Grouped(accepted), lab::Grouped(rejected_), lab::Grouped(stepsDone_))
                .arg(stepsDone_ > 0 ? static_cast<double>(rejected_) / stepsDone_ : 0.0, 0, 'f', 4);
    }
    explanation_ = text;
}

void MetropolisView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF all = rect().adjusted(6, 6, -6, -6);
    // The square is limited by the height, less 24 pixels for the legend, and by 45% of the width,
    // which leaves the text the larger part. An inner area of 800 by 400 gives min(376, 360) =
    // 360.
    const qreal side = has_ ? std::min(all.height() - 24, all.width() * 0.45) : 0.0;
    const QRectF picture(all.left(), all.top(), side, side);
    const qreal textLeft = has_ ? picture.right() + 12 : all.left();
    // Height kept free below the text for the bar; with no step there is no bar and the text gets
    // all of it.
    const qreal barHeight = has_ ? 58 : 0;
    const QRectF textArea(textLeft, all.top(), all.right() - textLeft, all.height() - barHeight);

    if (has_) {
        PaintPicture(painter, picture);
        // The colours of the neighbours, under the picture.
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        painter.setFont(small);
        const QRectF legend(picture.left(), picture.bottom() + 2, picture.width(), 20);
        painter.setPen(kCheaper);
        painter.drawText(legend, Qt::AlignLeft | Qt::AlignVCenter, tr("\u25cf lowers \u0394E"));
        painter.setPen(kDearer);
        painter.drawText(legend, Qt::AlignRight | Qt::AlignVCenter, tr("raises \u0394E \u25cf"));
        painter.setFont(font());
    }

    QTextDocument document;
    document.setDefaultFont(font());
    document.setHtml(explanation_);
    // The width has to be fixed before the height is measured, because line wrapping decides the
    // height.
    document.setTextWidth(textArea.width());
    // A narrow view gets smaller type rather than a cut explanation.
    for (int i = 0; i < 4 && document.size().height() > textArea.height(); ++i) {
        // Each round takes 10% off and lays the text out again; after four rounds the type is at
        // about 66% of its size.
        QFont smaller = document.defaultFont();
        smaller.setPointSizeF(smaller.pointSizeF() * 0.9);
        document.setDefaultFont(smaller);
    }
    painter.save();
    // A QTextDocument draws from its own origin, so the painter is moved to the text area and then
    // put back for the bar, which uses widget coordinates.
    painter.translate(textArea.topLeft());
    // The rectangle also clips: text still too tall after shrinking is cut off here instead of
    // running into the bar.
    document.drawContents(&painter, QRectF(0, 0, textArea.width(), textArea.height()));
    painter.restore();

    if (has_)
        PaintBar(painter,
                 QRectF(textLeft, all.bottom() - barHeight + 4, textArea.width(), barHeight - 4));
}

// The neighbourhood of the move: every particle as an outline, the chosen one
// filled, its trial point dashed with an arrow, the neighbours tinted by their
// share of the energy change.
void MetropolisView::PaintPicture(QPainter& painter, const QRectF& area) const {
    const gas::StepReport& s = step_;
    // A radius of at least 1 keeps the margin, and so the width of the view, above zero even for a
    // move of no length.
    const double r = std::max(1.0, static_cast<double>(radius_));
    const bool wrapped = s.DisplacedX != s.TrialX || s.DisplacedY != s.TrialY;
    // The part of the box shown, in grid units: the move and a few particle
    // widths around it, square; the whole box when the move wraps.
    double left = std::min(s.OldX, s.TrialX), right = std::max(s.OldX, s.TrialX);
    double bottom = std::min(s.OldY, s.TrialY), top = std::max(s.OldY, s.TrialY);
    const double margin = 7 * r;
    // A move of 20 along x with a radius of 10 shows a square of 20 + 2 * 70 = 160 grid units.
    double side = std::max(right - left, top - bottom) + 2 * margin;
    double cx = (left + right) / 2, cy = (bottom + top) / 2;
    const double box = std::max(1, boxLength_);
    if (wrapped || side >= box) {
        // One radius is added on each side so that particles centred on the box's edge are drawn
        // whole.
        side = box + 2 * r;
        cx = cy = box / 2;
    } else {
        // Shifts the view so that it reaches at most one radius past the box. With side 160,
        // radius 10 and box 1000, the centre stays between 70 and 930. The lower bound cannot
        // exceed the upper one, because this branch only runs when side is less than box.
        cx = std::clamp(cx, side / 2 - r, box + r - side / 2);
        cy = std::clamp(cy, side / 2 - r, box + r - side / 2);
    }
    const double scale = area.width() / side;
    // Maps grid units to pixels. The y axis is turned over, since grid y grows upwards and widget
    // y downwards.
    auto at = [&](double gx, double gy) {
        return QPointF(area.left() + (gx - (cx - side / 2)) * scale,
                       area.bottom() - (gy - (cy - side / 2)) * scale);
    };
    const double pr = r * scale;

    painter.save();
    // Discs and arrows may reach outside the square; the clip holds until the restore near the
    // end.
    painter.setClipRect(area);
    painter.fillRect(area, palette().color(QPalette::Base));
    painter.setPen(QPen(QColor(150, 150, 150), 1, Qt::DashLine));
    painter.drawRect(QRectF(at(0, box), at(box, 0)));

    // The largest share sets the scale of the tints, on a logarithmic scale
    // in units of kT: shares of 1 K and of 10^4 K must both be seen.
    const double temperature = s.InverseTemperature > 0 ? 1.0 / s.InverseTemperature : 1.0;
    double largest = 0.0;
    for (const gas::PairChange& c : changes_)
        largest = std::max(largest, std::abs(c.After - c.Before));
    // log1p gives exactly 0 when no share differs from zero, and the code below takes that as
    // nothing to tint.
    const double strongest = std::log1p(largest / temperature);
    // Particle numbers start at 1, so slot 0 stays unused and the vector is one longer than x_.
    std::vector<double> tint(x_.size() + 1, 0.0);
    // After a blocked move the tints all stay zero, so every neighbour is drawn as a bare outline.
    if (!s.Blocked && strongest > 0)
        for (const gas::PairChange& c : changes_)
            if (c.Particle >= 1 && static_cast<std::size_t>(c.Particle) < tint.size())
                tint[static_cast<std::size_t>(c.Particle)] = c.After - c.Before;

    for (std::size_t i = 0; i < x_.size(); ++i) {
        const auto particle = static_cast<std::int32_t>(i + 1);
        // The chosen particle is drawn last, on top of its neighbours and the arrow.
        if (particle == s.Particle) continue;
        const QPointF centre = at(x_[i], y_[i]);
        // The area is widened by one disc radius, so a disc whose centre lies just outside still
        // shows its visible part.
        if (!area.adjusted(-pr, -pr, pr, pr).contains(centre)) continue;
        const double share = tint[i + 1];
        // Runs from 0 to 1, the largest share giving 1. At T = 100 K with a largest share of 10000
        // K, a share of 100 K gives 0.693 / 4.615, about 0.15, where a linear scale would give
        // only 0.01.
        const double strength =
            strongest > 0 ? std::log1p(std::abs(share) / temperature) / strongest : 0.0;
        // Shares too small to matter beside the largest stay untinted.
        if (strength >= 0.03) {
            // A share is the pair energy after the move minus that before it, so a negative one
            // lowers the total.
            QColor fill = share < 0 ? kCheaper : kDearer;
            fill.setAlphaF(std::clamp(0.1 + 0.8 * strength, 0.0, 0.9));
            painter.setBrush(fill);
        } else {
            painter.setBrush(Qt::NoBrush);
        }
        painter.setPen(QPen(QColor(90, 90, 90), 1));
        painter.drawEllipse(centre, pr, pr);
    }

    const QPointF from = at(s.OldX, s.OldY);
    const QPointF displaced = at(s.DisplacedX, s.DisplacedY);
    const QPointF trial = at(s.TrialX, s.TrialY);
    const QColor verdict = s.Accepted ? kAccepted : kRejected;
    // The arrow of the trial move. A move across the box's edge leaves on one
    // side and comes back in on the other: two arrows, the second to the trial point.
    const QPen arrowPen(verdict, 2.2, s.Accepted ? Qt::SolidLine : Qt::DashLine, Qt::RoundCap);
    // Draws a line in the verdict's colour, with a filled tip at its end if head is set.
    auto arrow = [&](QPointF start, QPointF end, bool head) {
        painter.setPen(arrowPen);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(start, end);
        const QPointF direction = end - start;
        const double length = std::hypot(direction.x(), direction.y());
        // Also guards the division below: a line of a pixel or less has no usable direction.
        if (!head || length <= 1) return;
        const QPointF unit = direction / length;
        const QPointF normal(-unit.y(), unit.x());
        // The tip is never longer than half the line, so a short move still shows a shaft.
        const double size = std::min(12.0, length / 2);
        QPainterPath tip;
        tip.moveTo(end);
        tip.lineTo(end - unit * size + normal * size * 0.45);
        tip.lineTo(end - unit * size - normal * size * 0.45);
        tip.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(verdict);
        painter.drawPath(tip);
    };
    if (wrapped) {
        arrow(from, displaced, false);
        // The second arrow has the same direction and length as the first but ends at the trial
        // point. From 195 to 205 in a box of 200, with the trial point at 5, it starts at 5 - 10 =
        // -5, outside the box, and so appears to come in through the opposite edge.
        arrow(at(s.TrialX - (s.DisplacedX - s.OldX), s.TrialY - (s.DisplacedY - s.OldY)), trial,
              true);
    } else {
        arrow(from, trial, true);
    }
    // Where the particle was and where it would go: the filled one is where it is now.
    const QPointF now = s.Accepted ? trial : from;
    const QPointF other = s.Accepted ? from : trial;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kChosen, 2, Qt::DashLine));
    // The dashed outline goes first, so that after a short move the filled disc lies on top where
    // they overlap.
    painter.drawEllipse(other, pr, pr);
    painter.setBrush(kChosen);
    painter.setPen(QPen(kChosen.darker(140), 2));
    painter.drawEllipse(now, pr, pr);
    // A cross marks the refused trial point, at least 4 pixels each way so that it can be seen on
    // small discs.
    if (!s.Accepted) {
        painter.setPen(QPen(kRejected, 2.5));
        const double c = std::max(4.0, pr * 0.6);
        painter.drawLine(trial + QPointF(-c, -c), trial + QPointF(c, c));
        painter.drawLine(trial + QPointF(-c, c), trial + QPointF(c, -c));
    }
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRectF(now.x() + pr + 2, now.y() - pr - 16, 60, 16), Qt::AlignLeft,
                     QString::number(s.Particle));
    // Ends the clip before the frame is drawn, so that its line is not cut at the edge of the
    // square.
    painter.restore();
    painter.setPen(QPen(QColor(120, 120, 120), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area);
}

// The draw against the probability: [0, p] accepts, (p, 1] rejects, and u
// falls where it falls.
void MetropolisView::PaintBar(QPainter& painter, const QRectF& area) const {
    const gas::StepReport& s = step_;
    // A blocked move has p = 0 whatever its energies, which makes the whole bar red; otherwise an
    // energy that does not rise gives 1, the same rule the text follows.
    const double p = s.Blocked ? 0.0 : (s.EnergyChange <= 0 ? 1.0 : s.AcceptanceProbability());
    // The inset of 8 pixels on each side leaves room for half of the 16-pixel boxes that centre 0
    // and 1 under the bar's ends.
    const QRectF bar(area.left() + 8, area.top() + 18, area.width() - 16, 14);
    // Where accepting ends: on a bar 200 pixels wide, p = 0.25 puts it 50 pixels from the left.
    const double split = bar.left() + bar.width() * p;
    painter.setPen(Qt::NoPen);
    QColor accept = kAccepted, reject = kRejected;
    accept.setAlpha(110);
    reject.setAlpha(90);
    painter.fillRect(QRectF(bar.left(), bar.top(), split - bar.left(), bar.height()), accept);
    painter.fillRect(QRectF(split, bar.top(), bar.right() - split, bar.height()), reject);
    painter.setPen(QPen(QColor(80, 80, 80), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bar);

    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    painter.setFont(small);
    painter.drawText(QRectF(bar.left() - 8, bar.bottom() + 2, 16, 14), Qt::AlignCenter, "0");
    painter.drawText(QRectF(bar.right() - 8, bar.bottom() + 2, 16, 14), Qt::AlignCenter, "1");
    painter.setPen(kAccepted.darker(130));
    // A part of 60 pixels or less goes without its word, which might not fit there.
    if (split - bar.left() > 60)
        painter.drawText(QRectF(bar.left(), bar.top(), split - bar.left(), bar.height()),
                         Qt::AlignCenter, tr("accept"));
    painter.setPen(kRejected.darker(120));
    if (bar.right() - split > 60)
        painter.drawText(QRectF(split, bar.top(), bar.right() - split, bar.height()),
                         Qt::AlignCenter, tr("reject"));
    // p under the bar where it does not sit on 0 or 1.
    painter.setPen(QPen(Qt::black, 1));
    // Needs more than 14 pixels on either side, so that the p does not run into the 0 or the 1.
    if (split - bar.left() > 14 && bar.right() - split > 14)
        painter.drawText(QRectF(split - 40, bar.bottom() + 2, 80, 14), Qt::AlignCenter,
                         QStringLiteral("p"));

    // u above the bar, with a pointer down to it.
    const double ux = bar.left() + bar.width() * static_cast<double>(s.U4);
    QPainterPath pointer;
    // The tip reaches 2 pixels into the bar, and the line drawn below carries the mark of u across
    // its full height.
    pointer.moveTo(ux, bar.top() + 2);
    pointer.lineTo(ux - 6, bar.top() - 8);
    pointer.lineTo(ux + 6, bar.top() - 8);
    pointer.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPath(pointer);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(QPointF(ux, bar.top()), QPointF(ux, bar.bottom()));
    const QString label = QStringLiteral("u\u2084 = ") + Draw(s.U4);
    const double width = painter.fontMetrics().horizontalAdvance(label) + 6;
    // Centres the label over the pointer but holds it inside the area when u is close to 0 or 1.
    const double labelLeft = std::clamp(ux - width / 2, area.left(), area.right() - width);
    painter.drawText(QRectF(labelLeft, bar.top() - 24, width, 14), Qt::AlignCenter, label);
    painter.setFont(font());
}
