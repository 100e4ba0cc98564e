// The charts' bounded series: however long the run, a bounded number of
// points, in order, that keep the series' envelope (a single spike stays).
//   node --test web/tests/series.test.cjs
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { BoundedSeries } = require('../page/series.js');

test('a long series stays within its buckets and keeps its spikes, ends and order', () => {
  for (const [points, buckets] of [[10, 8], [1000, 64], [1000003, 1024]]) {
    const series = new BoundedSeries(2, buckets);
    const spike = Math.floor(points * 0.37) + 1;
    for (let x = 1; x <= points; ++x) series.push(x, [x === spike ? 1e7 : Math.sin(x), x === spike ? -1e7 : -x]);
    const [xs, a, b] = series.data();
    assert.ok(series.buckets.length <= buckets, `${series.buckets.length} buckets`);
    assert.ok(xs.length <= 2 * buckets);
    assert.strictEqual(xs[0], 1);
    assert.strictEqual(xs[xs.length - 1], points);
    for (let i = 1; i < xs.length; ++i) assert.ok(xs[i] > xs[i - 1], `x not increasing at ${i}`);
    assert.strictEqual(Math.max(...a), 1e7, 'the spike up is kept');
    assert.strictEqual(Math.min(...b), -1e7, 'the spike down is kept');
    assert.strictEqual(series.length, points);
  }
});

test('values that are not numbers leave gaps, not wrong extremes', () => {
  const series = new BoundedSeries(1, 4);
  for (let x = 1; x <= 16; ++x) series.push(x, [x % 4 === 0 ? NaN : x]);
  const [, ys] = series.data();
  assert.ok(ys.every((y) => y === null || Number.isFinite(y)));
  assert.strictEqual(Math.max(...ys.filter((y) => y !== null)), 15);
  // A bucket of nothing but missing values draws as a gap.
  const empty = new BoundedSeries(1, 4);
  empty.push(1, [NaN]);
  assert.deepStrictEqual(empty.data(), [[1], [null]]);
});
