// Reads every language option of the open Add-translation picker (the element the script runs on):
// collects the visible options, scrolls the largest scroller of the picker down in steps of
// max(120 px, 78 % of its height) with 100 ms between them (at most 160), collects after each step,
// and puts the scroll offset back. Options with a code come first (one per code, case-insensitive),
// then the text-only options whose names no coded option has.
async (root) => {
  const visible = (el) => boxVisible(el, true);
  const codeForm = (value) => {
    const text = String(value == null ? '' : value).trim().replace(/_/g, '-');
    return /^[A-Za-z]{2,3}(?:-[A-Za-z0-9]{2,8}){0,2}$/.test(text) ? text : '';
  };
  const up = (node) => node.parentElement || (node.parentNode && node.parentNode.host) || null;
  const roleOf = (el) => cleanText(el.getAttribute && el.getAttribute('role')).toLowerCase();
  const containerRoles = new Set(['option', 'checkbox', 'menuitemcheckbox', 'menuitem']);
  const containerOf = (el) => {
    let node = el;
    for (let step = 0; step < 8 && node; step += 1) {
      if (node.nodeType === Node.ELEMENT_NODE &&
          (containerRoles.has(roleOf(node)) || node.tagName === 'LI' || node.tagName === 'LABEL' ||
           node.hasAttribute('test-id') || node.hasAttribute('data-value'))) return node;
      if (node === root) break;
      node = up(node);
    }
    return el;
  };
  const disabledClass = /(^|[\s_-])disabled($|[\s_-])/;
  const stateOf = (box) => {
    const nodes = [box];
    let node = box;
    for (let step = 0; step < 6 && node && node !== root; step += 1) {
      node = up(node);
      if (node) nodes.push(node);
    }
    nodes.push(...Array.from(box.querySelectorAll('*')).slice(0, 80));
    let disabled = false;
    let selected = false;
    for (const n of nodes) {
      if (!n || n.nodeType !== Node.ELEMENT_NODE) continue;
      const attr = (name) => String(n.getAttribute(name) || '').toLowerCase();
      if (n.hasAttribute('disabled') || attr('aria-disabled') === 'true' || disabledClass.test(attr('class'))) disabled = true;
      if (attr('aria-checked') === 'true' || attr('aria-selected') === 'true' || n.checked === true) selected = true;
    }
    return {disabled, selected};
  };
  const fixedAttributes = ['test-id', 'data-value', 'data-code', 'data-language', 'data-locale', 'value'];
  const codeAttribute = /(language|locale).*(code|id)/i;
  const codeOf = (el) => {
    let node = el;
    for (let step = 0; step < 8 && node; step += 1) {
      if (node.nodeType === Node.ELEMENT_NODE) {
        for (const name of fixedAttributes) {
          if (!node.hasAttribute(name)) continue;
          const code = codeForm(node.getAttribute(name));
          if (code) return {code, source: '@' + name};
        }
        for (const attribute of Array.from(node.attributes || [])) {
          if (!codeAttribute.test(attribute.name)) continue;
          const code = codeForm(attribute.value);
          if (code) return {code, source: '@' + attribute.name};
        }
      }
      if (node === root) break;
      node = up(node);
    }
    return null;
  };
  const junkLines = new Set(['checkbox', 'option', 'language', 'язык']);
  const nameOf = (el, box) => {
    const values = [el.getAttribute('aria-label'), box.getAttribute('aria-label'), el.innerText, box.innerText,
      el.textContent, box.textContent];
    for (const value of values) {
      if (!value) continue;
      for (const line of String(value).split(/[\r\n]+/)) {
        const text = cleanText(line);
        if (!text || Array.from(text).length > 140 || junkLines.has(text.toLowerCase())) continue;
        return text;
      }
    }
    return '';
  };
  const optionLike = (el) => {
    const tag = el.tagName.toLowerCase();
    return ['option', 'checkbox', 'menuitemcheckbox'].includes(roleOf(el)) || tag === 'li' || tag === 'label' ||
      tag.includes('checkbox');
  };

  const coded = new Map();
  const textOnly = new Map();
  const collect = () => {
    for (const el of deepElements(root)) {
      if (!visible(el)) continue;
      const found = codeOf(el);
      if (found) {
        const box = containerOf(el);
        const name = nameOf(el, box);
        if (!name) continue;
        const state = stateOf(box);
        const candidate = {name, code: found.code, code_source: found.source, disabled: state.disabled,
          selected: state.selected, role: roleOf(box), tag: String(box.tagName || el.tagName).toLowerCase()};
        const key = found.code.toLowerCase();
        const kept = coded.get(key);
        if (!kept || name.length < kept.name.length || (candidate.disabled && !kept.disabled)) coded.set(key, candidate);
        continue;
      }
      if (!optionLike(el)) continue;
      const box = containerOf(el);
      const name = nameOf(el, box);
      if (!name || Array.from(name).length > 120) continue;
      const key = name.toLocaleLowerCase();
      if (textOnly.has(key)) continue;
      const state = stateOf(box);
      textOnly.set(key, {name, code: '', code_source: 'picker-text', disabled: state.disabled, selected: state.selected,
        role: roleOf(el), tag: el.tagName.toLowerCase()});
    }
  };

  let scroller = null;
  let largest = -1;
  for (const el of deepElements(root)) {
    if (!visible(el)) continue;
    let overflow;
    try {
      overflow = el.scrollHeight - el.clientHeight;
    } catch (error) {
      continue;
    }
    if (overflow > 24 && overflow > largest) {
      largest = overflow;
      scroller = el;
    }
  }
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const startOffset = scroller ? scroller.scrollTop : 0;
  let steps = 0;
  let previous = -1;
  let reachedEnd = !scroller;
  while (steps < 160) {
    collect();
    if (!scroller) break;
    const max = Math.max(0, scroller.scrollHeight - scroller.clientHeight);
    const offset = scroller.scrollTop;
    if (offset >= max - 2) {
      reachedEnd = true;
      break;
    }
    if (offset === previous) {
      reachedEnd = offset >= max - 4;
      break;
    }
    previous = offset;
    scroller.scrollTop = Math.min(max, offset + Math.max(120, 0.78 * scroller.clientHeight));
    scroller.dispatchEvent(new Event('scroll', {bubbles: true}));
    await sleep(100);
    steps += 1;
  }
  collect();
  let info = {steps, reached_end: reachedEnd};
  if (scroller) {
    const max = Math.max(0, scroller.scrollHeight - scroller.clientHeight);
    const final = scroller.scrollTop;
    if (final >= max - 2) reachedEnd = true;
    info = {clientHeight: scroller.clientHeight, scrollHeight: scroller.scrollHeight, steps,
      final_scroll_top: final, max_scroll_top: max, reached_end: reachedEnd};
    scroller.scrollTop = startOffset;
    scroller.dispatchEvent(new Event('scroll', {bubbles: true}));
  }
  const codedList = Array.from(coded.values());
  const codedNames = new Set(codedList.map((candidate) => cleanText(candidate.name).toLowerCase()));
  const textList = Array.from(textOnly.values()).filter((candidate) => !codedNames.has(cleanText(candidate.name).toLowerCase()));
  return {
    candidates: codedList.concat(textList).slice(0, 4000),
    structural_count: codedList.length,
    legacy_count: textList.length,
    scroller: info,
    dialog_text: firstCharacters(cleanText(root.innerText || root.textContent || ''), 2000),
  };
}
