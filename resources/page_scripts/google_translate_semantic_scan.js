// One candidate record per visible element that may hold the translation, in page order, at most
// `limit` of them. The program picks the translation among them when no result selector matched.
(limit) => {
  const candidates = [];
  const elements = deepQuerySelectorAll('[lang], [data-result-index], .result-container, span, div, p');
  for (const el of elements) {
    if (candidates.length >= limit) break;
    if (!isVisible(el)) continue;
    const hints = [];
    if (el.classList.contains('result-container')) hints.push('result-container');
    if (el.hasAttribute('data-result-index')) hints.push('data-result-index');
    if (el.getAttribute('jsname') === 'W297wb') hints.push('W297wb');
    if (el.hasAttribute('data-language-for-alternatives')) hints.push('data-language-for-alternatives');
    const tag = String(el.tagName || '').toLowerCase();
    candidates.push({
      text: el.innerText || el.textContent || '',
      tag: tag,
      role: el.getAttribute('role') || '',
      lang: el.getAttribute('lang') || '',
      editable: Boolean(el.isContentEditable) || tag === 'textarea' || tag === 'input',
      visible: true,
      selector_hint: hints.join('|'),
    });
  }
  return candidates;
}
