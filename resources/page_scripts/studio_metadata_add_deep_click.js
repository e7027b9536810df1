// Clicks the Add control of the title-and-description section from inside the page: the last
// visible button-like control labelled Add (or Add followed by more words) whose surroundings, up to
// 8 ancestors, name the section and not the uploaded subtitles (in English or Russian, the interface
// languages whose dialogs hold both sections). Returns "<TAG>:<label>" or "".
({addLabels, sectionLabels}) => {
  const SUBTITLE_SECTIONS = ['uploaded subtitles', 'загруженные субтитры'];
  const norm = (text) => cleanText(text).toLocaleLowerCase();
  const adds = (addLabels || []).map(norm).filter((label) => label);
  const sections = (sectionLabels || []).map(norm).filter((label) => label);
  const up = (node) => node.parentElement || (node.parentNode && node.parentNode.host) || null;
  const controls = deepElements(document).filter((el) =>
    boxVisible(el, false) && el.matches('button,[role="button"],ytcp-button,tp-yt-paper-button,paper-button'));
  for (let index = controls.length - 1; index >= 0; index -= 1) {
    const control = controls[index];
    const label = norm(renderedText(control) + ' ' + (control.getAttribute('aria-label') || ''));
    if (!adds.some((add) => label === add || label.startsWith(add + ' '))) continue;
    let context = '';
    let node = control;
    for (let step = 0; step < 9 && node; step += 1) {
      context += ' ' + renderedText(node);
      const text = norm(context);
      if (sections.some((section) => text.includes(section)) && !SUBTITLE_SECTIONS.some((label) => text.includes(label))) {
        control.scrollIntoView({block: 'center'});
        control.click();
        return control.tagName + ':' + label;
      }
      node = up(node);
    }
  }
  return '';
}
