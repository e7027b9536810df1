// Translation memory on a generated file of 100,000 confirmed entries (one source language, 175
// targets, all four surfaces): lookup misses and reuse hits, learning one video in every language, and
// opening the file with its maintenance done, each beside a bare indexed SELECT by the exact key on
// the same file (prepared once, stepped, reset). Measured and reference work alternate in blocks.

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "core/base/text_utils.h"
#include "core/languages/language_registry.h"
#include "core/memory/memory_keys.h"
#include "core/memory/slot_templates.h"
#include "core/memory/translation_memory.h"

using namespace vorlenta;
using namespace vorlenta::memory;

namespace {

constexpr int kEntries = 100'000;
constexpr int kBlocks = 10;
const QString kScope = QStringLiteral("browser_profile");
const QString kDictionary = QStringLiteral("dictionary:none");
const QString kStyle = QStringLiteral("style:bench");
const QString kSurfaces[] = {SURFACE_TITLE, SURFACE_DESCRIPTION, SURFACE_DESCRIPTION_UNIT, SURFACE_SUBTITLE};

using Clock = std::chrono::steady_clock;

double seconds_of(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A word from a number, letters only (no slots).
QString word(int n) {
    QString out;
    do {
        out += QChar(u'a' + n % 26);
        n /= 26;
    } while (n);
    return out;
}

QString source_text(int i) {
    switch (i % 4) {
        case 0: return QStringLiteral("How to cook the famous dish %1 at home").arg(word(i));
        case 1:
            return QStringLiteral("Today we cook %1 together.\nYou need flour, water and salt.\n\nSubscribe for more")
                .arg(word(i));
        case 2: return QStringLiteral("A line about %1 for the recipe").arg(word(i));
        default: return QStringLiteral("And now we add the %1 slowly").arg(word(i));
    }
}

QString cue_signature(int i) {
    return subtitle_context_signature({source_text(i - 1), source_text(i), source_text(i + 1)}, 1);
}

MemoryContext context_for(int i, const QString& target) {
    const QString surface = kSurfaces[i % 4];
    return {QStringLiteral("en"), target, kScope, surface, kDictionary, kStyle,
            surface == SURFACE_SUBTITLE ? cue_signature(i) : QString()};
}

QString target_text(int i, const QString& code) { return QStringLiteral("[%1] ").arg(code) + source_text(i); }

void check(int code, sqlite3* db) {
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

void bind_text(sqlite3_stmt* statement, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// Fills the file with confirmed entries and marks its maintenance done.
void generate(const QString& path, const QStringList& codes, int per_target) {
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO entries(source_lang,target_lang,scope_id,surface,dictionary_signature,"
                             "style_signature,context_signature,source_raw,source_norm,skeleton,slots_json,target_text,"
                             "target_template,provider,model,origin_video_id,created_at,last_used_at) "
                             "VALUES('en',?,?,?,?,?,?,?,?,?,?,?,NULL,'openai','gpt','video-b',1.0,1.0)",
                             -1, &insert, nullptr),
          db);
    sqlite3_stmt* confirm = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO confirmations(entry_id,origin_video_id,confirmed_at) VALUES(?,?,1.0)", -1,
                             &confirm, nullptr),
          db);
    int made = 0;
    for (int i = 0; i < per_target && made < kEntries; ++i) {
        const QString source = source_text(i);
        const Skeleton skeleton = skeleton_of(source);
        const MemoryContext base = context_for(i, {});
        const QString norm = normalize_text(source);
        const QString slot_text = slots_json(skeleton.slot_list);
        for (const QString& code : codes) {
            if (made >= kEntries) break;
            sqlite3_reset(insert);
            bind_text(insert, 1, casefold(code));  // stored folded, as learning stores them
            bind_text(insert, 2, kScope);
            bind_text(insert, 3, base.surface);
            bind_text(insert, 4, kDictionary);
            bind_text(insert, 5, kStyle);
            bind_text(insert, 6, base.context_signature);
            bind_text(insert, 7, source);
            bind_text(insert, 8, norm);
            bind_text(insert, 9, skeleton.skeleton);
            bind_text(insert, 10, slot_text);
            bind_text(insert, 11, target_text(i, code));
            check(sqlite3_step(insert), db);
            const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
            for (const char* video : {"video-a", "video-b"}) {
                sqlite3_reset(confirm);
                sqlite3_bind_int64(confirm, 1, id);
                sqlite3_bind_text(confirm, 2, video, -1, SQLITE_STATIC);
                check(sqlite3_step(confirm), db);
            }
            ++made;
        }
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(confirm);
    check(sqlite3_exec(db,
                       "INSERT OR REPLACE INTO meta(key,value) VALUES('description_units_v2_consensus','done'),"
                       "('cross_language_contamination_audit_v1','done'); COMMIT",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_close(db);
}

// The reference: the exact-key SELECT of a lookup, prepared once, stepped to the end, reset.
class BareSelect {
public:
    BareSelect(const QString& path, const QStringList& codes, int per_target) : codes_(codes), per_target_(per_target) {
        sqlite3_open(path.toUtf8().constData(), &db_);
        check(sqlite3_prepare_v2(db_,
                                 "SELECT id,target_text,source_raw FROM entries WHERE source_lang=? AND target_lang=? "
                                 "AND scope_id=? AND surface=? AND dictionary_signature=? AND style_signature=? AND "
                                 "context_signature=? AND source_norm=? AND quality_status='trusted' "
                                 "ORDER BY use_count DESC, id DESC",
                                 -1, &statement_, nullptr),
              db_);
        for (int i = 0; i < per_target; ++i) {
            keys_.push_back({context_for(i, {}), normalize_text(source_text(i))});
        }
    }
    ~BareSelect() {
        sqlite3_finalize(statement_);
        sqlite3_close(db_);
    }
    void run(int count) {
        for (int n = 0; n < count; ++n) {
            const auto& [ctx, norm] = keys_[static_cast<std::size_t>((n * 7919 + round_) % per_target_)];
            bind_text(statement_, 1, QStringLiteral("en"));
            bind_text(statement_, 2, casefold(codes_[(n * 31 + round_) % codes_.size()]));
            bind_text(statement_, 3, ctx.scope_id);
            bind_text(statement_, 4, ctx.surface);
            bind_text(statement_, 5, ctx.dictionary_signature);
            bind_text(statement_, 6, ctx.style_signature);
            bind_text(statement_, 7, ctx.context_signature);
            bind_text(statement_, 8, norm);
            while (sqlite3_step(statement_) == SQLITE_ROW) {
            }
            sqlite3_reset(statement_);
        }
        ++round_;
    }

private:
    QStringList codes_;
    int per_target_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
    std::vector<std::pair<MemoryContext, QString>> keys_;
    int round_ = 0;
};

// `measured` seconds for `operations` operations beside `reference` seconds for `per_operation` bare
// SELECTs per operation; the ratio is one operation against `per_operation` SELECTs.
void report(const char* name, double measured, double reference, int operations, int per_operation, double limit) {
    const double each = measured / operations * 1e6;
    const double reference_each = reference / (static_cast<double>(operations) * per_operation) * 1e6;
    const double ratio = measured / reference;
    std::printf("%-44s %10.1f us | bare SELECT %6.2f us, x %6d = %10.1f us | ratio %5.1f (target <= %.0f) %s\n", name,
                each, reference_each, per_operation, reference_each * per_operation, ratio, limit,
                ratio <= limit ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList codes;
    for (const Language& language : LANGUAGES) codes.append(language.code);
    const int per_target = (kEntries + static_cast<int>(codes.size()) - 1) / static_cast<int>(codes.size());
    QTemporaryDir root;
    { TranslationMemory(root.path(), TranslationMemoryOptions{false, 5.0}); }
    const QString path = root.filePath(QStringLiteral("data/translation_memory.sqlite3"));
    const double generated = seconds_of([&] { generate(path, codes, per_target); });
    std::printf("generated %d entries in %d target languages (%.1f s, %.0f MB file; both connections keep SQLite's\n"
                "default page cache, so most pages come from the system's file cache)\n\n",
                kEntries, static_cast<int>(codes.size()), generated, QFileInfo(path).size() / 1e6);

    BareSelect bare(path, codes, per_target);
    auto memory = std::make_unique<TranslationMemory>(root.path(), TranslationMemoryOptions{false, 5.0});

    // Lookups, alternating with the same number of bare SELECTs.
    constexpr int kPerBlock = 2000;
    double bare_time = 0, miss_title = 0, miss_cue = 0, hit_time = 0;
    int serial = 0;
    for (int block = 0; block < kBlocks; ++block) {
        bare_time += seconds_of([&] { bare.run(kPerBlock); });
        miss_title += seconds_of([&] {
            for (int n = 0; n < kPerBlock; ++n) {
                memory->lookup(QStringLiteral("A title nobody has stored before %1").arg(word(++serial)),
                               context_for(0, codes[n % codes.size()]));
            }
        });
        miss_cue += seconds_of([&] {
            for (int n = 0; n < kPerBlock; ++n) {
                MemoryContext ctx = context_for(3, codes[n % codes.size()]);
                memory->lookup(QStringLiteral("A cue nobody has stored before %1").arg(word(++serial)), ctx);
            }
        });
        hit_time += seconds_of([&] {
            for (int n = 0; n < kPerBlock; ++n) {
                const int i = ((n * 7 + block) % (per_target / 4)) * 4;  // stored titles
                const QString& code = codes[(n * 13 + block) % codes.size()];
                if (!memory->lookup(source_text(i), context_for(i, code)).hit) {
                    std::fprintf(stderr, "expected a hit for %d %s\n", i, qPrintable(code));
                    std::exit(1);
                }
            }
        });
    }
    const int lookups = kBlocks * kPerBlock;
    report("lookup miss (title without slots)", miss_title, bare_time, lookups, 1, 20);
    report("lookup miss (subtitle cue)", miss_cue, bare_time, lookups, 1, 20);
    report("lookup reuse hit (commit included)", hit_time, bare_time, lookups, 1, 100);

    // Learning one video: 175 languages x (title, description, 30 lines), in five blocks of languages.
    QStringList lines;
    for (int l = 0; l < 30; ++l) lines.append(QStringLiteral("Step %1 of the new recipe: stir the %2").arg(word(l), word(l + 100)));
    const QString description_source = lines.join(QLatin1Char('\n'));
    double learn_time = 0, learn_bare = 0;
    int remembered = 0;
    const int languages = static_cast<int>(codes.size());
    for (int block = 0; block < 5; ++block) {
        const int from = languages * block / 5;
        const int to = languages * (block + 1) / 5;
        const int calls = (to - from) * 32;
        learn_bare += seconds_of([&] { bare.run(calls); });
        learn_time += seconds_of([&] {
            for (int c = from; c < to; ++c) {
                const QString& code = codes[c];
                const EntryOrigin origin{QStringLiteral("openai"), QStringLiteral("gpt"), QStringLiteral("bench-video")};
                MemoryContext title{QStringLiteral("en"), code, kScope, SURFACE_TITLE, kDictionary, kStyle, {}};
                MemoryContext description = title;
                description.surface = SURFACE_DESCRIPTION;
                const QString translated = QStringLiteral("[%1] ").arg(code) +
                                           lines.join(QStringLiteral("\n[%1] ").arg(code));
                remembered += memory->remember(QStringLiteral("The new recipe video"),
                                               QStringLiteral("[%1] The new recipe video").arg(code), title, origin)
                                  ? 1
                                  : 0;
                remembered += memory->remember(description_source, translated, description, origin) ? 1 : 0;
                remembered += memory->remember_description_units(description_source, translated, description, origin);
            }
        });
    }
    std::printf("learning one video: %d remember calls in %.2f s\n", remembered, learn_time);
    report("learning one video (per remember)", learn_time, learn_bare, remembered, 1, 60);

    // Opening the file with both markers done (seeding probes every entry), beside 100,000 SELECTs.
    memory.reset();
    double open_time = 0, open_bare = 0;
    constexpr int kOpens = 3;
    for (int round = 0; round < kOpens; ++round) {
        open_bare += seconds_of([&] { bare.run(kEntries); });
        open_time += seconds_of([&] { TranslationMemory(root.path(), TranslationMemoryOptions{true, 5.0}); });
    }
    report("open with maintenance done (per open)", open_time, open_bare, kOpens, kEntries, 2);
    return 0;
}
