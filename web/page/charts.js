// The page's charts: uPlot line and point charts that grow as a run reports,
// error bars where the runner gives an error, and saving a chart as PNG or SVG.
'use strict';

const TamrixCharts = (() => {
  const colours = ['#1d4f73', '#c0392b', '#2e7d32', '#8e44ad', '#b9770e'];

  function widthOf(element) {
    return Math.max(240, Math.floor(element.clientWidth || element.parentElement.clientWidth || 320));
  }

  // Error bars from the values' own error array (series index -> errors).
  function errorBarsPlugin(errors) {
    return {
      hooks: {
        draw: [(u) => {
          const ctx = u.ctx;
          ctx.save();
          ctx.lineWidth = Math.max(1, devicePixelRatio);
          for (const [index, error] of Object.entries(errors())) {
            const xs = u.data[0];
            const ys = u.data[index];
            ctx.strokeStyle = u.series[index].stroke();
            for (let i = 0; i < xs.length; ++i) {
              if (ys[i] == null || error[i] == null || !isFinite(error[i])) continue;
              const x = u.valToPos(xs[i], 'x', true);
              const top = u.valToPos(ys[i] + error[i], u.series[index].scale, true);
              const bottom = u.valToPos(ys[i] - error[i], u.series[index].scale, true);
              const cap = 4 * devicePixelRatio;
              ctx.beginPath();
              ctx.moveTo(x, top); ctx.lineTo(x, bottom);
              ctx.moveTo(x - cap, top); ctx.lineTo(x + cap, top);
              ctx.moveTo(x - cap, bottom); ctx.lineTo(x + cap, bottom);
              ctx.stroke();
            }
          }
          ctx.restore();
        }],
      },
    };
  }

  // A chart in element: x label, y label, series [{label, points, dash}],
  // options {errors: () => ({seriesIndex: [errors]})}.
  function create(element, xLabel, yLabel, series, options = {}) {
    const opts = {
      width: widthOf(element),
      height: options.height || 260,
      scales: { x: { time: false } },
      legend: { live: false },
      cursor: { drag: { x: false, y: false } },
      // Text a class can read from the back of the room.
      axes: [{ label: xLabel, labelSize: 22, size: 44, font: '14px system-ui, sans-serif', labelFont: 'bold 15px system-ui, sans-serif' },
        { label: yLabel, labelSize: 22, size: 72, font: '14px system-ui, sans-serif', labelFont: 'bold 15px system-ui, sans-serif' }],
      series: [{ label: xLabel }].concat(series.map((s, i) => ({
        label: s.label,
        stroke: s.colour || colours[i % colours.length],
        width: s.points ? 0 : 2,
        dash: s.dash,
        points: s.points ? { show: true, size: 7, fill: s.colour || colours[i % colours.length] } : { show: false },
        paths: s.points ? () => null : undefined,
      }))),
      plugins: options.errors ? [errorBarsPlugin(options.errors)] : [],
    };
    const data = [[]].concat(series.map(() => []));
    const chart = new uPlot(opts, data, element);
    const entry = { chart, element, title: options.title || yLabel, xLabel, yLabel, errors: options.errors };
    all.push(entry);
    return chart;
  }

  const all = [];
  window.addEventListener('resize', () => {
    for (const { chart, element } of all) chart.setSize({ width: widthOf(element), height: chart.height });
  });

  // A short, readable label for a tick value.
  function tickText(value) {
    return Math.abs(value) >= 1e5 || (Math.abs(value) < 1e-3 && value !== 0)
      ? value.toExponential(2) : String(Number(value.toPrecision(6)));
  }

  function niceTicks(min, max, count) {
    if (!(max > min)) return [min];
    const raw = (max - min) / count;
    const power = Math.pow(10, Math.floor(Math.log10(raw)));
    const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw);
    const ticks = [];
    for (let v = Math.ceil(min / step) * step; v <= max + step * 1e-9; v += step) ticks.push(Number(v.toPrecision(12)));
    return ticks;
  }

  function escape(text) {
    return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  }

  // The chart drawn again as SVG from its data and scales.
  function svgOf(chart, title) {
    const entry = all.find((e) => e.chart === chart);
    const width = chart.width, height = chart.height;
    const left = 70, right = 16, top = 28, bottom = 44;
    const xs = chart.data[0];
    const sx = chart.scales.x, sy = chart.scales.y;
    const X = (v) => left + (v - sx.min) / (sx.max - sx.min) * (width - left - right);
    const Y = (v) => height - bottom - (v - sy.min) / (sy.max - sy.min) * (height - top - bottom);
    const parts = [`<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}" font-family="sans-serif" font-size="11">`,
      `<rect width="100%" height="100%" fill="white"/>`,
      `<text x="${left}" y="16" font-size="13">${escape(title)}</text>`,
      `<rect x="${left}" y="${top}" width="${width - left - right}" height="${height - top - bottom}" fill="none" stroke="#888"/>`];
    for (const t of niceTicks(sx.min, sx.max, 6)) {
      parts.push(`<line x1="${X(t)}" x2="${X(t)}" y1="${height - bottom}" y2="${height - bottom + 4}" stroke="#444"/>`,
        `<text x="${X(t)}" y="${height - bottom + 16}" text-anchor="middle">${tickText(t)}</text>`);
    }
    for (const t of niceTicks(sy.min, sy.max, 5)) {
      parts.push(`<line x1="${left - 4}" x2="${left}" y1="${Y(t)}" y2="${Y(t)}" stroke="#444"/>`,
        `<text x="${left - 6}" y="${Y(t) + 4}" text-anchor="end">${tickText(t)}</text>`);
    }
    parts.push(`<text x="${(left + width - right) / 2}" y="${height - 8}" text-anchor="middle">${escape(entry.xLabel)}</text>`,
      `<text transform="translate(14 ${(top + height - bottom) / 2}) rotate(-90)" text-anchor="middle">${escape(entry.yLabel)}</text>`);
    const errors = entry.errors ? entry.errors() : {};
    for (let s = 1; s < chart.series.length; ++s) {
      const series = chart.series[s];
      const colour = series.stroke();
      const ys = chart.data[s];
      const inside = (i) => ys[i] != null && isFinite(ys[i]) && xs[i] >= sx.min && xs[i] <= sx.max;
      if (series.points.show && series.width === 0) {
        for (let i = 0; i < xs.length; ++i) {
          if (!inside(i)) continue;
          parts.push(`<circle cx="${X(xs[i]).toFixed(2)}" cy="${Y(ys[i]).toFixed(2)}" r="3" fill="${colour}"/>`);
          const e = errors[s] && errors[s][i];
          if (e != null && isFinite(e)) {
            parts.push(`<line x1="${X(xs[i]).toFixed(2)}" x2="${X(xs[i]).toFixed(2)}" y1="${Y(ys[i] - e).toFixed(2)}" y2="${Y(ys[i] + e).toFixed(2)}" stroke="${colour}"/>`);
          }
        }
      } else {
        const points = [];
        for (let i = 0; i < xs.length; ++i) if (inside(i)) points.push(`${X(xs[i]).toFixed(2)},${Y(ys[i]).toFixed(2)}`);
        if (points.length) {
          parts.push(`<polyline fill="none" stroke="${colour}" stroke-width="1.5"${series.dash ? ` stroke-dasharray="${series.dash.join(' ')}"` : ''} points="${points.join(' ')}"/>`);
        }
      }
      parts.push(`<text x="${width - right - 4}" y="${top + 14 * s}" text-anchor="end" fill="${colour}">${escape(series.label)}</text>`);
    }
    parts.push('</svg>');
    return new Blob([parts.join('\n')], { type: 'image/svg+xml' });
  }

  // The chart's canvas on a white ground, with its title.
  function pngOf(chart, title) {
    const source = chart.ctx.canvas;
    const canvas = document.createElement('canvas');
    canvas.width = source.width;
    canvas.height = source.height + 24 * devicePixelRatio;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = 'white';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.fillStyle = 'black';
    ctx.font = `${13 * devicePixelRatio}px sans-serif`;
    ctx.fillText(title, 8 * devicePixelRatio, 17 * devicePixelRatio);
    ctx.drawImage(source, 0, 24 * devicePixelRatio);
    return new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  }

  return { create, svgOf, pngOf };
})();
