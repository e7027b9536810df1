// What the Studio readers' page scripts cost on a large translations page (120 language rows and 300
// open shadow roots): the table reader, the settle wait's sample, the source-caption probe, the fast
// surface probe and the row finder's bulk read, each beside a bare script that only lists the
// elements of the document and of its shadow roots, with the same helpers set up. Median of 200 calls
// each, taken in interleaved blocks of 20. The row bulk read is the finder's first pass (texts
// only), what a language the table holds costs; a language that pass leaves missing pays besides a
// read of the rows' codes and shown names without their texts: the two together are printed as the
// missing language's figure beside it.
//
// Then the settle wait of the translations table on the fixture site (real time, 3 reads each): a
// table that never changes on its first read (the 2 s hold) and on a later read (its row count
// known), and rows drawn 1.1 s apart on a later read, which must still be read whole.
//
//     bench_studio_page_scripts [calls=200]

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

#include "bench/bench_browser_worker_support.h"
#include "bench/bench_studio_support.h"
#include "core/browser/page_scripts.h"
#include "core/studio/page_readers/translation_settle.h"

using namespace vorlenta;
using namespace vorlenta::bench;

namespace {

// 120 rows in the table body, each with component data and a shadow-rooted icon in its subtitle
// cell, and 180 more shadow-rooted decorations around them: 300 open shadow roots.
const char* kPage = R"(<!DOCTYPE html><html lang="en"><body>
<ytgn-video-translations-section><ytgn-video-languages-section>
<div id="default-language-title">Video language: English</div>
<ytcp-button id="add-translations-button" aria-disabled="false">Add language</ytcp-button>
<table id="ytgn-video-translations-list-table"><thead><tr><td class="tablecell-language">Language</td><td>a</td><td>b</td><td>c</td></tr></thead>
<tbody id="rows"></tbody></table><div id="decor"></div>
</ytgn-video-languages-section></ytgn-video-translations-section>
<script>
  const body = document.getElementById('rows');
  for (let i = 0; i < 120; i += 1) {
    const host = document.createElement('ytgn-video-translation-row');
    host.setAttribute('data-language-code', 'x' + String.fromCharCode(97 + (i % 26)) + (i % 3 ? '' : 'a'));
    host.__data = {item: {languageCode: 'en', meta: {language: {code: 'fr', nested: {a: {b: {c: 1}}}}}, list: [1, 2, 3]}};
    host.innerHTML = '<tr id="row-container"><td class="tablecell-language"><button class="language-display-name">Row ' + i +
      '</button></td><td>Mar 3, 2024</td><td class="tablecell-captions">Published <ytcp-icon-button id="captions-actions-menu">' +
      '</ytcp-icon-button></td><td class="tablecell-metadata">Title ' + i + ' <button aria-label="Edit">e</button></td></tr>';
    host.querySelector('ytcp-icon-button').attachShadow({mode: 'open'}).innerHTML = '<button>⋮</button><span>menu</span>';
    body.append(host);
  }
  const decor = document.getElementById('decor');
  for (let i = 0; i < 180; i += 1) {
    const d = document.createElement('x-decor');
    d.attachShadow({mode: 'open'}).innerHTML = '<div><span>' + i + '</span><i>deco</i></div>';
    decor.append(d);
  }
</script></body></html>)";

const char* kBare = R"(() => {
  const roots = [document];
  let count = 0;
  for (let index = 0; index < roots.length; index += 1) {
    for (const el of roots[index].querySelectorAll('*')) {
      count += 1;
      if (el.shadowRoot) roots.push(el.shadowRoot);
    }
  }
  return count;
})";

// The settle wait's milliseconds, median of `reads`, each read on a freshly loaded page of the
// scenario; with `later`, the context remembers the table from a first read beforehand. The row
// count of every read lands in `rows`.
double settle_ms(StudioBench& bench, const char* scenario, bool later, int reads, std::vector<int>& rows) {
    const QString url = bench.site.url(QStringLiteral("/video/%1/translations").arg(QString::fromLatin1(scenario)));
    studio::StudioContext context;
    context.log = [](const QString&) {};
    const auto load = [&] { bench.page->goto_url(url, {.wait_until = playwright::LoadState::Load, .timeout_ms = 30000}); };
    std::vector<double> seconds;
    for (int read = 0; read < reads; ++read) {
        context.run_memo->table_rows.clear();
        if (later) {
            load();
            studio::wait_translation_rows(context, bench.page);
        }
        load();
        const auto start = SteadyClock::now();
        const Json result = studio::wait_translation_rows(context, bench.page);
        seconds.push_back(seconds_since(start));
        rows.push_back(static_cast<int>(result["final"]["row_hosts"].get<long long>()));
    }
    return median(seconds) * 1e3;
}

int settle_figures(StudioBench& bench) {
    std::vector<int> rows;
    const double first = settle_ms(bench, "tr-basic", false, 3, rows);
    const double later = settle_ms(bench, "tr-basic", true, 3, rows);
    std::vector<int> trickle_rows;
    const double trickle = settle_ms(bench, "tr-trickle-slow", true, 3, trickle_rows);
    const bool whole = std::all_of(trickle_rows.begin(), trickle_rows.end(), [](int n) { return n == 4; });
    std::printf("Translations table settle wait, median of 3 reads:\n");
    std::printf("  %-26s %8.0f ms  (the 2 s hold; 2,100 ms before as well)\n", "unchanged, first read", first);
    std::printf("  %-26s %8.0f ms  (at most 700; 2,100 ms before)\n", "unchanged, later read", later);
    std::printf("  %-26s %8.0f ms  rows read: %s\n", "rows 1.1 s apart, later", trickle, whole ? "all 4" : "NOT ALL");
    return (later > 700 ? 1 : 0) + (whole ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int calls = argc > 1 ? std::max(20, std::atoi(argv[1])) : 200;
    StudioBench bench;
    if (!bench.start()) return 2;
    bench.page->set_content(QString::fromUtf8(kPage));
    const auto page = bench.page;
    const QString bare = page_script_from_text(QString::fromUtf8(kBare));
    struct Measured {
        const char* name;
        double limit;
        std::function<void()> call;
        std::vector<double> seconds;
    };
    // The row finder's bulk reads, as it makes them.
    const auto read_rows = [&](const Json& options) {
        page->locator(QStringLiteral("ytgn-video-translation-row")).evaluate_all(element_script(PAGE_SCRIPT_STUDIO_ROW_TEXTS), options);
    };
    std::vector<Measured> runs = {
        {"bare listing (reference)", 0, [&] { page->evaluate(bare); }, {}},
        {"table reader", 5, [&] { page->evaluate(page_script(PAGE_SCRIPT_STUDIO_TRANSLATION_TABLE_ROWS)); }, {}},
        {"settle sample", 3, [&] { page->evaluate(page_script(PAGE_SCRIPT_STUDIO_TRANSLATION_SURFACE)); }, {}},
        {"source caption probe", 3, [&] { page->evaluate(page_script(PAGE_SCRIPT_STUDIO_SOURCE_CAPTION_STATE)); }, {}},
        {"fast surface probe", 3,
         [&] { page->evaluate(page_script(PAGE_SCRIPT_STUDIO_TARGET_SURFACE_PROBE), Json{{"name", "Row 119"}, {"code", ""}}); }, {}},
        {"row bulk read", 5, [&] { read_rows(Json{{"packed", true}}); }, {}},
        {"row codes and names", 0, [&] { read_rows(Json{{"codes", true}, {"texts", false}, {"packed", true}}); }, {}},
    };
    const std::size_t found_read = runs.size() - 2;
    const std::size_t codes_read = runs.size() - 1;
    for (Measured& run : runs) run.call();  // compile and warm once
    const int block = 20;
    for (int done = 0; done < calls; done += block) {
        for (Measured& run : runs) {
            for (int i = 0; i < block && done + i < calls; ++i) {
                const auto start = SteadyClock::now();
                run.call();
                run.seconds.push_back(seconds_since(start));
            }
        }
    }
    const double reference = median(runs[0].seconds);
    std::printf("Studio page scripts on 120 rows and 300 open shadow roots, median of %d calls each:\n", calls);
    std::printf("  %-26s %8.2f ms\n", runs[0].name, reference * 1e3);
    int over = 0;
    for (std::size_t i = 1; i < runs.size(); ++i) {
        const double value = median(runs[i].seconds);
        const double ratio = value / reference;
        if (runs[i].limit > 0 && ratio > runs[i].limit) ++over;
        if (runs[i].limit > 0)
            std::printf("  %-26s %8.2f ms  %.2fx the reference (at most %.0fx)\n", runs[i].name, value * 1e3, ratio, runs[i].limit);
        else
            std::printf("  %-26s %8.2f ms  %.2fx the reference (not limited)\n", runs[i].name, value * 1e3, ratio);
    }
    // A missing language: the texts' pass, then the codes' and names' pass.
    const double missing = median(runs[found_read].seconds) + median(runs[codes_read].seconds);
    const double kMissingLimit = 7;
    if (missing / reference > kMissingLimit) ++over;
    std::printf("  %-26s %8.2f ms  %.2fx the reference (at most %.0fx)\n", "row lookup, language found",
                median(runs[found_read].seconds) * 1e3, median(runs[found_read].seconds) / reference, runs[found_read].limit);
    std::printf("  %-26s %8.2f ms  %.2fx the reference (at most %.0fx)\n", "row lookup, language missing", missing * 1e3,
                missing / reference, kMissingLimit);
    std::printf("  (before: a found language 3.9-5.0x; a missing one 10-12x with the texts read twice, 6.6x for one\n"
                "   combined read; the lists now come back packed as one JSON text)\n");
    over += settle_figures(bench);
    return over ? 1 : 0;
}
