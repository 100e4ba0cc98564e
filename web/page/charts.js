// The page's charts: uPlot line and point charts that grow as a run reports,
// error bars where the runner gives an error, marked temperatures (Tc), a
// projector style, and saving a chart as PNG (2000 pixels wide), SVG or CSV,
// each with its legend.
'use strict';

const TamrixCharts = (() => {
  const palettes = {
    normal: ['#1d4f73', '#c0392b', '#2e7d32', '#8e44ad', '#b9770e'],
    projector: ['#00306b', '#b00000', '#005a00', '#5b1a80', '#7a4a00'],
  };
  // Text a class can read from the back of the room; larger still, and
  // thicker lines, on a projector.
  const looks = {
    normal: { font: 14, label: 15, line: 2, point: 7, height: 260, xSize: 44, ySize: 72 },
    projector: { font: 20, label: 22, line: 4, point: 12, height: 360, xSize: 58, ySize: 96 },
  };
  let style = 'normal';
  const all = [];

  function widthOf(element) {
    return Math.max(240, Math.floor(element.clientWidth || element.parentElement.clientWidth || 320));
  }

  function colourOf(entry, i) {
    const s = entry.series[i];
    if (s.colour && style === 'normal') return s.colour;
    const palette = palettes[style];
    if (s.colour) {
      // A chosen colour keeps its place in the projector palette.
      const at = palettes.normal.indexOf(s.colour);
      if (at >= 0) return palette[at];
      return s.colour === '#555' ? '#222' : s.colour;
    }
    return palette[i % palette.length];
  }

  // Error bars from the values' own error array (series index -> errors), and
  // the marked x values (a vertical line each, with its name at the top).
  function drawingPlugin(entry) {
    return {
      hooks: {
        draw: [(u) => {
          const ctx = u.ctx;
          const look = looks[style];
          ctx.save();
          ctx.lineWidth = Math.max(1, devicePixelRatio) * (style === 'projector' ? 2 : 1);
          const errors = entry.options.errors ? entry.options.errors() : {};
          for (const [index, error] of Object.entries(errors)) {
            const xs = u.data[0];
            const ys = u.data[index];
            if (!ys || !u.series[index] || !u.series[index].show) continue;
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
          const marks = entry.options.marks ? entry.options.marks() : [];
          for (const mark of marks) {
            if (u.scales.x.min == null || mark.x < u.scales.x.min || mark.x > u.scales.x.max) continue;
            const x = u.valToPos(mark.x, 'x', true);
            ctx.strokeStyle = '#444';
            ctx.setLineDash([5 * devicePixelRatio, 4 * devicePixelRatio]);
            ctx.beginPath();
            ctx.moveTo(x, u.bbox.top);
            ctx.lineTo(x, u.bbox.top + u.bbox.height);
            ctx.stroke();
            ctx.setLineDash([]);
            ctx.fillStyle = '#222';
            ctx.font = `bold ${look.font * devicePixelRatio}px system-ui, sans-serif`;
            ctx.textBaseline = 'top';
            ctx.textAlign = 'left';
            ctx.fillText(mark.label, x + 4 * devicePixelRatio, u.bbox.top + 2 * devicePixelRatio);
          }
          ctx.restore();
        }],
      },
    };
  }

  function optionsOf(entry) {
    const look = looks[style];
    const font = `${look.font}px system-ui, sans-serif`;
    const labelFont = `bold ${look.label}px system-ui, sans-serif`;
    const height = Math.round((entry.options.height || 260) * look.height / looks.normal.height);
    return {
      width: widthOf(entry.element),
      height,
      scales: { x: { time: false } },
      legend: { live: false },
      cursor: { drag: { x: false, y: false } },
      axes: [
        { label: entry.xLabel, labelSize: look.label + 8, size: look.xSize, font, labelFont, stroke: '#111' },
        { label: entry.yLabel, labelSize: look.label + 8, size: look.ySize, font, labelFont, stroke: '#111' }],
      series: [{ label: entry.xLabel }].concat(entry.series.map((s, i) => ({
        label: s.label,
        stroke: colourOf(entry, i),
        width: s.points ? 0 : look.line,
        dash: s.dash,
        points: s.points ? { show: true, size: look.point, fill: colourOf(entry, i) } : { show: false },
        paths: s.points ? () => null : undefined,
      }))),
      plugins: [drawingPlugin(entry)],
    };
  }

  function build(entry, data, shown) {
    entry.chart = new uPlot(optionsOf(entry), data, entry.element);
    if (shown) shown.forEach((show, i) => { if (i > 0 && !show) entry.chart.setSeries(i, { show: false }); });
  }

  // A chart in element: x label, y label, series [{label, points, dash,
  // colour}], options {errors: () => ({seriesIndex: [errors]}), marks: () =>
  // [{x, label}], height}. The chart returned stays the same object when the
  // style changes and the chart underneath is made again.
  function create(element, xLabel, yLabel, series, options = {}) {
    const entry = { element, xLabel, yLabel, series, options, chart: null };
    build(entry, [[]].concat(series.map(() => [])));
    const handle = new Proxy(entry, {
      get(target, key) {
        if (key === 'entry') return entry;
        const value = entry.chart[key];
        return typeof value === 'function' ? value.bind(entry.chart) : value;
      },
    });
    entry.handle = handle;
    all.push(entry);
    return handle;
  }

  // 'normal' or 'projector': every chart made again in that style, with its
  // data and the series it shows.
  function setStyle(next) {
    if (next === style || !looks[next]) return;
    style = next;
    for (const entry of all) {
      const data = entry.chart.data;
      const shown = entry.chart.series.map((s) => s.show);
      entry.chart.destroy();
      build(entry, data, shown);
    }
  }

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
    return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  }

  // The series a saved chart shows: those shown with some value.
  function shownSeries(chart) {
    const list = [];
    for (let s = 1; s < chart.series.length; ++s) {
      if (!chart.series[s].show) continue;
      if (!chart.data[s] || !chart.data[s].some((v) => v != null && isFinite(v))) continue;
      list.push(s);
    }
    return list;
  }

  // The chart drawn again as SVG from its data and scales, at the chart's own
  // size in its units (scale enlarges the whole picture): the plot, then the
  // legend in rows under the axis title, never over the data.
  function svgText(handle, title, scale = 1, size = {}) {
    const entry = handle.entry;
    const chart = entry.chart;
    const width = size.width || chart.width;
    // A long title takes two lines or more, above the plot.
    const titleLines = [];
    for (const word of String(title).split(' ')) {
      const last = titleLines.length - 1;
      if (last >= 0 && (titleLines[last] + ' ' + word).length * 7 < width - 80) titleLines[last] += ' ' + word;
      else titleLines.push(word);
    }
    const left = 70, right = 16, top = 12 + 16 * titleLines.length, bottom = 44;
    const plotHeight = (size.height || chart.height) + top - 28;
    const series = shownSeries(chart);
    // Legend entries: a swatch and the label, laid out in rows.
    const legend = [];
    let row = 0, at = left;
    for (const s of series) {
      const room = 34 + 6.5 * chart.series[s].label.length + 16;
      if (at + room > width - right && at > left) { row += 1; at = left; }
      legend.push({ s, x: at, row });
      at += room;
    }
    const legendTop = plotHeight + 6;
    const height = plotHeight + (series.length ? (row + 1) * 18 + 10 : 0);
    const xs = chart.data[0];
    const sx = chart.scales.x, sy = chart.scales.y;
    const xmin = sx.min ?? 0, xmax = sx.max > sx.min ? sx.max : xmin + 1;
    const ymin = sy.min ?? 0, ymax = sy.max > sy.min ? sy.max : ymin + 1;
    const X = (v) => left + (v - xmin) / (xmax - xmin) * (width - left - right);
    const Y = (v) => plotHeight - bottom - (v - ymin) / (ymax - ymin) * (plotHeight - top - bottom);
    const parts = [`<svg xmlns="http://www.w3.org/2000/svg" width="${Math.round(width * scale)}" height="${Math.round(height * scale)}" viewBox="0 0 ${width} ${height}" font-family="sans-serif" font-size="11">`,
      `<rect width="100%" height="100%" fill="white"/>`,
      ...titleLines.map((line, i) => `<text x="${left}" y="${16 + 16 * i}" font-size="13">${escape(line)}</text>`),
      `<defs><clipPath id="plot"><rect x="${left}" y="${top}" width="${width - left - right}" height="${plotHeight - top - bottom}"/></clipPath></defs>`,
      `<rect x="${left}" y="${top}" width="${width - left - right}" height="${plotHeight - top - bottom}" fill="none" stroke="#888"/>`];
    for (const t of niceTicks(xmin, xmax, 6)) {
      parts.push(`<line x1="${X(t)}" x2="${X(t)}" y1="${plotHeight - bottom}" y2="${plotHeight - bottom + 4}" stroke="#444"/>`,
        `<text x="${X(t)}" y="${plotHeight - bottom + 16}" text-anchor="middle">${tickText(t)}</text>`);
    }
    for (const t of niceTicks(ymin, ymax, 5)) {
      parts.push(`<line x1="${left - 4}" x2="${left}" y1="${Y(t)}" y2="${Y(t)}" stroke="#444"/>`,
        `<text x="${left - 6}" y="${Y(t) + 4}" text-anchor="end">${tickText(t)}</text>`);
    }
    parts.push(`<text x="${(left + width - right) / 2}" y="${plotHeight - 8}" text-anchor="middle">${escape(entry.xLabel)}</text>`,
      `<text transform="translate(14 ${(top + plotHeight - bottom) / 2}) rotate(-90)" text-anchor="middle">${escape(entry.yLabel)}</text>`);
    parts.push('<g clip-path="url(#plot)">');
    const errors = entry.options.errors ? entry.options.errors() : {};
    for (const s of series) {
      const colour = chart.series[s].stroke();
      const ys = chart.data[s];
      const inside = (i) => ys[i] != null && isFinite(ys[i]) && xs[i] >= xmin && xs[i] <= xmax;
      if (entry.series[s - 1].points) {
        for (let i = 0; i < xs.length; ++i) {
          if (!inside(i)) continue;
          parts.push(`<circle cx="${X(xs[i]).toFixed(2)}" cy="${Y(ys[i]).toFixed(2)}" r="3" fill="${colour}"/>`);
          const e = errors[s] && errors[s][i];
          if (e != null && isFinite(e)) {
            parts.push(`<line x1="${X(xs[i]).toFixed(2)}" x2="${X(xs[i]).toFixed(2)}" y1="${Y(ys[i] - e).toFixed(2)}" y2="${Y(ys[i] + e).toFixed(2)}" stroke="${colour}"/>`);
          }
        }
      } else {
        // A gap in the values is a gap in the line.
        let points = [];
        const flush = () => {
          if (points.length > 1) {
            parts.push(`<polyline fill="none" stroke="${colour}" stroke-width="1.5"${entry.series[s - 1].dash ? ` stroke-dasharray="${entry.series[s - 1].dash.join(' ')}"` : ''} points="${points.join(' ')}"/>`);
          }
          points = [];
        };
        for (let i = 0; i < xs.length; ++i) {
          if (ys[i] == null || !isFinite(ys[i])) { flush(); continue; }
          points.push(`${X(xs[i]).toFixed(2)},${Y(ys[i]).toFixed(2)}`);
        }
        flush();
      }
    }
    parts.push('</g>');
    for (const mark of entry.options.marks ? entry.options.marks() : []) {
      if (!(mark.x >= xmin && mark.x <= xmax)) continue;
      parts.push(`<line x1="${X(mark.x).toFixed(2)}" x2="${X(mark.x).toFixed(2)}" y1="${top}" y2="${plotHeight - bottom}" stroke="#444" stroke-dasharray="5 4"/>`,
        `<text x="${(X(mark.x) + 4).toFixed(2)}" y="${top + 12}" font-weight="bold">${escape(mark.label)}</text>`);
    }
    for (const { s, x, row: r } of legend) {
      const colour = chart.series[s].stroke();
      const y = legendTop + r * 18 + 9;
      parts.push(entry.series[s - 1].points
        ? `<circle cx="${x + 12}" cy="${y}" r="4" fill="${colour}"/>`
        : `<line x1="${x}" x2="${x + 26}" y1="${y}" y2="${y}" stroke="${colour}" stroke-width="2.5"${entry.series[s - 1].dash ? ` stroke-dasharray="${entry.series[s - 1].dash.join(' ')}"` : ''}/>`,
      `<text x="${x + 32}" y="${y + 4}">${escape(chart.series[s].label)}</text>`);
    }
    parts.push('</svg>');
    return parts.join('\n');
  }

  function svgOf(handle, title) {
    return new Blob([svgText(handle, title)], { type: 'image/svg+xml' });
  }

  // The SVG drawn onto a canvas 2000 pixels wide: a picture for slides and
  // print, with the same legend.
  async function pngOf(handle, title, pixels = 2000, size = {}) {
    const scale = pixels / (size.width || handle.entry.chart.width);
    const text = svgText(handle, title, scale, size);
    const url = URL.createObjectURL(new Blob([text], { type: 'image/svg+xml' }));
    try {
      const image = new Image();
      image.src = url;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      canvas.getContext('2d').drawImage(image, 0, 0, canvas.width, canvas.height);
      return await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    } finally {
      URL.revokeObjectURL(url);
    }
  }

  // The values drawn, one row an x: a live chart holds at most a few thousand
  // points of a long run (the run's own trace file holds them all).
  function csvOf(handle) {
    const entry = handle.entry;
    const chart = entry.chart;
    const quote = (text) => (/[",\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text);
    const errors = entry.options.errors ? entry.options.errors() : {};
    const columns = [{ name: entry.xLabel, values: chart.data[0] }];
    for (const s of shownSeries(chart)) {
      columns.push({ name: chart.series[s].label, values: chart.data[s] });
      if (errors[s]) columns.push({ name: `${chart.series[s].label} error`, values: errors[s] });
    }
    const lines = [columns.map((c) => quote(c.name)).join(',')];
    for (let i = 0; i < chart.data[0].length; ++i) {
      lines.push(columns.map((c) => {
        const v = c.values[i];
        return v == null || !isFinite(v) ? '' : String(v);
      }).join(','));
    }
    return new Blob([lines.join('\n') + '\n'], { type: 'text/csv' });
  }

  return { create, setStyle, svgOf, svgText, pngOf, csvOf, get style() { return style; } };
})();
