// Presses the editor's publish control from the light DOM: the first match of each selector, through
// its button when it is not one, when it is shown and enabled. Returns the selector or "".
({selectors}) => {
  const disabled = (el) => el.hasAttribute('disabled') || String(el.getAttribute('aria-disabled') || '').toLowerCase() === 'true';
  for (const selector of selectors || []) {
    const match = document.querySelector(selector);
    if (!match || !boxVisible(match, true) || disabled(match)) continue;
    const target = match.matches('button,[role=button]') ? match : match.querySelector('button,[role=button]') || match;
    if (!boxVisible(target, true) || disabled(target)) continue;
    try {
      target.scrollIntoView({block: 'center', inline: 'center'});
    } catch (error) {}
    if (!clickOrDispatch(target)) continue;
    return selector;
  }
  return '';
}
