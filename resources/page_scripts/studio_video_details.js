// The title and the description shown in a video's details editor. Each selector is looked up in
// the document first and then in the deep element list (shadow content right after its host); the
// first selector that finds an element decides.
() => {
  const TITLE = ['ytcp-social-suggestions-textbox#title-textarea textarea', 'ytcp-social-suggestions-textbox#title-textarea',
    '#title-textarea textarea', '#title-textarea', 'textarea[aria-label="Title"]', 'textarea[aria-label="Название"]'];
  const DESCRIPTION = ['ytcp-social-suggestions-textbox#description-textarea textarea',
    'ytcp-social-suggestions-textbox#description-textarea', '#description-textarea textarea', '#description-textarea',
    'textarea[aria-label="Description"]', 'textarea[aria-label="Описание"]'];
  let deep = null;
  const deepList = () => {
    if (!deep) deep = deepElements(document);
    return deep;
  };
  const valueOf = (el) => {
    if (typeof el.value === 'string') return el.value;
    const field = el.querySelector('textarea, input, [contenteditable="true"]');
    if (field) return typeof field.value === 'string' ? field.value : renderedText(field);
    return renderedText(el);
  };
  const lookup = (selectors) => {
    for (const selector of selectors) {
      let el = null;
      try {
        el = document.querySelector(selector);
      } catch (error) {
        el = null;
      }
      if (!el) {
        el = deepList().find((candidate) => {
          try {
            return candidate.matches(selector);
          } catch (error) {
            return false;
          }
        }) || null;
      }
      if (el) return String(valueOf(el)).trim();
    }
    return '';
  };
  return {title: lookup(TITLE), description: lookup(DESCRIPTION)};
}
