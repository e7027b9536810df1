// Clicks Studio's Add-translation button from inside the page: the first light-DOM match of each
// button selector, else (deep walk, last element first) a visible element whose text and aria-label
// read one of the labels, climbing at most 10 levels to its button. Returns "selector:<selector>",
// "text:<text>" or the empty text.
({labels, selectors}) => {
  const norm = (value) => cleanText(value).toLocaleLowerCase();
  const wanted = (labels || []).map(norm).filter((label) => label);
  const visible = (el) => boxVisible(el, true);
  const roleOf = (el) => String((el.getAttribute && el.getAttribute('role')) || '').toLowerCase();
  const disabled = (el) => el.hasAttribute('disabled') || String(el.getAttribute('aria-disabled') || '').toLowerCase() === 'true';
  const isButton = (el) => el.tagName === 'BUTTON' || roleOf(el) === 'button';
  const attempt = (el, path) => {
    if (!el || !visible(el) || disabled(el)) return '';
    const target = isButton(el) ? el : el.querySelector('button, [role="button"]') || el;
    if (!visible(target) || disabled(target)) return '';
    try {
      target.scrollIntoView({block: 'center', inline: 'center'});
    } catch (error) {}
    if (!clickOrDispatch(target)) return '';
    return path;
  };
  for (const selector of selectors || []) {
    const done = attempt(document.querySelector(selector), 'selector:' + selector);
    if (done) return done;
  }
  const buttonTags = new Set(['BUTTON', 'YTCP-BUTTON', 'TP-YT-PAPER-BUTTON']);
  const elements = deepElements(document);
  for (let index = elements.length - 1; index >= 0; index -= 1) {
    const el = elements[index];
    if (!visible(el)) continue;
    const text = norm(renderedText(el) + ' ' + (el.getAttribute('aria-label') || ''));
    if (!wanted.some((label) => text === label || text.startsWith(label + ' '))) continue;
    let node = el;
    for (let level = 0; level <= 10 && node; level += 1) {
      if (node.nodeType === Node.ELEMENT_NODE && (buttonTags.has(node.tagName) || roleOf(node) === 'button')) {
        const done = attempt(node, 'text:' + text);
        if (done) return done;
        break;
      }
      node = node.parentElement || (node.parentNode && node.parentNode.host) || null;
    }
  }
  return '';
}
