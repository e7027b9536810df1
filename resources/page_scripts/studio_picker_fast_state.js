// The cheap probe of Studio's Add-translation picker: whether a picker shell shows, how many visible
// options carry a language attribute (the picker is filled), how many options and scrollers show.
// Deep walk of the document; visibility includes the opacity test.
() => {
  const shellTags = new Set(['YTCP-TEXT-MENU', 'YTCP-MENU', 'YTCP-MULTI-PICKER-DIALOG', 'TP-YT-PAPER-LISTBOX']);
  const optionRoles = new Set(['option', 'menuitemcheckbox', 'checkbox']);
  let shell = false;
  let structural = 0;
  let options = 0;
  let scrollers = 0;
  for (const el of deepElements(document)) {
    if (!boxVisible(el, true)) continue;
    const role = String(el.getAttribute('role') || '').toLowerCase();
    if (optionRoles.has(role) || el.tagName === 'TP-YT-PAPER-ITEM') {
      options += 1;
      const testId = el.getAttribute('test-id');
      if ((testId && testId.trim()) || el.hasAttribute('data-language-code') || el.hasAttribute('data-locale')) structural += 1;
    }
    if (shellTags.has(el.tagName) || role === 'listbox') shell = true;
    if (el.scrollHeight - el.clientHeight > 24) scrollers += 1;
  }
  return {
    probe_ok: true,
    shell_open: shell || structural > 0,
    ready: structural > 0,
    structural_options: structural,
    visible_options: options,
    scrollers,
  };
}
