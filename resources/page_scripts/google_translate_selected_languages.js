// The language codes the Google Translate page shows as selected, in page order, without
// duplicates: selected language tiles, then the chosen options of the target-language list, then
// the list's own value.
() => {
  const codes = [];
  const add = (value) => {
    const text = String(value == null ? '' : value).trim();
    if (text && !codes.includes(text)) codes.push(text);
  };
  for (const el of deepQuerySelectorAll('[data-language-code][aria-selected="true"]')) {
    add(el.getAttribute('data-language-code'));
  }
  for (const option of deepQuerySelectorAll('select[name="tl"] option:checked, select[name="tl"] option[selected]')) {
    add(option.value || option.getAttribute('value'));
  }
  for (const list of deepQuerySelectorAll('select[name="tl"]')) add(list.value);
  return codes;
}
