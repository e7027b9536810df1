// Round trips through the package's own JavaScript client, for bench_playwright_roundtrip.
// Usage: node bench_playwright_roundtrip.mjs <node_modules dir> <DevTools endpoint>
// Attaches to the page titled "bench" and prints "ready". Then, for each line "block N" read from
// standard input, times N calls of each kind and prints one JSON line
// {"evaluate_us": [...], "big_us": [...], "click_us": [...]}; "quit" prints {"clicks": n} and ends.
import { createRequire } from 'module';
import path from 'path';
import readline from 'readline';

const [modulesDir, endpoint] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const { chromium } = require(path.join(modulesDir, 'playwright-core'));

const browser = await chromium.connectOverCDP(endpoint);
let page = null;
for (const candidate of browser.contexts()[0].pages()) {
  if (await candidate.title() === 'bench') page = candidate;
}
if (!page) throw new Error('no page titled "bench"');
const button = page.locator('#btn');
for (let i = 0; i < 50; i++) { await page.evaluate('1'); await page.evaluate('window.big'); await button.click(); }

async function timed(count, call) {
  const times = [];
  for (let i = 0; i < count; i++) {
    const start = process.hrtime.bigint();
    await call();
    times.push(Number(process.hrtime.bigint() - start) / 1000);
  }
  return times;
}

console.log('ready');
for await (const line of readline.createInterface({ input: process.stdin })) {
  const [command, countText] = line.trim().split(' ');
  if (command === 'block') {
    const count = Number(countText);
    const evaluate = await timed(count, () => page.evaluate('1'));
    const big = await timed(count, () => page.evaluate('window.big'));
    const click = await timed(count, () => button.click());
    console.log(JSON.stringify({ evaluate_us: evaluate, big_us: big, click_us: click }));
  } else if (command === 'quit') {
    console.log(JSON.stringify({ clicks: await page.evaluate('window.clicks') }));
    break;
  }
}
await browser.close();
