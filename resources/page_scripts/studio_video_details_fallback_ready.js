// Whether a details page without a recognised editor is still usable: its markup is loaded, it
// shows the details heading (Russian or English) and it has an editable field.
() => {
  if (document.readyState === 'loading') return false;
  const text = String((document.body && document.body.innerText) || '').toLocaleLowerCase();
  if (!text.includes('сведения о видео') && !text.includes('video details')) return false;
  return Boolean(document.querySelector('textarea, [contenteditable="true"], ytcp-social-suggestions-textbox'));
}
