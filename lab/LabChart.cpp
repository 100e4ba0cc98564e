// The lab's charts and their saving.
#include "lab/LabChart.h"

#include <QLegendMarker>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <limits>

LabChart::LabChart(const QString& objectName, const QString& title, const QString& xTitle,
                   const QString& yTitle, QWidget* parent)
    : QChartView(parent), axisX_(new QValueAxis), axisY_(new QValueAxis) {
    setObjectName(objectName);
    QChart* chart = new QChart;
    chart->setTitle(title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    axisX_->setTitleText(xTitle);
    axisY_->setTitleText(yTitle);
    axisX_->setLabelFormat("%.4g");
    axisY_->setLabelFormat("%.4g");
    axisX_->setTickCount(5);
    axisY_->setTickCount(5);
    chart->addAxis(axisX_, Qt::AlignBottom);
    chart->addAxis(axisY_, Qt::AlignLeft);
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(200, 180);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &LabChart::ShowMenu);
}

QLineSeries* LabChart::AddLine(const QString& name, const QColor& color, qreal width) {
    auto* series = new QLineSeries;
    series->setName(name);
    QPen pen(color);
    pen.setWidthF(width);
    series->setPen(pen);
    chart()->addSeries(series);
    series->attachAxis(axisX_);
    series->attachAxis(axisY_);
    return series;
}

QScatterSeries* LabChart::AddPoints(const QString& name, const QColor& color) {
    auto* series = new QScatterSeries;
    series->setName(name);
    series->setColor(color);
    series->setBorderColor(color);
    series->setMarkerSize(7);
    chart()->addSeries(series);
    series->attachAxis(axisX_);
    series->attachAxis(axisY_);
    return series;
}

void LabChart::SetErrorBars(const QList<QPointF>& points, const QList<qreal>& errors,
                            const QColor& color) {
    for (QLineSeries* bar : errorBars_) {
        chart()->removeSeries(bar);
        delete bar;
    }
    errorBars_.clear();
    for (qsizetype i = 0; i < points.size() && i < errors.size(); ++i) {
        auto* bar = new QLineSeries;
        bar->setPen(QPen(color, 1.2));
        bar->append(points[i].x(), points[i].y() - errors[i]);
        bar->append(points[i].x(), points[i].y() + errors[i]);
        chart()->addSeries(bar);
        bar->attachAxis(axisX_);
        bar->attachAxis(axisY_);
        errorBars_.append(bar);
    }
    // Error bars are not entries of their own in the legend.
    for (QLineSeries* bar : errorBars_)
        for (auto* marker : chart()->legend()->markers(bar)) marker->setVisible(false);
}

void LabChart::SetMarker(const QString& name, qreal x, const QColor& color) {
    if (!marker_) {
        marker_ = AddLine(name, color, 1.0);
        QPen pen = marker_->pen();
        pen.setStyle(Qt::DashLine);
        marker_->setPen(pen);
    }
    marker_->setName(name);
    marker_->replace(QList<QPointF>{{x, axisY_->min()}, {x, axisY_->max()}});
}

void LabChart::FitAxes() {
    double xMin = std::numeric_limits<double>::infinity(), xMax = -xMin, yMin = xMin, yMax = -xMin;
    for (QAbstractSeries* abstract : chart()->series()) {
        if (abstract == marker_) continue;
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
    if (!(xMin <= xMax)) return;
    if (xMax == xMin) xMax = xMin + 1;
    const double pad = yMax > yMin ? 0.05 * (yMax - yMin) : std::max(1e-9, std::fabs(yMax) * 0.05 + 0.5);
    axisX_->setRange(xMin, xMax);
    axisY_->setRange(yMin - pad, yMax + pad);
    if (marker_ && marker_->count() == 2) {
        const qreal x = marker_->at(0).x();
        marker_->replace(QList<QPointF>{{x, axisY_->min()}, {x, axisY_->max()}});
    }
}

void LabChart::SetFixedRange(qreal xMin, qreal xMax, qreal yMin, qreal yMax) {
    axisX_->setRange(xMin, xMax);
    axisY_->setRange(yMin, yMax);
}

bool LabChart::SavePng(const QString& path) {
    return grab().save(path, "PNG");
}

bool LabChart::SaveSvg(const QString& path) {
    QSvgGenerator generator;
    generator.setFileName(path);
    generator.setSize(size());
    generator.setViewBox(rect());
    generator.setTitle(chart()->title());
    QPainter painter;
    if (!painter.begin(&generator)) return false;
    render(&painter);
    return painter.end();
}

void LabChart::ShowMenu(const QPoint& position) {
    QMenu menu(this);
    menu.addAction(tr("Save Chart as PNG..."), this, [this] { emit SaveRequested(this, "png"); });
    menu.addAction(tr("Save Chart as SVG..."), this, [this] { emit SaveRequested(this, "svg"); });
    if (csvSource_)
        menu.addAction(tr("Save Data as CSV..."), this, [this] { emit SaveRequested(this, "csv"); });
    menu.exec(mapToGlobal(position));
}
