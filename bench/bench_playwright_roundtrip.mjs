// Round trips through the package's own JavaScript client, for bench_playwright_roundtrip.
// Usage: node bench_playwright_roundtrip.mjs <node_modules dir> <DevTools endpoint> <count> <page html>
// Prints one JSON line: {"evaluate_us": [...], "click_us": [...]}.
import { createRequire } from 'module';
import path from 'path';

const [modulesDir, endpoint, countText, html] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const { chromium } = require(path.join(modulesDir, 'playwright-core'));
const count = Number(countText);

const browser = await chromium.connectOverCDP(endpoint);
const context = browser.contexts()[0];
const page = await context.newPage();
await page.setContent(html);
const button = page.locator('#btn');
for (let i = 0; i < 50; i++) { await page.evaluate('1'); await button.click(); }

const evaluate = [];
for (let i = 0; i < count; i++) {
  const start = process.hrtime.bigint();
  await page.evaluate('1');
  evaluate.push(Number(process.hrtime.bigint() - start) / 1000);
}
const click = [];
for (let i = 0; i < count; i++) {
  const start = process.hrtime.bigint();
  await button.click();
  click.push(Number(process.hrtime.bigint() - start) / 1000);
}
const clicks = await page.evaluate('window.clicks');
await page.close();
await browser.close();
console.log(JSON.stringify({ evaluate_us: evaluate, click_us: click, clicks }));
