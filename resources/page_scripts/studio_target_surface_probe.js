// Which Studio surface answers for a language: the title-and-description editor or another language
// dialog (the last visible ytgn-language-dialog, judged by its editable fields), else the language's
// row in the translations table, else none. Elements are listed deep (shadow content right after
// its host); visibility includes the opacity test.
({name, code}) => {
  const clean = (value) => cleanText(value).toLocaleLowerCase();
  const visible = (el) => boxVisible(el, true);
  const elements = deepElements(document);

  let dialog = null;
  for (const el of elements) {
    if (el.tagName === 'YTGN-LANGUAGE-DIALOG' && visible(el)) dialog = el;
  }
  if (dialog) {
    let editable = 0;
    let titleLike = false;
    let descriptionLike = false;
    for (const el of deepElements(dialog)) {
      const tag = el.tagName;
      if (!(tag === 'INPUT' || tag === 'TEXTAREA' || el.isContentEditable) || !visible(el)) continue;
      editable += 1;
      let limit = typeof el.maxLength === 'number' && el.maxLength >= 0 ? el.maxLength : Number(el.getAttribute('maxlength'));
      if (!Number.isFinite(limit)) limit = 0;
      const hint = [el.id, el.getAttribute('name'), el.getAttribute('aria-label'), el.getAttribute('placeholder'),
        el.getAttribute('data-testid'), el.getAttribute('test-id')].map(clean).filter((text) => text).join(' ');
      if ((limit >= 1 && limit <= 200) || /title|назван|タイトル/.test(hint)) titleLike = true;
      if (tag === 'TEXTAREA' || limit >= 1000 || /description|описан|説明/.test(hint)) descriptionLike = true;
    }
    return {
      probe_ok: true,
      surface: titleLike && descriptionLike ? 'metadata-editor' : 'language-dialog',
      editable_count: editable,
      title_like: titleLike,
      description_like: descriptionLike,
    };
  }

  const wantedName = clean(name);
  const wantedCode = clean(code).replace(/_/g, '-');
  if (wantedName || wantedCode) {
    for (const el of elements) {
      if (el.tagName !== 'YTGN-VIDEO-TRANSLATION-ROW' || !visible(el)) continue;
      const text = clean(el.innerText || el.textContent || '');
      const rowCode = clean(el.getAttribute('data-language-code') || el.getAttribute('data-locale') || '').replace(/_/g, '-');
      const byCode = wantedCode && wantedCode === rowCode;
      const byName = wantedName && (text === wantedName ||
        (text.startsWith(wantedName + ' ') && !text.slice(wantedName.length + 1).startsWith('(')));
      if (byCode || byName) return {probe_ok: true, surface: 'row'};
    }
  }
  return {probe_ok: true, surface: 'none'};
}
