// Clicks the content list's next-page control. The window and every visible inner scroller are
// first scrolled to their bottom (the paginator can lie below an inner list). The first visible
// candidate decides: disabled means the list has ended; otherwise its button (in its open shadow
// root, else inside it, else the candidate) is clicked.
() => {
  const SELECTORS = ['#navigate-after', 'ytcp-icon-button#navigate-after', 'tp-yt-paper-icon-button#navigate-after',
    '[aria-label="Next page"]', '[aria-label*="next page" i]', '[title*="next page" i]'];
  try {
    window.scrollTo(0, document.documentElement.scrollHeight);
    for (const el of document.querySelectorAll('*')) {
      if (el.scrollHeight - el.clientHeight > 80 && boxVisible(el, false)) el.scrollTop = el.scrollHeight;
    }
  } catch (error) {
    // Scrolling is only a help.
  }
  const candidates = [];
  for (const selector of SELECTORS) {
    for (const el of document.querySelectorAll(selector)) candidates.push(el);
  }
  const control = candidates.find((el) => boxVisible(el, false));
  if (!control) return {clicked: false, end: false, reason: 'not-found'};
  const disabled = (el) => el.hasAttribute('disabled') || el.getAttribute('aria-disabled') === 'true' ||
    el.disabled === true || Boolean(el.closest('[disabled], [aria-disabled="true"]'));
  if (disabled(control)) return {clicked: false, end: true, reason: 'disabled'};
  const inside = 'button, tp-yt-paper-icon-button';
  const target = (control.shadowRoot && control.shadowRoot.querySelector(inside)) || control.querySelector(inside) || control;
  if (disabled(target)) return {clicked: false, end: true, reason: 'disabled-target'};
  try {
    target.scrollIntoView({block: 'center', inline: 'nearest'});
    target.click();
  } catch (error) {
    return {clicked: false, end: false, reason: String((error && error.message) || error)};
  }
  return {
    clicked: true,
    end: false,
    reason: 'clicked',
    id: control.id || '',
    label: control.getAttribute('aria-label') || control.getAttribute('title') || '',
  };
}
