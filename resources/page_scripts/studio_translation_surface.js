// One sample of what a video's translations page shows, root by root (the document, then each open
// shadow root in the order found): how many data rows the row elements, the table body, the
// language cells and the role rows show; whether the languages section is busy, the Add-translation
// button is ready, Studio still generates the source captions; and the section's text. The progress
// bar of the source-caption generation is that state of its own, never a busy table.
() => {
  const found = queryRootsByKey(rootsInOrder(document), {
    hosts: 'ytgn-video-translation-row',
    tableRows: '#ytgn-video-translations-list-table tbody tr, table.ytgn-video-translations-list-table tbody tr, tr#row-container',
    bodyCells: '#ytgn-video-translations-list-table tbody .tablecell-language, tbody .tablecell-language.cell-body, ' +
      '.tablecell-language.cell-body',
    roleRows: 'ytgn-video-languages-section [role="row"]',
    languageCells: '.tablecell-language',
    languagesSection: 'ytgn-video-languages-section',
    translationsSection: 'ytgn-video-translations-section',
    progress: 'ytgn-video-languages-section #eta-progress-bar, ytgn-video-languages-section .processing-eta [role="progressbar"]',
    snapshot: 'ytgn-video-languages-section ytgn-dubbing-snapshot',
    busy: 'ytgn-video-languages-section [role="progressbar"], ytgn-video-languages-section ytcp-spinner[active], ' +
      'ytgn-video-languages-section tp-yt-paper-spinner[active]',
    add: '#add-translations-button',
  });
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
  const anyVisible = (elements) => elements.some((el) => boxVisible(el, false));
  const GENERATION = '#eta-progress-bar, .processing-eta, ytgn-dubbing-snapshot';
  const inGeneration = (el) => {
    for (let node = el; node; node = node.parentElement || (node.parentNode && node.parentNode.host) || null) {
      try {
        if (node.matches(GENERATION)) return true;
      } catch (error) {
        return false;
      }
    }
    return false;
  };

  const section = found.languagesSection[0] || found.translationsSection[0] || document.body;
  const add = found.add[0];
  const progress = anyVisible(found.progress);
  const snapshot = anyVisible(found.snapshot);
  return {
    row_hosts: dataRows(found.hosts),
    table_rows: dataRows(found.tableRows),
    body_language_cells: found.bodyCells.filter((el) => textOf(el)).length,
    role_rows: dataRows(found.roleRows),
    header_language_cells: found.languageCells.filter((el) => {
      try {
        return !el.closest('tbody');
      } catch (error) {
        return false;
      }
    }).length,
    busy: anyVisible(found.busy.filter((el) => !inGeneration(el))),
    add_ready: Boolean(add) && boxVisible(add, false) && add.getAttribute('aria-disabled') !== 'true',
    source_captions_pending: progress || snapshot,
    source_caption_progress: progress,
    source_caption_snapshot: snapshot,
    section_text: firstCharacters(section ? textOf(section) : '', 30000),
  };
}
