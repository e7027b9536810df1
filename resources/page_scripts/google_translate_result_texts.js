// The texts of the first `limit` elements matching `selector` that the user can see, in page order.
// They are read in one go, so a page that replaces its result while it is being read is never seen
// half-way (the count of the old result with the texts of the new one).
({selector, limit}) => {
  const texts = [];
  for (const el of deepQuerySelectorAll(selector).slice(0, limit)) {
    if (isVisible(el)) texts.push(String(el.innerText == null ? el.textContent || '' : el.innerText));
  }
  return texts;
}
