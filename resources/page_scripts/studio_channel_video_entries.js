// Reads one page of Studio's content list: scrolls the list's own scroller from the top, step by
// step, collecting every video link of the document with its title candidates and its publication
// date (in the English and Russian forms the date parser reads), until the list stops growing at
// its end (or `limit` ids are collected, 0 for no limit, or `maxSteps` steps are done). Entries come
// back in the order their ids were first seen.
async ({maxSteps, limit}) => {
  const LINK = 'a[href^="/video/"][href*="/edit"]';
  const TITLE = '#video-title, yt-formatted-string#video-title, [id="video-title"], [id$="video-title"], ' +
    '.video-title, [class*="video-title"]';
  const ROW = 'ytcp-video-row, tr, [role="row"]';
  const DATE = 'ytcp-video-list-cell-date, [id*="date" i], [class*="date" i], td, [role="cell"], ytcp-table-cell';
  const HREF = /^\/video\/([0-9A-Za-z_-]{6,})\/edit(?:[?#].*)?$/;
  const MONTHS = 'jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|june?|july?|aug(?:ust)?|' +
    'sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?';
  // Russian Studio writes the day first and the month as a word: full, genitive or abbreviated.
  const RUSSIAN_MONTHS = 'январь|января|янв|февраль|февраля|февр|фев|март|марта|мар|апрель|апреля|апр|май|мая|' +
    'июнь|июня|июн|июль|июля|июл|август|августа|авг|сентябрь|сентября|сент|сен|октябрь|октября|окт|' +
    'ноябрь|ноября|нояб|ноя|декабрь|декабря|дек';
  const DATE_PATTERNS = [
    new RegExp('\\b(?:' + MONTHS + ')\\s+\\d{1,2},\\s+\\d{4}\\b', 'i'),
    new RegExp('(?<![\\p{L}\\p{N}_])\\d{1,2}\\s+(?:' + RUSSIAN_MONTHS + ')\\.?\\s+\\d{4}(?:\\s*г\\.?)?' +
      '(?![\\p{L}\\p{N}_])', 'iu'),
    /\b\d{4}-\d{2}-\d{2}\b/,
    /\b\d{1,2}\/\d{1,2}\/\d{4}\b/,
  ];
  const STEP_PAUSE_MS = 220;
  const STABLE_STEPS = 7;
  const steps = Math.max(0, Number(maxSteps) || 0);
  const wanted = Math.max(0, Number(limit) || 0);
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const textOf = (el) => (el ? cleanText(renderedText(el)) : '');
  const attributeOf = (el, name) => cleanText(el.getAttribute(name));

  const dateOf = (row) => {
    const texts = [];
    for (const el of row.querySelectorAll(DATE)) {
      texts.push(textOf(el), attributeOf(el, 'aria-label'), attributeOf(el, 'title'));
    }
    texts.push(textOf(row));
    for (const text of texts) {
      if (!text) continue;
      for (const pattern of DATE_PATTERNS) {
        const match = pattern.exec(text);
        if (match) return cleanText(match[0]);
      }
    }
    return '';
  };

  const entries = new Map();
  const collect = () => {
    for (const link of document.querySelectorAll(LINK)) {
      const href = link.getAttribute('href') || '';
      const match = HREF.exec(href);
      if (!match) continue;
      const id = match[1];
      const row = link.closest(ROW) || link.closest('ytcp-video-list-cell-video');
      const candidates = [
        ['row-video-title', row ? textOf(row.querySelector(TITLE)) : ''],
        ['anchor-video-title', link.matches(TITLE) ? textOf(link) : ''],
        ['descendant-video-title', textOf(link.querySelector(TITLE))],
        ['title-attribute', attributeOf(link, 'title')],
        ['aria-label', attributeOf(link, 'aria-label')],
        ['data-tooltip-text', attributeOf(link, 'data-tooltip-text')],
        ['text-content', textOf(link)],
      ];
      let entry = entries.get(id);
      if (!entry) {
        entry = {video_id: id, href, candidates: [], published_at: '', firstOrder: entries.size, seen: new Set()};
        entries.set(id, entry);
      }
      // A pair already listed adds nothing to the title choice, which keeps the first of equals.
      for (const [source, value] of candidates) {
        const key = source + '\u0000' + value;
        if (entry.seen.has(key)) continue;
        entry.seen.add(key);
        entry.candidates.push({source, value});
      }
      if (!entry.published_at && row) entry.published_at = dateOf(row);
    }
  };

  const overflows = (el) => el.scrollHeight - el.clientHeight > 80;
  const chooseScroller = () => {
    const listed = [];
    const first = document.querySelector(LINK);
    for (let el = first; el && el !== document.documentElement; el = el.parentElement) {
      if (overflows(el)) listed.push(el);
    }
    for (const el of document.querySelectorAll('*')) {
      if (overflows(el) && el.querySelector(LINK)) listed.push(el);
    }
    listed.push(document.scrollingElement, document.documentElement);
    const unique = [];
    for (const el of listed) {
      if (el && !unique.includes(el)) unique.push(el);
    }
    const scored = unique.map((el, order) => ({
      el,
      order,
      score: el.querySelectorAll(LINK).length * 100000 + Math.max(0, el.scrollHeight - el.clientHeight),
    }));
    scored.sort((a, b) => b.score - a.score || a.order - b.order);
    return scored[0].el;
  };
  const announce = (el) => el.dispatchEvent(new Event('scroll', {bubbles: true}));

  const scroller = chooseScroller();
  try {
    scroller.scrollTop = 0;
    announce(scroller);
    await pause(STEP_PAUSE_MS);
  } catch (error) {
    // A list that cannot be scrolled is read as it stands.
  }

  let stable = 0;
  let previousCount = null;
  let previousTop = null;
  for (let step = 0; step < steps; step += 1) {
    collect();
    if (wanted > 0 && entries.size >= wanted) break;
    stable = previousCount !== null && entries.size === previousCount ? stable + 1 : 0;
    previousCount = entries.size;
    const top = scroller.scrollTop;
    const greatest = Math.max(0, scroller.scrollHeight - scroller.clientHeight);
    if (top >= greatest - 4 && stable >= STABLE_STEPS) break;
    if (previousTop !== null && top === previousTop && stable >= STABLE_STEPS) break;
    previousTop = top;
    const stride = Math.max(320, 0.85 * (scroller.clientHeight || 600));
    scroller.scrollTop = Math.min(greatest, top + stride);
    announce(scroller);
    await pause(STEP_PAUSE_MS);
  }
  collect();
  return [...entries.values()]
    .sort((a, b) => a.firstOrder - b.firstOrder)
    .map(({video_id, href, candidates, published_at, firstOrder}) => ({video_id, href, candidates, published_at, firstOrder}));
}
