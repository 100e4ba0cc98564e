// A chart series of bounded size, however long the run: points fall into
// buckets of equal counts, each keeping the least and greatest value of each
// column (and where they came), and when the buckets are full, neighbours
// merge and buckets hold twice as many. Drawn as each bucket's extremes in
// the order they came, a long series keeps its envelope: a spike stays seen.
// Used by the live Worker (which decimates) and the page (which draws).
(function (root) {
  'use strict';

  class BoundedSeries {
    // columns: y values per point; buckets: at most this many (even).
    constructor(columns, buckets = 2048) {
      this.columns = columns;
      this.capacity = buckets;
      this.perBucket = 1;
      this.buckets = [];
      this.count = 0;
    }

    push(x, values) {
      let last = this.buckets[this.buckets.length - 1];
      if (!last || last.count >= this.perBucket) {
        if (this.buckets.length >= this.capacity) {
          this.halve();
          last = this.buckets[this.buckets.length - 1];
        }
        if (!last || last.count >= this.perBucket) {
          last = { x, xLast: x, count: 0, low: [], lowAt: [], high: [], highAt: [] };
          for (let c = 0; c < this.columns; ++c) {
            last.low.push(null); last.lowAt.push(x); last.high.push(null); last.highAt.push(x);
          }
          this.buckets.push(last);
        }
      }
      last.count += 1;
      last.xLast = x;
      for (let c = 0; c < this.columns; ++c) {
        const v = values[c];
        if (v == null || !Number.isFinite(v)) continue;
        if (last.low[c] === null || v < last.low[c]) { last.low[c] = v; last.lowAt[c] = x; }
        if (last.high[c] === null || v > last.high[c]) { last.high[c] = v; last.highAt[c] = x; }
      }
      this.count += 1;
    }

    halve() {
      const merged = [];
      for (let i = 0; i < this.buckets.length; i += 2) {
        const a = this.buckets[i], b = this.buckets[i + 1];
        if (!b) { merged.push(a); continue; }
        for (let c = 0; c < this.columns; ++c) {
          if (b.low[c] !== null && (a.low[c] === null || b.low[c] < a.low[c])) { a.low[c] = b.low[c]; a.lowAt[c] = b.lowAt[c]; }
          if (b.high[c] !== null && (a.high[c] === null || b.high[c] > a.high[c])) { a.high[c] = b.high[c]; a.highAt[c] = b.highAt[c]; }
        }
        a.count += b.count;
        a.xLast = b.xLast;
        merged.push(a);
      }
      this.buckets = merged;
      this.perBucket *= 2;
    }

    // [xs, column 0, column 1, ...] for the chart: a bucket of one point is
    // that point; a larger one each column's extremes in the order they came,
    // at the bucket's first and last x.
    data() {
      const xs = [];
      const ys = [];
      for (let c = 0; c < this.columns; ++c) ys.push([]);
      for (const b of this.buckets) {
        xs.push(b.x);
        if (b.count > 1) xs.push(b.xLast);
        for (let c = 0; c < this.columns; ++c) {
          const lowFirst = b.lowAt[c] <= b.highAt[c];
          ys[c].push(lowFirst ? b.low[c] : b.high[c]);
          if (b.count > 1) ys[c].push(lowFirst ? b.high[c] : b.low[c]);
        }
      }
      return [xs].concat(ys);
    }

    // The last point's values (for the numbers shown beside the charts).
    get length() { return this.count; }
  }

  const api = { BoundedSeries };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.TamrixSeries = api;
})(typeof self !== 'undefined' ? self : this);
