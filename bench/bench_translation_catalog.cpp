// merge_translation_rows of the seed's 238 candidates with 120 table rows, beside the registry work
// the merge cannot skip: one name key and one code resolution per row and candidate, plus
// mark_excluded_translation_rows of the merged list. The same at four times the input shows that
// the merge grows linearly. Interleaved blocks, best block of each side.

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/languages/language_exclusions.h"
#include "core/languages/language_registry.h"
#include "core/studio/studio_catalog_fallback.h"
#include "core/studio/translation_catalog.h"

using namespace vorlenta;

namespace {

struct Input {
    std::vector<Json> candidates;
    std::vector<LanguageRow> table;
};

// `copies` copies of the seed: the first with its own codes, the others with an extra subtag and
// name suffix (codes the registry does not hold). Every second candidate gets a table row, a third
// of them without a code, named as the picker names them.
Input make_input(const std::vector<Json>& seed, int copies) {
    Input input;
    for (int copy = 0; copy < copies; ++copy) {
        for (std::size_t i = 0; i < seed.size(); ++i) {
            Json candidate = seed[i];
            if (copy > 0) {
                candidate["code"] = candidate["code"].get<std::string>() + "-x" + std::to_string(copy);
                candidate["name"] = candidate["name"].get<std::string>() + " " + std::to_string(copy);
            }
            candidate["disabled"] = i % 2 == 0;
            if ((i % 2 == 0 || i == 1) && input.table.size() < static_cast<std::size_t>(120 * copies)) {
                LanguageRow row{{"index", input.table.size() + 1},
                                {"name", candidate["name"]},
                                {"code", i % 3 == 0 ? Json("") : candidate["code"]},
                                {"code_source", "dom"},
                                {"captions_text", "—"},
                                {"metadata_text", "Опубликовано"},
                                {"captions_exists", false},
                                {"metadata_exists", true},
                                {"is_original", false},
                                {"row_present", true},
                                {"available_to_add", false},
                                {"catalog_source", "table"}};
                input.table.push_back(std::move(row));
            }
            input.candidates.push_back(std::move(candidate));
        }
    }
    return input;
}

template <typename Body>
double seconds_of(Body body, int repeats) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats;
}

struct Pair {
    double merge = 1e9;
    double reference = 1e9;
    std::size_t rows = 0;
};

Pair measure(const Input& input, int repeats) {
    Pair best;
    const std::vector<LanguageRow> merged = merge_translation_rows(input.table, input.candidates, "ru", "Русский");
    best.rows = merged.size();
    std::size_t sink = 0;
    for (int block = 0; block < 15; ++block) {
        best.merge = std::min(best.merge, seconds_of([&] {
            sink += merge_translation_rows(input.table, input.candidates, "ru", "Русский").size();
        }, repeats));
        best.reference = std::min(best.reference, seconds_of([&] {
            for (const LanguageRow& row : input.table) {
                const QString name = QString::fromStdString(row["name"].get<std::string>());
                sink += static_cast<std::size_t>(normalize_name(name).size());
                sink += static_cast<std::size_t>(
                    structural_catalog_code(QString::fromStdString(row["code"].get<std::string>()), name).size());
            }
            for (const Json& candidate : input.candidates) {
                const QString name = QString::fromStdString(candidate["name"].get<std::string>());
                sink += static_cast<std::size_t>(normalize_name(name).size());
                sink += static_cast<std::size_t>(
                    structural_catalog_code(QString::fromStdString(candidate["code"].get<std::string>()), name).size());
            }
            sink += mark_excluded_translation_rows(merged).size();
        }, repeats));
    }
    if (sink == 0) std::printf("(nothing)\n");
    return best;
}

}  // namespace

int main() {
    const std::vector<Json> seed = load_catalog(seed_catalog_path());
    (void)merge_translation_rows({}, seed);  // registry tables built outside the timing

    const Input single = make_input(seed, 1);
    const Input quadruple = make_input(seed, 4);
    const Pair one = measure(single, 200);
    const Pair four = measure(quadruple, 50);

    std::printf("merge_translation_rows: %zu candidates + %zu table rows -> %zu rows\n", single.candidates.size(),
                single.table.size(), one.rows);
    std::printf("  merge %8.1f us   reference (name keys, code resolutions, exclusion marking) %8.1f us   "
                "ratio %.2fx (target <= 3x)\n",
                one.merge * 1e6, one.reference * 1e6, one.merge / one.reference);
    std::printf("at 4x the input: %zu candidates + %zu table rows -> %zu rows\n", quadruple.candidates.size(),
                quadruple.table.size(), four.rows);
    std::printf("  merge %8.1f us   reference %8.1f us   ratio %.2fx;  merge 4x/1x %.2f (reference 4x/1x %.2f)\n",
                four.merge * 1e6, four.reference * 1e6, four.merge / four.reference, four.merge / one.merge,
                four.reference / one.reference);
    return 0;
}
