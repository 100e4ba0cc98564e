// The lab's charts: round ticks from the tick chooser on category axes (so a
// label can say "50k"), a legend laid out and painted here rather than by Qt
// Charts (which shortens names that do not fit), and pictures drawn from an
// unshown copy of the chart laid out at the picture's own size.
#include "lab/LabChart.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QSpinBox>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <limits>

#include "lab/LabFiles.h"

// ---- Legend layout ---------------------------------------------------------

namespace {

// All four measures derive from the font, so the legend keeps its proportions at any text size. A
// font 10 units high gives an 18 wide swatch, a gap of 4 before the text and 10 between entries.
struct LegendMetrics {
    qreal swatch, pad, spacing, line;
    explicit LegendMetrics(const QFontMetricsF& metrics)
        : swatch(metrics.height() * 1.8),
          pad(metrics.height() * 0.4),
          spacing(metrics.height() * 1.0),
          line(metrics.lineSpacing()) {}
};

// Breaks text into lines no wider than `width`: at spaces, and inside a word
// only when the word alone is wider.
QStringList WrapText(const QString& text, const QFontMetricsF& metrics, qreal width) {
    QStringList lines;
    QString current;
    // Cuts the longest fitting prefix off an overwide word until the rest fits. Each piece has at
    // least one character, so the loop ends even when a single character is wider than the line.
    // The rest is returned rather than added to lines, so the next word can still join it.
    auto breakWord = [&](QString word) {
        while (metrics.horizontalAdvance(word) > width && word.size() > 1) {
            int take = 1;
            while (take < word.size() && metrics.horizontalAdvance(word.left(take + 1)) <= width)
                ++take;
            lines << word.left(take);
            word = word.mid(take);
        }
        return word;
    };
    // Runs of spaces collapse to one here, because empty parts are dropped and words are rejoined
    // with a single space.
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        const QString joined = current.isEmpty() ? word : current + ' ' + word;
        if (metrics.horizontalAdvance(joined) <= width) {
            current = joined;
            continue;
        }
        if (!current.isEmpty()) lines << current;
        current = breakWord(word);
    }
    // Empty text still gives one empty line, so a caller can count on a first line being there.
    if (!current.isEmpty() || lines.isEmpty()) lines << current;
    return lines;
}

}  // namespace

// Flows entries left to right and starts a new row when the next one would cross the width. With
// width 100, spacing 10 and entries 60 wide, the second would start at 70 and end at 130, so it
// opens a second row. Positions are relative to the legend's own corner, and Places has one item
// per entry in the same order, which PaintLegend relies on to pair them.
LegendLayout LayOutLegend(const QList<LegendEntry>& entries, const QFont& font, qreal width) {
    const QFontMetricsF metrics(font);
    const LegendMetrics m(metrics);
    LegendLayout layout;
    qreal x = 0, rowTop = 0, rowHeight = 0;
    auto newRow = [&] {
        rowTop += rowHeight;
        rowHeight = 0;
        x = 0;
    };
    for (const LegendEntry& entry : entries) {
        const qreal textWidth = metrics.horizontalAdvance(entry.Name);
        const qreal itemWidth = m.swatch + m.pad + textWidth;
        if (x > 0 && x + itemWidth > width) newRow();
        LegendPlace place;
        if (itemWidth <= width) {
            place.Lines = QStringList{entry.Name};
        } else {
            if (x > 0) newRow();
            // The swatch and its gap come off the width first. The floor of 1 keeps the wrap width
            // positive when the legend is narrower than the swatch.
            place.Lines =
                WrapText(entry.Name, metrics, std::max<qreal>(1, width - m.swatch - m.pad));
        }
        qreal widest = 0;
        for (const QString& line : place.Lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const qreal height = m.line * place.Lines.size();
        // The swatch is one text line high even when the name wraps, so the mark ends up beside
        // the first line.
        place.Swatch = QRectF(x, rowTop, m.swatch, m.line);
        place.Text = QRectF(x + m.swatch + m.pad, rowTop, widest, height);
        layout.Places << place;
        rowHeight = std::max(rowHeight, height);
        x += m.swatch + m.pad + widest + m.spacing;
        // A wrapped entry closes its row, so that no later entry is set beside a block several
        // lines high.
        if (place.Lines.size() > 1) newRow();
    }
    // After a closing newRow the row height is 0 and rowTop already includes it, so the sum holds
    // for an open and a closed last row. With no entries it is 0, which UpdateLegend reads as no
    // legend.
    layout.Height = rowTop + rowHeight;
    return layout;
}

// The font must be the one given to LayOutLegend, since the line breaks and row heights were
// measured with it. The painter's state is restored, so callers can go on drawing with their own
// pen and font.
void PaintLegend(QPainter& painter, const QList<LegendEntry>& entries, const LegendLayout& layout,
                 const QFont& font, const QPointF& origin) {
    painter.save();
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QFontMetricsF metrics(font);
    for (qsizetype i = 0; i < entries.size() && i < layout.Places.size(); ++i) {
        const LegendEntry& entry = entries[i];
        const LegendPlace& place = layout.Places[i];
        const QRectF swatch = place.Swatch.translated(origin);
        const qreal middle = swatch.center().y();
        if (entry.Mark == LegendMark::Point) {
            painter.setPen(QPen(entry.Colour, 1));
            painter.setBrush(entry.Colour);
            const qreal r = metrics.height() * 0.22;
            painter.drawEllipse(QPointF(swatch.center().x(), middle), r, r);
        } else {
            QPen pen(entry.Colour, 2);
            if (entry.Mark == LegendMark::DashedLine) pen.setStyle(Qt::DashLine);
            painter.setPen(pen);
            painter.drawLine(QPointF(swatch.left() + 1, middle),
                             QPointF(swatch.right() - 1, middle));
        }
        painter.setPen(Qt::black);
        const QRectF text = place.Text.translated(origin);
        // drawText with a point takes the baseline, not the top of the text, so the ascent is
        // added to each line's top.
        for (qsizetype line = 0; line < place.Lines.size(); ++line)
            painter.drawText(
                QPointF(text.left(), text.top() + line * metrics.lineSpacing() + metrics.ascent()),
                place.Lines[line]);
    }
    painter.restore();
}

// ---- Exports ---------------------------------------------------------------

QSizeF ExportSize::Logical() const {
    // The size the paint function draws in, as opposed to the pixels stored. At a scale of 2, a
    // picture of 1600 by 1200 pixels is laid out as 800 by 600 and then enlarged, so text and
    // lines grow with it.
    return QSizeF(Pixels.width() / Scale(), Pixels.height() / Scale());
}

// These limits match the spin box ranges in AskExportSize; change both together, or the dialog
// will offer sizes that the save functions refuse.
bool ExportSize::Valid() const {
    return Pixels.width() >= 100 && Pixels.height() >= 100 && Pixels.width() <= 10000 &&
           Pixels.height() <= 10000 && DotsPerInch >= 48 && DotsPerInch <= 1200;
}

// The size passed in supplies the starting values and receives the answer. Cancelling returns
// false and leaves it untouched.
bool AskExportSize(QWidget* parent, ExportSize& size) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QObject::tr("Picture Size"));
    auto* form = new QFormLayout(&dialog);
    auto* width = new QSpinBox;
    auto* height = new QSpinBox;
    auto* resolution = new QSpinBox;
    width->setObjectName("exportWidthBox");
    height->setObjectName("exportHeightBox");
    resolution->setObjectName("exportResolutionBox");
    // A spin box clamps what it is given to its range, so the ranges are set before the values; a
    // starting width of 50 would show as 100.
    for (QSpinBox* box : {width, height}) {
        box->setRange(100, 10000);
        box->setSuffix(QObject::tr(" px"));
        box->setSingleStep(100);
    }
    resolution->setRange(48, 1200);
    resolution->setSuffix(QObject::tr(" dpi"));
    width->setValue(size.Pixels.width());
    height->setValue(size.Pixels.height());
    resolution->setValue(size.DotsPerInch);
    form->addRow(QObject::tr("Width"), width);
    form->addRow(QObject::tr("Height"), height);
    form->addRow(QObject::tr("Resolution"), resolution);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return false;
    size.Pixels = QSize(width->value(), height->value());
    size.DotsPerInch = resolution->value();
    return size.Valid();
}

// The picture is encoded in memory and only then written, so a failed encoding never touches the
// file at the path. False covers an invalid size, a failed allocation, a failed encoding and a
// failed write alike.
bool SavePicturePng(const QString& path, const ExportSize& size,
                    const std::function<void(QPainter&, const QRectF&)>& paint) {
    if (!size.Valid()) return false;
    QImage image(size.Pixels, QImage::Format_ARGB32_Premultiplied);
    // The largest valid picture, 10000 by 10000 pixels at four bytes each, takes 400 MB. QImage
    // reports a failed allocation by being null, not by throwing.
    if (image.isNull()) return false;
    image.fill(Qt::white);
    // PNG stores its resolution per metre, and an inch is 0.0254 m: 96 dpi becomes 3779.5, rounded
    // to 3780.
    const int dotsPerMeter = static_cast<int>(std::lround(size.DotsPerInch / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // From here the paint function works in logical units, and the scale spreads them over the
    // full pixel size.
    painter.scale(size.Scale(), size.Scale());
    paint(painter, QRectF(QPointF(0, 0), size.Logical()));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
    std::string error;
    return lab::WriteWholeFile(
        path.toStdString(),
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), error);
}

// Works in logical units throughout, so the pixel size and resolution matter only through
// Logical(). As in SavePicturePng, the file is written only once the whole picture is in memory.
bool SavePictureSvg(const QString& path, const ExportSize& size, const QString& title,
                    const std::function<void(QPainter&, const QRectF&)>& paint) {
    if (!size.Valid()) return false;
    const QSizeF logical = size.Logical();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    // The document size takes whole numbers, while the view box keeps the fractions, so drawing
    // coordinates stay exact when the logical size is not whole.
    generator.setSize(logical.toSize());
    generator.setViewBox(QRectF(QPointF(0, 0), logical));
    generator.setResolution(96);
    generator.setTitle(title);
    QPainter painter;
    if (!painter.begin(&generator)) return false;
    painter.fillRect(QRectF(QPointF(0, 0), logical), Qt::white);
    paint(painter, QRectF(QPointF(0, 0), logical));
    // The generator writes out the finished document when painting ends, so the bytes must not be
    // read before this succeeds.
    if (!painter.end()) return false;
    std::string error;
    return lab::WriteWholeFile(
        path.toStdString(),
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), error);
}

// Measures the wrapped text in a box so tall that only the width limits it, then adds half a line
// as a gap. An empty caption takes no room at all, so the chart gets the full height.
qreal CaptionHeight(const QString& caption, const QFont& font, qreal width) {
    if (caption.isEmpty()) return 0;
    const QFontMetricsF metrics(font);
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, caption).height() +
           metrics.height() * 0.5;
}

void PaintCaption(QPainter& painter, const QString& caption, const QFont& font,
                  const QRectF& area) {
    if (caption.isEmpty()) return;
    painter.save();
    painter.setFont(font);
    painter.setPen(QColor(60, 60, 60));
    // Bottom alignment puts the spare half line from CaptionHeight above the text, between chart
    // and caption.
    painter.drawText(area, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignBottom, caption);
    painter.restore();
}

// ---- The chart -------------------------------------------------------------

namespace {

// The legend drawn in the chart's own scene, below the plot, so that the
// view and every picture of the scene show it.
class LegendItem : public QGraphicsItem {
  public:
    QRectF boundingRect() const override { return QRectF(0, 0, width_, layout_.Height); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        PaintLegend(*painter, entries_, layout_, font_, QPointF(0, 0));
    }
    void Set(const QList<LegendEntry>& entries, const LegendLayout& layout, const QFont& font,
             qreal width) {
        // Must come before the members change: boundingRect is computed from width_ and layout_,
        // and the scene has to learn of the old area first.
        prepareGeometryChange();
        entries_ = entries;
        layout_ = layout;
        font_ = font;
        width_ = width;
        update();
    }

  private:
    QList<LegendEntry> entries_;
    LegendLayout layout_;
    QFont font_;
    qreal width_ = 0;
};

constexpr qreal kEdge = 6;  // around the plot and the legend, in logical pixels

// A single string that stands for the whole set of labels, used by SetTicks to see whether
// anything changed.
QString Joined(const lab::AxisTicks& ticks) {
    QStringList labels;
    for (const std::string& label : ticks.Labels) labels << QString::fromStdString(label);
    return labels.join('|');
}

// Does nothing when labels and range are already in place, which spares the chart a new layout on
// repeated calls from ApplyTicks. Labels must be at least as long as Values, as both are read by
// the same index.
void SetTicks(QCategoryAxis* axis, const lab::AxisTicks& ticks) {
    const QString wanted = Joined(ticks);
    if (axis->property("ticks").toString() == wanted && axis->min() == ticks.Min &&
        axis->max() == ticks.Max)
        return;
    // The old categories go first: the axis ignores a label it already has and an end value not
    // above the last one, so new ticks added on top of old ones could be dropped.
    for (const QString& label : axis->categoriesLabels()) axis->remove(label);
    axis->setStartValue(ticks.Min);
    axis->setRange(ticks.Min, ticks.Max);
    for (std::size_t i = 0; i < ticks.Values.size(); ++i)
        axis->append(QString::fromStdString(ticks.Labels[i]), ticks.Values[i]);
    axis->setProperty("ticks", wanted);
}

}  // namespace

// Builds an empty chart with both axes and the legend item in place, so that series can be
// attached straight away. The chart and its scene take ownership of the axes and the legend item.
LabChart::LabChart(const QString& objectName, const QString& title, const QString& xTitle,
                   const QString& yTitle, QWidget* parent)
    : QChartView(parent), axisX_(new QCategoryAxis), axisY_(new QCategoryAxis) {
    setObjectName(objectName);
    QChart* chart = new QChart;
    chart->setTitle(title);
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    for (QCategoryAxis* axis : {axisX_, axisY_}) {
        // Puts each label at its category's end value instead of between two limits, which makes a
        // category axis read like a value axis with free label text.
        axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        axis->setTruncateLabels(false);
    }
    axisX_->setTitleText(xTitle);
    axisY_->setTitleText(yTitle);
    // Titles in the labels' plain weight take less room than Qt's bold, so a
    // small chart cuts none of them.
    for (QCategoryAxis* axis : {axisX_, axisY_}) axis->setTitleFont(axis->labelsFont());
    chart->addAxis(axisX_, Qt::AlignBottom);
    chart->addAxis(axisY_, Qt::AlignLeft);
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(160, 170);
    legendItem_ = new LegendItem;
    scene()->addItem(legendItem_);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &LabChart::ShowMenu);
    // How many labels fit depends on the plot's size, so ticks are chosen again whenever the
    // layout changes it.
    connect(chart, &QChart::plotAreaChanged, this, [this] { ApplyTicks(); });
    ApplyTicks();
}

LabChart::~LabChart() = default;

// The common way in for lines, points and the marker. The series must be in the chart before an
// axis can be attached, and its role must be recorded before UpdateLegend, which reads it to
// decide what to list. Later changes of name or visibility rebuild the legend by themselves, but
// the axes are refitted only by FitAxes.
void LabChart::Attach(QAbstractSeries* series, Role role) {
    chart()->addSeries(series);
    series->attachAxis(axisX_);
    series->attachAxis(axisY_);
    roles_.insert(series, role);
    connect(series, &QAbstractSeries::nameChanged, this, &LabChart::UpdateLegend);
    connect(series, &QAbstractSeries::visibleChanged, this, &LabChart::UpdateLegend);
    UpdateLegend();
}

QLineSeries* LabChart::AddLine(const QString& name, const QColor& color, qreal width) {
    auto* series = new QLineSeries;
    series->setName(name);
    QPen pen(color);
    pen.setWidthF(width);
    series->setPen(pen);
    // The pen and name are set before this, because attaching builds the legend from them.
    Attach(series, Role::Data);
    return series;
}

QScatterSeries* LabChart::AddPoints(const QString& name, const QColor& color) {
    auto* series = new QScatterSeries;
    series->setName(name);
    series->setColor(color);
    series->setBorderColor(color);
    series->setMarkerSize(7);
    Attach(series, Role::Data);
    return series;
}

void LabChart::SetErrorBars(const QList<QPointF>& points, const QList<qreal>& errors,
                            const QColor& color) {
    SetErrorBars(points, errors, QList<QColor>(points.size(), color));
}

// Replaces all earlier bars with one two-point vertical line per point: a point at (3, 10) with an
// error of 2 gives a line from (3, 8) to (3, 12). The shortest of the three lists sets how many
// are looked at. The axes keep their range until FitAxes is called.
void LabChart::SetErrorBars(const QList<QPointF>& points, const QList<qreal>& errors,
                            const QList<QColor>& colors) {
    for (QLineSeries* bar : errorBars_) {
        // The role is keyed by the series' address, so it is dropped before the delete; otherwise
        // a new series at the same address could inherit it. removeSeries hands ownership back,
        // which is why the delete is needed.
        roles_.remove(bar);
        chart()->removeSeries(bar);
        delete bar;
    }
    errorBars_.clear();
    for (qsizetype i = 0; i < points.size() && i < errors.size() && i < colors.size(); ++i) {
        // An error or value that is NaN or infinite gives no bar, though its point may still be in
        // a data series.
        if (!std::isfinite(errors[i]) || !std::isfinite(points[i].y())) continue;
        auto* bar = new QLineSeries;
        bar->setPen(QPen(colors[i], 1.2));
        bar->append(points[i].x(), points[i].y() - errors[i]);
        bar->append(points[i].x(), points[i].y() + errors[i]);
        // Bars bypass Attach, as they never appear in the legend and need not rebuild it one by
        // one.
        chart()->addSeries(bar);
        bar->attachAxis(axisX_);
        bar->attachAxis(axisY_);
        roles_.insert(bar, Role::ErrorBar);
        errorBars_.append(bar);
    }
}

// The first call creates the dashed line; later ones move and rename the same series, and the
// colour counts only on the first.
void LabChart::SetMarker(const QString& name, qreal x, const QColor& color) {
    if (!marker_) {
        marker_ = new QLineSeries;
        QPen pen(color, 1.0);
        pen.setStyle(Qt::DashLine);
        marker_->setPen(pen);
        marker_->setName(name);
        Attach(marker_, Role::Marker);
    }
    marker_->setName(name);
    marker_->replace(QList<QPointF>{{x, axisY_->min()}, {x, axisY_->max()}});
}

// Stretches the marker to the present y range while keeping its x, so it crosses the whole plot
// after the axis changes. A marker has no points until SetMarker fills it, and the count test
// keeps at(0) from reading an empty series.
void LabChart::SpanMarker() {
    if (!marker_ || marker_->count() != 2) return;
    const qreal x = marker_->at(0).x();
    marker_->replace(QList<QPointF>{{x, axisY_->min()}, {x, axisY_->max()}});
}

void LabChart::SetAxisOptions(Qt::Orientation orientation, const lab::AxisOptions& options) {
    (orientation == Qt::Horizontal ? xOptions_ : yOptions_) = options;
    ApplyTicks();
}

void LabChart::SetWholeNumberX() {
    xOptions_.WholeNumbers = true;
    xOptions_.NonNegative = true;
    ApplyTicks();
}

void LabChart::SetEmptyXRange(qreal min, qreal max) {
    xOptions_.EmptyMin = min;
    xOptions_.EmptyMax = max;
    ApplyTicks();
}

// A fixed range takes precedence over the data's range in ApplyTicks, even if FitAxes runs later.
void LabChart::SetFixedRange(qreal xMin, qreal xMax, qreal yMin, qreal yMax) {
    fixedX_ = std::pair{xMin, xMax};
    fixedY_ = std::pair{yMin, yMax};
    ApplyTicks();
}

void LabChart::SetFixedXRange(qreal xMin, qreal xMax) {
    fixedX_ = std::pair{xMin, xMax};
    ApplyTicks();
}

void LabChart::SetFixedYRange(qreal yMin, qreal yMax) {
    fixedY_ = std::pair{yMin, yMax};
    ApplyTicks();
}

// Finds the range of the visible series, error bars included, so that the bars are not cut off.
// Call it after changing data, as adding series or points does not refit the axes.
void LabChart::FitAxes() {
    const double inf = std::numeric_limits<double>::infinity();
    double xMin = inf, xMax = -inf, yMin = inf, yMax = -inf;
    for (QAbstractSeries* abstract : chart()->series()) {
        // The marker spans whatever the y axis shows, so counting it would keep the axis from ever
        // shrinking back to the data.
        if (roles_.value(abstract) == Role::Marker || !abstract->isVisible()) continue;
        const auto* series = qobject_cast<QXYSeries*>(abstract);
        if (!series) continue;
        for (const QPointF& p : series->points()) {
            if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
            xMin = std::min(xMin, p.x());
            xMax = std::max(xMax, p.x());
            yMin = std::min(yMin, p.y());
            yMax = std::max(yMax, p.y());
        }
    }
    // With no finite point the minimum stays at plus infinity and the maximum at minus infinity,
    // and this reversed range goes on to FitTicks unless a fixed one is set.
    dataMinX_ = xMin;
    dataMaxX_ = xMax;
    dataMinY_ = yMin;
    dataMaxY_ = yMax;
    ApplyTicks();
}

// Chooses ticks for both axes from the ranges, the options and the room there is. New labels can
// change the plot area, whose signal calls this method again; applying_ stops that recursion.
void LabChart::ApplyTicks() {
    if (applying_) return;
    applying_ = true;
    const QRectF plot = chart()->plotArea();
    // Before the first layout the plot area is empty, so its size is estimated from the widget,
    // less room for titles and labels: a widget 400 wide counts as 320, and never below 60.
    const qreal plotWidth = plot.width() > 10 ? plot.width() : std::max(60, width() - 80);
    const qreal plotHeight = plot.height() > 10 ? plot.height() : std::max(60, height() - 90);
    const QFontMetricsF xMetrics(axisX_->labelsFont());
    const QFontMetricsF yMetrics(axisY_->labelsFont());
    const auto xRange = fixedX_.value_or(std::pair<qreal, qreal>{dataMinX_, dataMaxX_});
    const auto yRange = fixedY_.value_or(std::pair<qreal, qreal>{dataMinY_, dataMaxY_});
    const lab::AxisTicks xTicks =
        lab::FitTicks(xRange.first, xRange.second, xOptions_, plotWidth, xMetrics.height(),
                      [&](const std::string& label) {
                          return xMetrics.horizontalAdvance(QString::fromStdString(label));
                      });
    // Labels on the y axis are stacked, so what each one uses up is the font's height, whatever
    // its text; on the x axis it is the width of the text.
    const lab::AxisTicks yTicks =
        lab::FitTicks(yRange.first, yRange.second, yOptions_, plotHeight, yMetrics.height() * 0.8,
                      [&](const std::string&) { return yMetrics.height(); });
    SetTicks(axisX_, xTicks);
    SetTicks(axisY_, yTicks);
    // Comes after SetTicks because it reads the y axis' new limits.
    SpanMarker();
    applying_ = false;
}

QStringList LabChart::TickLabels(Qt::Orientation orientation) const {
    return (orientation == Qt::Horizontal ? axisX_ : axisY_)->categoriesLabels();
}

// Lists visible, named series in chart order. Error bars are left out, while the marker is listed
// like any other line.
QList<LegendEntry> LabChart::LegendEntries() const {
    QList<LegendEntry> entries;
    for (QAbstractSeries* abstract : chart()->series()) {
        const Role role = roles_.value(abstract, Role::Data);
        if (role == Role::ErrorBar || !abstract->isVisible() || abstract->name().isEmpty())
            continue;
        LegendEntry entry;
        entry.Name = abstract->name();
        if (const auto* points = qobject_cast<QScatterSeries*>(abstract)) {
            entry.Colour = points->color();
            entry.Mark = LegendMark::Point;
        } else if (const auto* line = qobject_cast<QLineSeries*>(abstract)) {
            entry.Colour = line->pen().color();
            // Any pen that is not solid is shown as dashed, so a dotted line also gets the dashed
            // mark.
            entry.Mark =
                line->pen().style() == Qt::SolidLine ? LegendMark::Line : LegendMark::DashedLine;
        }
        entries << entry;
    }
    return entries;
}

QFont LabChart::LegendFont() const {
    QFont font = axisX_->labelsFont();
    font.setPointSizeF(font.pointSizeF() * 0.92);
    return font;
}

// Lays out the legend for the present width, places it at the bottom of the chart and reserves
// room through the bottom margin, since the chart's own layout knows nothing of this item.
void LabChart::UpdateLegend() {
    const qreal chartWidth = chart()->size().width() > 0 ? chart()->size().width() : width();
    const qreal chartHeight = chart()->size().height() > 0 ? chart()->size().height() : height();
    legendEntries_ = LegendEntries();
    const QFont font = LegendFont();
    legendLayout_ = LayOutLegend(legendEntries_, font, std::max<qreal>(40, chartWidth - 2 * kEdge));
    auto* item = static_cast<LegendItem*>(legendItem_);
    item->Set(legendEntries_, legendLayout_, font, chartWidth - 2 * kEdge);
    item->setPos(kEdge, chartHeight - kEdge - legendLayout_.Height);
    // A legend 30 high needs 30 + 6 + 4 = 40, which leaves 4 between the plot's side and the
    // legend's top. Without a legend the margin is 4, as on the other sides.
    const int bottom =
        static_cast<int>(std::ceil(legendLayout_.Height + (legendLayout_.Height > 0 ? kEdge : 0))) +
        4;
    // Setting margins starts a new layout, so it is done only on a real change.
    if (chart()->margins().bottom() != bottom) chart()->setMargins(QMargins(4, 4, 4, bottom));
}

// On screen the caption shows only as a tool tip; PaintExport draws it below the chart.
void LabChart::SetCaption(const QString& caption) {
    caption_ = caption;
    setToolTip(caption);
}

void LabChart::resizeEvent(QResizeEvent* event) {
    // The base class resizes the chart first, so that the legend and ticks below are measured
    // against the new size.
    QChartView::resizeEvent(event);
    UpdateLegend();
    ApplyTicks();
}

// Builds a second chart with the same data, ranges and options, so a picture can be laid out at
// its own size without disturbing the one on screen. The caller owns the copy. Series that are
// neither scatter nor line are left out.
std::unique_ptr<LabChart> LabChart::CopyForExport() const {
    auto copy = std::make_unique<LabChart>(objectName(), chart()->title(), axisX_->titleText(),
                                           axisY_->titleText());
    copy->xOptions_ = xOptions_;
    copy->yOptions_ = yOptions_;
    copy->fixedX_ = fixedX_;
    copy->fixedY_ = fixedY_;
    copy->dataMinX_ = dataMinX_;
    copy->dataMaxX_ = dataMaxX_;
    copy->dataMinY_ = dataMinY_;
    copy->dataMaxY_ = dataMaxY_;
    copy->caption_ = caption_;
    for (QAbstractSeries* abstract : chart()->series()) {
        const Role role = roles_.value(abstract, Role::Data);
        QXYSeries* made = nullptr;
        if (const auto* points = qobject_cast<QScatterSeries*>(abstract)) {
            auto* scatter = new QScatterSeries;
            scatter->setColor(points->color());
            scatter->setBorderColor(points->borderColor());
            scatter->setMarkerSize(points->markerSize());
            scatter->replace(points->points());
            made = scatter;
        } else if (const auto* line = qobject_cast<QLineSeries*>(abstract)) {
            auto* copied = new QLineSeries;
            copied->setPen(line->pen());
            copied->replace(line->points());
            made = copied;
        }
        if (!made) continue;
        made->setName(abstract->name());
        made->setVisible(abstract->isVisible());
        copy->Attach(made, role);
        if (role == Role::ErrorBar) copy->errorBars_ << static_cast<QLineSeries*>(made);
        // Attach records only the role, so the marker pointer is set here; without it SpanMarker
        // would not fit the line to the copy's own y range.
        if (role == Role::Marker) copy->marker_ = static_cast<QLineSeries*>(made);
    }
    return copy;
}

void LabChart::PaintExport(QPainter& painter, const QRectF& area) const {
    std::unique_ptr<LabChart> copy = CopyForExport();
    QFont captionFont = copy->LegendFont();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.9);
    // The caption is measured first and the chart gets what remains: in an area 600 high, a
    // caption of 40 leaves 560. The chart keeps at least 50.
    const qreal captionHeight = CaptionHeight(caption_, captionFont, area.width() - 2 * kEdge);
    const QSizeF chartSize(area.width(), std::max<qreal>(50, area.height() - captionHeight));
    copy->resize(chartSize.toSize());
    // The copy is never shown, so its chart is sized directly instead of waiting for a resize
    // event.
    copy->chart()->resize(chartSize);
    copy->scene()->setSceneRect(QRectF(QPointF(0, 0), chartSize));
    // Legend, layout and ticks depend on one another: a few rounds settle them.
    for (int round = 0; round < 3; ++round) {
        copy->UpdateLegend();
        if (QGraphicsLayout* layout = copy->chart()->layout()) layout->activate();
        // Layout requests are posted as events, and no event loop runs between the rounds, so they
        // are delivered here before the ticks are measured.
        QCoreApplication::sendPostedEvents(copy->chart(), QEvent::LayoutRequest);
        copy->ApplyTicks();
    }
    lastExportLegend_ = copy->legendLayout_;
    lastExportLegendWidth_ = chartSize.width() - 2 * kEdge;
    lastExportTicksX_ = copy->TickLabels(Qt::Horizontal);
    lastExportTicksY_ = copy->TickLabels(Qt::Vertical);
    painter.save();
    painter.fillRect(area, Qt::white);
    // Source and target have the same size, so the scene is placed without further scaling.
    copy->scene()->render(&painter, QRectF(area.topLeft(), chartSize),
                          QRectF(QPointF(0, 0), chartSize));
    PaintCaption(painter, caption_, captionFont,
                 QRectF(area.left() + kEdge, area.top() + chartSize.height(),
                        area.width() - 2 * kEdge, captionHeight));
    painter.restore();
}

bool Picture::SavePng(const QString& path, const ExportSize& size) const {
    return SavePicturePng(
        path, size, [this](QPainter& painter, const QRectF& area) { PaintExport(painter, area); });
}

bool Picture::SaveSvg(const QString& path, const ExportSize& size) const {
    return SavePictureSvg(
        path, size, PictureTitle(),
        [this](QPainter& painter, const QRectF& area) { PaintExport(painter, area); });
}

QString LabChart::PictureTitle() const {
    // Chart titles may carry entities for the chart's rich text.
    QString title = chart()->title();
    // The ampersand is replaced last, so that "&amp;lt;" becomes "&lt;" and is not decoded a
    // second time into "<".
    return title.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
}

// The entries only emit SaveRequested with the format; choosing a path and saving is left to
// whoever is connected. The CSV entry appears only when csvSource_ is set. exec returns once the
// menu closes, so the menu can live on the stack.
void LabChart::ShowMenu(const QPoint& position) {
    QMenu menu(this);
    menu.addAction(tr("Save Chart as PNG..."), this, [this] { emit SaveRequested(this, "png"); });
    menu.addAction(tr("Save Chart as SVG..."), this, [this] { emit SaveRequested(this, "svg"); });
    if (csvSource_)
        menu.addAction(tr("Save Data as CSV..."), this,
                       [this] { emit SaveRequested(this, "csv"); });
    menu.exec(mapToGlobal(position));
}
