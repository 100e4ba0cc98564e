// A chart of the lab: a titled Qt chart with value axes that follow the data,
// saved as PNG or SVG, and its data as CSV, from its context menu.
#pragma once

#include <QChartView>
#include <QLineSeries>
#include <QList>
#include <QPointF>
#include <QScatterSeries>
#include <QString>
#include <QValueAxis>
#include <functional>
#include <string>

// Every how many points a trace of n points is drawn: a chart of a few
// thousand points shows a long run as well as all of them would, and stays
// quick to redraw ten times a second.
inline std::size_t DrawStride(std::size_t n) {
    constexpr std::size_t kMostPoints = 4000;
    return n > kMostPoints ? (n + kMostPoints - 1) / kMostPoints : 1;
}

class LabChart : public QChartView {
    Q_OBJECT
  public:
    LabChart(const QString& objectName, const QString& title, const QString& xTitle,
             const QString& yTitle, QWidget* parent = nullptr);

    // A line series owned by the chart, attached to both axes.
    QLineSeries* AddLine(const QString& name, const QColor& color, qreal width = 1.5);
    QScatterSeries* AddPoints(const QString& name, const QColor& color);
    // Replaces the error bars (one short vertical line per point).
    void SetErrorBars(const QList<QPointF>& points, const QList<qreal>& errors,
                      const QColor& color);
    int ErrorBarCount() const { return errorBars_.size(); }
    // A vertical marker line at x (for Tc or the marked step), over the y range.
    void SetMarker(const QString& name, qreal x, const QColor& color);
    // Fits the axes to every series' points (with a little margin).
    void FitAxes();
    void SetFixedRange(qreal xMin, qreal xMax, qreal yMin, qreal yMax);

    // For step and sweep counts: whole numbers, not exponents.
    void SetWholeNumberX() { axisX_->setLabelFormat("%.0f"); }

    QValueAxis* AxisX() const { return axisX_; }
    QValueAxis* AxisY() const { return axisY_; }

    // The chart's numbers as CSV; without one the menu has no CSV entry.
    void SetCsvSource(std::function<std::string()> source) { csvSource_ = std::move(source); }
    std::string Csv() const { return csvSource_ ? csvSource_() : std::string(); }

    bool SavePng(const QString& path);
    bool SaveSvg(const QString& path);

  signals:
    // The chart asks its window for a file name (to remember the folder).
    void SaveRequested(LabChart* chart, const QString& kind);

  private:
    void ShowMenu(const QPoint& position);

    QValueAxis* axisX_;
    QValueAxis* axisY_;
    QList<QLineSeries*> errorBars_;
    QLineSeries* marker_ = nullptr;
    std::function<std::string()> csvSource_;
};
