// Clicks the last visible element whose text and aria-label read one of `labels`, through its
// nearest button-like ancestor (at most 11 above it); disabled or hidden targets are passed over.
// Returns "<TAG>:<text>" or "". With `probe` the target is only found, not clicked.
({labels, probe}) => {
  const norm = (text) => cleanText(text).toLocaleLowerCase();
  const wanted = new Set((labels || []).map(norm).filter((label) => label));
  const up = (node) => node.parentElement || (node.parentNode && node.parentNode.host) || null;
  const clickable = 'button,[role="button"],ytcp-button,tp-yt-paper-button,paper-button';
  const elements = deepElements(document);
  for (let index = elements.length - 1; index >= 0; index -= 1) {
    const el = elements[index];
    if (!boxVisible(el, true)) continue;
    const text = norm(renderedText(el) + ' ' + (el.getAttribute('aria-label') || ''));
    if (!wanted.has(text)) continue;
    let target = el;
    for (let node = el, step = 0; node && step < 12; node = up(node), step += 1) {
      if (node.nodeType === Node.ELEMENT_NODE && node.matches(clickable)) {
        target = node;
        break;
      }
    }
    if (!boxVisible(target, true) || target.hasAttribute('disabled') ||
        String(target.getAttribute('aria-disabled') || '').toLowerCase() === 'true') continue;
    if (probe) return (target.tagName || 'element') + ':' + text;
    try {
      target.scrollIntoView({block: 'center', inline: 'center'});
    } catch (error) {}
    try {
      target.focus({preventScroll: true});
    } catch (error) {}
    if (!clickOrDispatch(target)) continue;
    return (target.tagName || 'element') + ':' + text;
  }
  return '';
}
