// One sample of what a video's translations page shows, root by root (the document, then each open
// shadow root in the order found): how many data rows the row elements, the table body, the
// language cells and the role rows show; whether the languages section is busy, the Add-translation
// button is ready, Studio still generates the source captions; and the section's text.
() => {
  const roots = rootsInOrder(document);
  const all = (selector) => queryRoots(roots, selector);
  const textOf = (el) => cleanText(renderedText(el));
  const CELLS = ':scope > td, :scope > [role="cell"], :scope > [role="gridcell"], tr > td, tr > [role="cell"], ' +
    'tr > [role="gridcell"]';
  const dataRows = (elements) => elements.filter((el) => {
    let cells;
    try {
      cells = el.querySelectorAll(CELLS);
    } catch (error) {
      return false;
    }
    return cells.length >= 4 && Boolean(textOf(cells[0]));
  }).length;
  const anyVisible = (selector) => all(selector).some((el) => boxVisible(el, false));

  const section = all('ytgn-video-languages-section')[0] || all('ytgn-video-translations-section')[0] || document.body;
  const add = all('#add-translations-button')[0];
  const progress = anyVisible('ytgn-video-languages-section #eta-progress-bar, ' +
    'ytgn-video-languages-section .processing-eta [role="progressbar"]');
  const snapshot = anyVisible('ytgn-video-languages-section ytgn-dubbing-snapshot');
  return {
    row_hosts: dataRows(all('ytgn-video-translation-row')),
    table_rows: dataRows(all('#ytgn-video-translations-list-table tbody tr, table.ytgn-video-translations-list-table tbody tr, ' +
      'tr#row-container')),
    body_language_cells: all('#ytgn-video-translations-list-table tbody .tablecell-language, ' +
      'tbody .tablecell-language.cell-body, .tablecell-language.cell-body').filter((el) => textOf(el)).length,
    role_rows: dataRows(all('ytgn-video-languages-section [role="row"]')),
    header_language_cells: all('.tablecell-language').filter((el) => {
      try {
        return !el.closest('tbody');
      } catch (error) {
        return false;
      }
    }).length,
    busy: anyVisible('ytgn-video-languages-section [role="progressbar"], ytgn-video-languages-section ytcp-spinner[active], ' +
      'ytgn-video-languages-section tp-yt-paper-spinner[active]'),
    add_ready: Boolean(add) && boxVisible(add, false) && add.getAttribute('aria-disabled') !== 'true',
    source_captions_pending: progress || snapshot,
    source_caption_progress: progress,
    source_caption_snapshot: snapshot,
    section_text: firstCharacters(section ? textOf(section) : '', 30000),
  };
}
