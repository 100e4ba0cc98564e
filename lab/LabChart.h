// A chart of the lab: a titled Qt chart whose axes carry round ticks and
// units, with a legend that always shows its names whole (wrapped onto as
// many lines as it needs), saved as a picture of a chosen size that does not
// depend on the window's, as SVG, and its data as CSV.
#pragma once

#include <QCategoryAxis>
#include <QChartView>
#include <QFont>
#include <QHash>
#include <QLineSeries>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QScatterSeries>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lab/AxisTicks.h"

class QGraphicsItem;

// Every how many points a trace of n points is drawn: a chart of a few
// thousand points shows a long run as well as all of them would, and stays
// quick to redraw ten times a second.
inline std::size_t DrawStride(std::size_t n) {
    constexpr std::size_t kMostPoints = 4000;
    return n > kMostPoints ? (n + kMostPoints - 1) / kMostPoints : 1;
}

// ---- Legend layout ---------------------------------------------------------

enum class LegendMark { Line, DashedLine, Point };

struct LegendEntry {
    QString Name;
    QColor Colour;
    LegendMark Mark = LegendMark::Line;
};

// Where one entry goes: its swatch, and its name as the lines it is written
// on (one line unless the name alone is wider than the legend).
struct LegendPlace {
    QRectF Swatch;
    QRectF Text;
    QStringList Lines;
};

struct LegendLayout {
    QList<LegendPlace> Places;  // one per entry, in order
    qreal Height = 0;
};

// Entries side by side, a new row when the next would not fit, a name wider
// than the whole width broken at its spaces (and, for a word wider still,
// between letters). Nothing is ever left out or shortened.
LegendLayout LayOutLegend(const QList<LegendEntry>& entries, const QFont& font, qreal width);

// Paints a layout made for `font` at `origin`.
void PaintLegend(QPainter& painter, const QList<LegendEntry>& entries, const LegendLayout& layout,
                 const QFont& font, const QPointF& origin);

// ---- Exports ---------------------------------------------------------------

// A saved picture: its size in pixels and its resolution. Text and lines
// keep their size on paper: a 2000-pixel picture at 200 dots per inch is
// drawn as a 960-point-wide chart scaled up, not a window-sized one.
struct ExportSize {
    QSize Pixels{2000, 1400};
    int DotsPerInch = 200;
    QSizeF Logical() const;  // the size in the window's units (96 per inch)
    double Scale() const { return DotsPerInch / 96.0; }
    bool Valid() const;
};

// Asks for the size of a PNG (width, height, resolution); false if cancelled.
bool AskExportSize(QWidget* parent, ExportSize& size);

// Writes an image with a caption as PNG, and as SVG, through a painter
// function that draws into a rectangle of the logical size.
bool SavePicturePng(const QString& path, const ExportSize& size,
                    const std::function<void(QPainter&, const QRectF&)>& paint);
bool SavePictureSvg(const QString& path, const ExportSize& size, const QString& title,
                    const std::function<void(QPainter&, const QRectF&)>& paint);

// The height a caption takes when wrapped to `width`, and painting it.
qreal CaptionHeight(const QString& caption, const QFont& font, qreal width);
void PaintCaption(QPainter& painter, const QString& caption, const QFont& font, const QRectF& area);

// Something the lab saves as a picture: drawn anew into the picture's own
// rectangle, so the saved size does not depend on the window's.
class Picture {
  public:
    virtual ~Picture() = default;
    virtual void PaintExport(QPainter& painter, const QRectF& area) const = 0;
    virtual QString PictureTitle() const = 0;
    bool SavePng(const QString& path, const ExportSize& size = {}) const;
    bool SaveSvg(const QString& path, const ExportSize& size = {}) const;
};

// ---- The chart -------------------------------------------------------------

class LabChart : public QChartView, public Picture {
    Q_OBJECT
  public:
    // The axis titles carry their units, e.g. "E/N (K)".
    LabChart(const QString& objectName, const QString& title, const QString& xTitle,
             const QString& yTitle, QWidget* parent = nullptr);
    ~LabChart() override;

    // A line series owned by the chart, attached to both axes.
    QLineSeries* AddLine(const QString& name, const QColor& color, qreal width = 1.5);
    QScatterSeries* AddPoints(const QString& name, const QColor& color);
    // Replaces the error bars (one short vertical line per point).
    void SetErrorBars(const QList<QPointF>& points, const QList<qreal>& errors,
                      const QColor& color);
    // The same with each bar in its point's colour (one series of points each).
    void SetErrorBars(const QList<QPointF>& points, const QList<qreal>& errors,
                      const QList<QColor>& colors);
    int ErrorBarCount() const { return errorBars_.size(); }
    // A vertical marker line at x (for Tc or the marked step), over the y range.
    void SetMarker(const QString& name, qreal x, const QColor& color);

    // How each axis is ticked; the y axis of a quantity that cannot be
    // negative starts at zero.
    void SetAxisOptions(Qt::Orientation orientation, const lab::AxisOptions& options);
    // For step and sweep counts: whole numbers written compactly, from 0.
    void SetWholeNumberX();
    // The x range an empty chart shows (the run's length before it starts).
    void SetEmptyXRange(qreal min, qreal max);
    // Fits the axes to every series' points, with round ticks.
    void FitAxes();
    // A range that stays whatever the data (the magnetisation's -1 to 1).
    void SetFixedRange(qreal xMin, qreal xMax, qreal yMin, qreal yMax);
    void SetFixedXRange(qreal xMin, qreal xMax);
    void SetFixedYRange(qreal yMin, qreal yMax);

    QCategoryAxis* AxisX() const { return axisX_; }
    QCategoryAxis* AxisY() const { return axisY_; }
    // The tick labels each axis shows now.
    QStringList TickLabels(Qt::Orientation orientation) const;

    // The legend: every named, visible series except error bars.
    QList<LegendEntry> LegendEntries() const;
    const LegendLayout& Legend() const { return legendLayout_; }
    QFont LegendFont() const;

    // A line naming the run (species, temperature, box, steps, generator,
    // seed) written under the chart in saved pictures.
    void SetCaption(const QString& caption);
    QString Caption() const { return caption_; }

    // The chart's numbers as CSV; without one the menu has no CSV entry.
    void SetCsvSource(std::function<std::string()> source) { csvSource_ = std::move(source); }
    std::string Csv() const { return csvSource_ ? csvSource_() : std::string(); }

    // Draws the chart as a saved picture shows it, with its legend and
    // caption, into `area` (logical units), laid out for that size alone.
    void PaintExport(QPainter& painter, const QRectF& area) const override;
    QString PictureTitle() const override;
    // The legend and tick labels of the last picture drawn, as it laid them out.
    const LegendLayout& LastExportLegend() const { return lastExportLegend_; }
    qreal LastExportLegendWidth() const { return lastExportLegendWidth_; }
    QStringList LastExportTicks(Qt::Orientation orientation) const {
        return orientation == Qt::Horizontal ? lastExportTicksX_ : lastExportTicksY_;
    }

  signals:
    // The chart asks its window for a file name (to remember the folder).
    void SaveRequested(QWidget* picture, const QString& kind);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    enum class Role { Data, ErrorBar, Marker };
    void ShowMenu(const QPoint& position);
    void ApplyTicks();
    void UpdateLegend();
    void SpanMarker();
    void Attach(QAbstractSeries* series, Role role);
    // A copy of this chart, not shown, for drawing at another size.
    std::unique_ptr<LabChart> CopyForExport() const;

    QCategoryAxis* axisX_;
    QCategoryAxis* axisY_;
    lab::AxisOptions xOptions_, yOptions_;
    std::optional<std::pair<qreal, qreal>> fixedX_, fixedY_;
    // The data's extent, kept so a resize can choose ticks again.
    double dataMinX_ = 1, dataMaxX_ = 0, dataMinY_ = 1, dataMaxY_ = 0;
    QHash<QAbstractSeries*, Role> roles_;
    QList<QLineSeries*> errorBars_;
    QLineSeries* marker_ = nullptr;
    QGraphicsItem* legendItem_ = nullptr;
    LegendLayout legendLayout_;
    QList<LegendEntry> legendEntries_;
    QString caption_;
    mutable LegendLayout lastExportLegend_;
    mutable qreal lastExportLegendWidth_ = 0;
    mutable QStringList lastExportTicksX_, lastExportTicksY_;
    bool applying_ = false;
    std::function<std::string()> csvSource_;
};
