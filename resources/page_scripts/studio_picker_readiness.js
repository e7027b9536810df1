// Whether a re-opened picker (the element the script runs on) is ready for picking: an element that
// carries the target code, an element that names the target, at least 12 visible option-like
// elements, or a visible scroller.
(root, {code, names}) => {
  const form = (value) => String(value == null ? '' : value).replace(/\u00a0/g, ' ').replace(/[\u2019\u2018]/g, "'")
    .replace(WHITE_SPACE_RUN, ' ').trim().toLocaleLowerCase();
  const codeForm = (value) => String(value == null ? '' : value).trim().replace(/_/g, '-').toLowerCase();
  const wantedCode = codeForm(code);
  const wantedNames = (names || []).map(form).filter((name) => name);
  const attributes = ['test-id', 'data-language-code', 'data-locale', 'data-value', 'data-code', 'value'];
  let options = 0;
  let scrollers = 0;
  let structural = false;
  let text = false;
  for (const el of deepElements(root)) {
    if (!boxVisible(el, false)) continue;
    const role = form(el.getAttribute('role'));
    if (['option', 'checkbox', 'menuitemcheckbox'].includes(role) || el.tagName.toLowerCase().includes('paper-item')) options += 1;
    if (el.scrollHeight - el.clientHeight > 24) scrollers += 1;
    if (wantedCode && !structural) {
      structural = attributes.some((attr) => el.hasAttribute(attr) && codeForm(el.getAttribute(attr)) === wantedCode);
    }
    if (wantedNames.length && !text) {
      const own = form(el.innerText || el.textContent || el.getAttribute('aria-label') || '');
      text = wantedNames.some((name) => own === name || own.startsWith(name + ' '));
    }
  }
  return {ready: structural || text || options >= 12 || scrollers >= 1, structural_target: structural, text_target: text,
    option_count: options, scroller_count: scrollers};
}
