// Whether Studio is still generating the video's source captions: a visible estimate progress bar
// or a visible dubbing snapshot in the languages section (root by root), with the bar's value and
// the visible estimate text.
() => {
  const found = queryRootsByKey(rootsInOrder(document), {
    bar: 'ytgn-video-languages-section #eta-progress-bar, ytgn-video-languages-section .processing-eta [role="progressbar"]',
    snapshot: 'ytgn-video-languages-section ytgn-dubbing-snapshot',
    estimate: 'ytgn-video-languages-section #eta-time-left, ytgn-video-languages-section .processing-eta',
  });
  const firstVisible = (elements) => elements.find((el) => boxVisible(el, false)) || null;
  const bar = firstVisible(found.bar);
  const snapshot = firstVisible(found.snapshot);
  const estimate = firstVisible(found.estimate);
  return {
    pending: Boolean(bar || snapshot),
    progress_value: bar ? bar.getAttribute('aria-valuenow') || bar.getAttribute('value') || '' : '',
    eta_text: estimate ? firstCharacters(cleanText(renderedText(estimate)), 300) : '',
    has_progress: Boolean(bar),
    has_snapshot: Boolean(snapshot),
  };
}
