// Closes an open picker shell from inside the page: in the visible shells (last first), the last
// visible button-like element whose id holds "cancel" or "close" or whose text is a cancel label,
// the shell itself tried last. True when something was clicked.
({labels}) => {
  const norm = (value) => cleanText(value).toLocaleLowerCase();
  const wanted = new Set((labels || []).map(norm).filter((label) => label));
  const visible = (el) => boxVisible(el, true);
  const shellTags = new Set(['YTCP-TEXT-MENU', 'YTCP-MENU', 'YTCP-MULTI-PICKER-DIALOG', 'TP-YT-PAPER-LISTBOX']);
  const isShell = (el) => shellTags.has(el.tagName) || String(el.getAttribute('role') || '').toLowerCase() === 'listbox';
  const shells = deepElements(document).filter((el) => visible(el) && isShell(el));
  for (let index = shells.length - 1; index >= 0; index -= 1) {
    const shell = shells[index];
    const controls = deepElements(shell).filter((el) => el.matches('button,[role="button"],ytcp-button,tp-yt-paper-button'));
    controls.reverse();
    controls.push(shell);
    for (const el of controls) {
      if (!visible(el)) continue;
      const id = norm(el.id);
      const text = norm(el.innerText || el.textContent || el.getAttribute('aria-label') || '');
      if (!(id.includes('cancel') || id.includes('close') || wanted.has(text))) continue;
      try {
        el.click();
        return true;
      } catch (error) {}
    }
  }
  return false;
}
