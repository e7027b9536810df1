// Picks one target language inside the open picker (the element the script runs on): by a code
// attribute first, then by exact text, then by loose text (the name followed by more words, never by
// a bracketed region), a text counting only when it lies in an option; when nothing matches it
// scrolls the list in up to 120 steps of 90 ms and searches again after each. A ticked option is not
// clicked again.
async (root, {names, code}) => {
  const form = (value) => String(value == null ? '' : value).replace(/\u00a0/g, ' ').replace(/[\u2019\u2018]/g, "'")
    .replace(WHITE_SPACE_RUN, ' ').trim().toLocaleLowerCase();
  const codeForm = (value) => String(value == null ? '' : value).trim().replace(/_/g, '-').toLowerCase();
  const targets = (names || []).map(form).filter((name) => name)
    .map((name, index) => ({name, index})).sort((a, b) => b.name.length - a.name.length || a.index - b.index)
    .map((entry) => entry.name);
  const wantedCode = codeForm(code);
  const visible = (el) => boxVisible(el, false);
  const up = (node) => node.parentElement || (node.parentNode && node.parentNode.host) || null;
  const elements = () => deepElements(root).filter(visible);
  // An option of the list: the element that stands for one language, never the list around it.
  const isOption = (node) => {
    if (node.nodeType !== Node.ELEMENT_NODE) return false;
    const role = form(node.getAttribute('role'));
    const tag = node.tagName.toLowerCase();
    return ['checkbox', 'option', 'menuitemcheckbox'].includes(role) || tag.includes('checkbox') || tag === 'label' ||
      tag === 'button' || tag === 'li' || tag === 'option';
  };
  // The option that holds `el` (itself included), within nine levels; null for none.
  const optionOf = (el) => {
    let node = el;
    for (let level = 0; level < 9 && node; level += 1) {
      if (isOption(node)) return node;
      node = up(node);
    }
    return null;
  };
  const clickTargetOf = (el) => optionOf(el) || el;
  const isDisabled = (el) => el.hasAttribute('disabled') || form(el.getAttribute('aria-disabled')) === 'true';
  const isTicked = (el) => form(el.getAttribute('aria-checked')) === 'true' || form(el.getAttribute('aria-selected')) === 'true' ||
    el.checked === true;
  const pick = (target, extra) => {
    const before = isTicked(target);
    if (!before) target.click();
    return Object.assign({ok: true, selected_before: before, tag: target.tagName.toLowerCase(),
      role: target.getAttribute('role') || ''}, extra);
  };
  const attributes = ['test-id', 'data-language-code', 'data-locale', 'data-value', 'data-code', 'value'];
  const byCode = () => {
    if (!wantedCode) return null;
    for (const el of elements()) {
      for (const attr of attributes) {
        if (!el.hasAttribute(attr) || codeForm(el.getAttribute(attr)) !== wantedCode) continue;
        const target = clickTargetOf(el);
        if (isDisabled(target)) return {ok: false, reason: 'structural_target_disabled', attr};
        return pick(target, {matched: form(renderedText(target)), attr, path: 'structural-code'});
      }
    }
    return null;
  };
  const byText = (loose) => {
    const list = elements();
    for (const wanted of targets) {
      for (const el of list) {
        const text = form(el.innerText || el.textContent || el.getAttribute('aria-label') || '');
        if (!text || Array.from(text).length > 180) continue;
        let match = text === wanted;
        if (!match && loose && text.startsWith(wanted + ' ')) {
          const rest = text.slice(wanted.length + 1).trim();
          match = rest !== '' && !rest.startsWith('(') && !rest.startsWith('[');
        }
        if (!match) continue;
        // A list that shows one option reads as that option's name: the target is the option that
        // holds the text, or an element of text alone (whose click reaches its row), never a container.
        const target = optionOf(el) || (el.firstElementChild ? null : el);
        if (!target || isDisabled(target)) continue;
        return pick(target, {matched: text});
      }
    }
    return null;
  };
  const search = () => byCode() || byText(false) || byText(true);

  const first = search();
  if (first) return first;
  let scroller = null;
  let largest = -1;
  for (const el of elements()) {
    const overflow = el.scrollHeight - el.clientHeight;
    if (overflow > 24 && overflow > largest) {
      largest = overflow;
      scroller = el;
    }
  }
  if (!scroller) return {ok: false, reason: 'not_found_no_scroller'};
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const remembered = scroller.scrollTop;
  let previous = -1;
  for (let step = 0; step < 120; step += 1) {
    const hit = search();
    if (hit) return Object.assign(hit, {step});
    const max = Math.max(0, scroller.scrollHeight - scroller.clientHeight);
    const offset = scroller.scrollTop;
    if (offset >= max - 2 || offset === previous) break;
    previous = offset;
    scroller.scrollTop = Math.min(max, offset + Math.max(120, 0.78 * scroller.clientHeight));
    scroller.dispatchEvent(new Event('scroll', {bubbles: true}));
    await sleep(90);
  }
  scroller.scrollTop = remembered;
  scroller.dispatchEvent(new Event('scroll'));
  return {ok: false, reason: 'not_found_after_scroll'};
}
