/*
 * Builds a bounded, varied candidate list from histogram bins in fixed stages, all sharing one
 * PoolBuilder that rejects near-identical colours. Bins are ranked by baseScore and then
 * occurrenceNorm. The strongest bins are kept first, then coverage representatives, warm, cool and
 * bridge seeds, a teal rescue, one structure reserve and a cool injection. Remaining bins are then
 * kept if far enough in hue or useful for structure. Tuning flags, read once per call, switch the
 * optional stages, and every stage writes counters into the diagnostics record.
 */
#include "palette/candidate_pool.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "palette/hue_measures.h"
#include "palette/tuning_environment.h"

namespace hue_recovered {

namespace {

// Origin tags passed to PoolBuilder::Add; on a duplicate colour they are OR-ed into the existing
// entry, so one entry can carry several tags.
struct PoolFlags {
    bool baseKeep = false;
    bool coverageRepresentative = false;
    bool warmSeed = false;
    bool coolSeed = false;
    bool bridgeSeed = false;
    bool diversityKeep = false;
    bool structureKeep = false;
};

// Owns the pool being built. It keeps a reference to the caller's bins, so the bins must outlive
// the builder.
class PoolBuilder {
public:
    PoolBuilder(const std::vector<Bin>& bins, PickDiagnosticsDebug& diagnostics)
        : m_bins(bins), m_diagnostics(diagnostics) {}

    // True when the pool grew; a colour already in it takes the new flags.
    bool Add(size_t index, const PoolFlags& flags) {
        // Two colours count as the same when hue (circular), saturation and value all differ by at
        // most 1e-6. The first such entry absorbs the flags and the duplicate counter grows.
        const Bin& bin = m_bins[index];
        for (CandidatePoolEntry& entry : m_pool) {
            if (CircularHueDistance(entry.bin.h, bin.h) <= 1e-6 && std::fabs(entry.bin.s - bin.s) <= 1e-6 &&
                std::fabs(entry.bin.v - bin.v) <= 1e-6) {
                entry.baseKeep |= flags.baseKeep;
                entry.coverageRepresentative |= flags.coverageRepresentative;
                entry.warmSeed |= flags.warmSeed;
                entry.coolSeed |= flags.coolSeed;
                entry.bridgeSeed |= flags.bridgeSeed;
                entry.diversityKeep |= flags.diversityKeep;
                entry.structureKeep |= flags.structureKeep;
                ++m_diagnostics.candidatePoolDuplicateRejects;
                return false;
            }
        }
        CandidatePoolEntry entry;
        entry.bin = bin;
        entry.sourceIndex = static_cast<int32_t>(index);
        entry.baseKeep = flags.baseKeep;
        entry.coverageRepresentative = flags.coverageRepresentative;
        entry.warmSeed = flags.warmSeed;
        entry.coolSeed = flags.coolSeed;
        entry.bridgeSeed = flags.bridgeSeed;
        entry.diversityKeep = flags.diversityKeep;
        entry.structureKeep = flags.structureKeep;
        m_pool.push_back(entry);
        return true;
    }

    // Matches by source index, not by colour, so a different bin with an identical colour is not
    // found here.
    bool Contains(size_t index) const {
        return std::any_of(m_pool.begin(), m_pool.end(), [index](const CandidatePoolEntry& entry) {
            return entry.sourceIndex == static_cast<int32_t>(index);
        });
    }

    // Mutable access lets the cool injection erase entries directly.
    std::vector<CandidatePoolEntry>& pool() { return m_pool; }

private:
    const std::vector<Bin>& m_bins;
    PickDiagnosticsDebug& m_diagnostics;
    std::vector<CandidatePoolEntry> m_pool;
};

// Red wraps through zero: 344 up to 360 and 0 up to 34 degrees.
bool IsRedDegrees(double H) { return H >= 344.0 || H < 34.0; }

}  // namespace

std::vector<CandidatePoolEntry> BuildCandidatePool(const std::vector<Bin>& bins, int paletteSize,
                                                   const ExtractorParams& params, PickDiagnosticsDebug* diagnostics) {
    // An empty input returns at once, which also protects the later reads of order[0].
    if (bins.empty()) return {};
    PickDiagnosticsDebug unused;
    // With no caller record, counters go to a local record that is thrown away.
    PickDiagnosticsDebug& diag = diagnostics != nullptr ? *diagnostics : unused;
    const bool coverageSwitch = TuningFlag("HUE_RECOVERED_USE_COVERAGE_PRESERVING_CANDIDATE_POOL");
    const bool reserveSwitch = TuningFlag("HUE_RECOVERED_ENABLE_BASE_KEEP_STRUCTURE_RESERVE");
    const bool headSwitch = TuningFlag("HUE_RECOVERED_ENABLE_HEAD_REPLACEABLE_FILTER");
    const bool injectionSwitch = TuningFlag("HUE_RECOVERED_ENABLE_WARM_OVERDENSE_COOL_INJECTION");

    const size_t n = bins.size();
    const long long count = static_cast<long long>(n);
    // 1. Strongest first; bins equal in both keys keep their order.
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    // The stable sort keeps bins with equal baseScore and occurrenceNorm in input order, which
    // decides every later first-found tie.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (bins[a].baseScore != bins[b].baseScore) return bins[a].baseScore > bins[b].baseScore;
        return bins[a].occurrenceNorm > bins[b].occurrenceNorm;
    });

    // 2. Limits.
    const long long poolLimit =
        std::max<long long>(std::min<long long>(count, std::max(1, params.candidatePoolLimit)), paletteSize);
    // Example: 40 bins, candidatePoolLimit 12, palette 5 gives a pool limit of 12. The base target
    // is min(40, max(6, 5) - 2) = 4 with the coverage flag, and the reserve flag lowers the count
    // to 3. The pool limit may exceed the bin count when paletteSize is larger, but the base
    // target never does.
    const long long baseKeepTarget = std::min<long long>(
        count, std::max<long long>(0, std::max<long long>(poolLimit / 2, paletteSize) - (coverageSwitch ? 2 : 0)));
    const long long baseKeepCount = std::max<long long>(0, baseKeepTarget - (reserveSwitch ? 1 : 0));
    diag.candidatePoolInputSize = static_cast<int32_t>(n);
    diag.candidatePoolLimit = static_cast<int32_t>(std::min<long long>(poolLimit, INT32_MAX));
    diag.baseKeepTarget = static_cast<int32_t>(baseKeepTarget);
    PoolBuilder builder(bins, diag);
    std::vector<CandidatePoolEntry>& pool = builder.pool();
    pool.reserve(static_cast<size_t>(std::min<long long>(poolLimit, count + 8)));
    const auto poolFull = [&] { return static_cast<long long>(pool.size()) >= poolLimit; };

    // 3. The strongest bin of each hue family.
    double familyBest[kHueFamilyCount] = {0, 0, 0, 0, 0};
    size_t familyBestIndex[kHueFamilyCount];
    // Families with no bin scoring above zero keep order[0] as their best index and 0 as their
    // best score.
    std::fill(std::begin(familyBestIndex), std::end(familyBestIndex), order[0]);
    for (size_t index : order) {
        const int f = static_cast<int>(FamilyOf(bins[index].h));
        if (bins[index].baseScore > familyBest[f]) {
            familyBest[f] = bins[index].baseScore;
            familyBestIndex[f] = index;
        }
    }

    // 4. Base keep.
    for (long long i = 0; i < baseKeepCount; ++i) {
        size_t index = order[static_cast<size_t>(i)];
        const Bin& bin = bins[index];
        const int f = static_cast<int>(FamilyOf(bin.h));
        // A weak head bin is replaced by the first bin in rank order of its family that is at
        // least 0.08 stronger and not yet pooled. Failing that, the family's best bin is used, and
        // the swap happens only if the replacement is strictly stronger.
        if (headSwitch && bin.baseScore < 0.12 && familyBest[f] - bin.baseScore > 0.08) {
            size_t replacement = familyBestIndex[f];
            for (size_t other : order) {
                if (static_cast<int>(FamilyOf(bins[other].h)) == f &&
                    bins[other].baseScore + 1e-10 >= bin.baseScore + 0.08 && !builder.Contains(other)) {
                    replacement = other;
                    break;
                }
            }
            if (bins[replacement].baseScore > bin.baseScore + 1e-10) index = replacement;
        }
        PoolFlags flags;
        flags.baseKeep = true;
        builder.Add(index, flags);
    }
    // This is the pool size, not the loop count, so head bins that merged as duplicates lower it.
    diag.baseKeepRetained = static_cast<int32_t>(pool.size());

    // 5. Coverage representatives.
    if (coverageSwitch) {
        struct Representative {
            size_t index;
            double score;
        };
        std::vector<Representative> representatives;
        // Each of the three anchors already scoring 0.2 or more on some pooled entry is skipped.
        // For the others, the bin with the highest anchor score × (0.35·base + 0.65) is found;
        // base 0.4 gives a factor of 0.79. A value of zero never counts as found.
        for (int anchor = 0; anchor < 3; ++anchor) {
            const bool covered = std::any_of(pool.begin(), pool.end(), [anchor](const CandidatePoolEntry& e) {
                return CoverageAnchorScore(e.bin, anchor) >= 0.2;
            });
            if (!pool.empty() && covered) continue;
            bool found = false;
            Representative best{0, 0.0};
            for (size_t index : order) {
                const double value =
                    CoverageAnchorScore(bins[index], anchor) * (0.35 * bins[index].baseScore + 0.65);
                if (value > best.score) {
                    best = {index, value};
                    found = true;
                }
            }
            if (found) representatives.push_back(best);
        }
        std::stable_sort(representatives.begin(), representatives.end(),
                         [](const Representative& a, const Representative& b) {
                             if (a.score != b.score) return a.score > b.score;
                             return a.index < b.index;
                         });
        // Only the two highest representatives are added; equal scores go to the lower bin index.
        for (size_t i = 0; i < std::min<size_t>(2, representatives.size()); ++i) {
            PoolFlags flags;
            flags.coverageRepresentative = true;
            if (builder.Add(representatives[i].index, flags)) ++diag.coverageRepresentativesKept;
        }
    }

    // 6. Seeds.
    size_t warmIndex = order[0];
    size_t coolIndex = order[0];
    size_t bridgeIndex = order[0];
    double bestWarm = -1.0;
    double bestCool = -1.0;
    double bestBridge = -1.0;
    // Strict comparisons mean the first bin in rank order wins ties, so the stronger bin takes
    // each seed.
    for (size_t index : order) {
        const double warm = WarmStrength(bins[index]);
        const double cool = CoolStrength(bins[index]);
        const double bridge = BridgeScore(bins[index]);
        if (warm > bestWarm) {
            bestWarm = warm;
            warmIndex = index;
        }
        if (cool > bestCool) {
            bestCool = cool;
            coolIndex = index;
        }
        if (bridge > bestBridge) {
            bestBridge = bridge;
            bridgeIndex = index;
        }
    }
    if (bestWarm >= 0.16) {
        PoolFlags flags;
        flags.warmSeed = true;
        if (builder.Add(warmIndex, flags)) ++diag.warmSeedKept;
    }
    if (bestCool >= 0.16) {
        PoolFlags flags;
        flags.coolSeed = true;
        if (builder.Add(coolIndex, flags)) ++diag.coolSeedKept;
    }
    if (bestBridge >= 1.12) {
        PoolFlags flags;
        flags.bridgeSeed = true;
        if (builder.Add(bridgeIndex, flags)) ++diag.bridgeSeedKept;
    }

    // 7. Teal rescue.
    {
        int violets = 0;
        int warms = 0;
        double maxTeal = 0.0;
        for (const CandidatePoolEntry& entry : pool) {
            const double H = HueDegreesOf(entry.bin.h);
            if (H >= 232.0 && H <= 270.0 && entry.bin.s >= 0.48) ++violets;
            if (H >= 18.0 && H <= 34.0 && entry.bin.s >= 0.7 && entry.bin.v >= 0.64) ++warms;
            maxTeal = std::max(maxTeal, TealScore(entry.bin));
        }
        // The rescue needs at least two saturated violets (232–270°, s >= 0.48), at least one
        // bright saturated orange (18–34°), and no pooled entry with a teal score of 0.2 or more.
        // It is not limited by the pool size.
        if (violets >= 2 && warms >= 1 && maxTeal < 0.2) {
            bool found = false;
            size_t bestIndex = 0;
            double best = 0.0;
            for (size_t index : order) {
                const Bin& bin = bins[index];
                const double teal = TealScore(bin);
                if (teal <= 0.0) continue;
                // Example: teal 0.5, v 0.6, s 0.8 gives 0.5 × (0.12 + 0.44 + 0.25) = 0.405, which
                // clears the 0.16 floor.
                const double value = teal * (0.2 * bin.v + 0.55 * bin.s + 0.25);
                if (value > best) {
                    best = value;
                    bestIndex = index;
                    found = true;
                }
            }
            if (found && best >= 0.16) {
                PoolFlags flags;
                flags.coverageRepresentative = true;
                flags.structureKeep = true;
                if (builder.Add(bestIndex, flags)) ++diag.coverageRepresentativesKept;
            }
        }
    }

    // 8. Structure reserve.
    if (reserveSwitch && !poolFull()) {
        for (size_t index : order) {
            const Bin& bin = bins[index];
            if (builder.Contains(index) || IsRedDegrees(HueDegreesOf(bin.h))) continue;
            const bool coolish = CoolStrength(bin) >= 0.16 || TealScore(bin) >= 0.16;
            const bool covering = CoverageAffinity(bin) >= 0.2;
            if (!coolish && !covering) continue;
            PoolFlags flags;
            flags.structureKeep = true;
            flags.coolSeed = coolish;
            flags.coverageRepresentative = covering;
            if (builder.Add(index, flags)) {
                if (coolish) ++diag.coolSeedKept;
                if (covering) ++diag.coverageRepresentativesKept;
                break;
            }
        }
    }

    // 9. Cool injection.
    if (injectionSwitch) {
        int reds = 0;
        int cools = 0;
        // Cool entries are those with a cool strength of 0.16 or more, or a 160–205° teal with a
        // score of 0.16 or more.
        for (const CandidatePoolEntry& entry : pool) {
            const double H = HueDegreesOf(entry.bin.h);
            if (FamilyOf(entry.bin.h) == HueFamily::Red) ++reds;
            if (CoolStrength(entry.bin) >= 0.16 || (H >= 160.0 && H <= 205.0 && TealScore(entry.bin) >= 0.16)) {
                ++cools;
            }
        }
        // Returns whether the bin ends up in the pool. When the pool is full, it first erases the
        // weakest red-family entry that is neither a warm nor a bridge seed. If no such entry
        // exists, the add still goes ahead past the limit.
        const auto inject = [&](size_t index) {
            if (builder.Contains(index)) return false;
            PoolFlags flags;
            flags.coolSeed = true;
            flags.structureKeep = true;
            const bool covering = CoverageAffinity(bins[index]) >= 0.2;
            flags.coverageRepresentative = covering;
            const size_t before = pool.size();
            if (!pool.empty() && poolFull()) {
                ptrdiff_t weakest = -1;
                for (size_t i = 0; i < pool.size(); ++i) {
                    const CandidatePoolEntry& entry = pool[i];
                    if (FamilyOf(entry.bin.h) != HueFamily::Red || entry.warmSeed || entry.bridgeSeed) continue;
                    if (weakest < 0 || entry.bin.baseScore < pool[static_cast<size_t>(weakest)].bin.baseScore) {
                        weakest = static_cast<ptrdiff_t>(i);
                    }
                }
                if (weakest >= 0) pool.erase(pool.begin() + weakest);
            }
            builder.Add(index, flags);
            // The counters grow whenever the pool did not shrink, that is, unless an entry was
            // erased and the add merged.
            if (pool.size() >= before) {
                ++diag.coolSeedKept;
                if (covering) ++diag.coverageRepresentativesKept;
            }
            return builder.Contains(index);
        };
        // Runs only when more than two red entries exist, a cool seed of at least 0.16 was found,
        // and none is pooled. If the best cool bin cannot be injected, the first 160–205° teal of
        // at least 0.16 is tried.
        if (reds > 2 && bestCool >= 0.16 && cools == 0 && !inject(coolIndex)) {
            for (size_t index : order) {
                if (builder.Contains(index)) continue;
                const double H = HueDegreesOf(bins[index].h);
                if (H >= 160.0 && H <= 205.0 && TealScore(bins[index]) >= 0.16 && inject(index)) break;
            }
        }
    }

    // 10. Diversity fill.
    for (size_t position = static_cast<size_t>(baseKeepCount); position < n; ++position) {
        const size_t index = order[position];
        const Bin& bin = bins[index];
        const double H = HueDegreesOf(bin.h);
        const bool tail = H >= 236.0 && H < 344.0;
        if (poolFull()) {
            if (tail) ++diag.tailCandidatesBlockedByFullPool;
            continue;
        }
        // With an empty pool, all_of is true, so the first bin passes on hue.
        const bool hueOk = std::all_of(pool.begin(), pool.end(), [&](const CandidatePoolEntry& entry) {
            return CircularHueDistance(entry.bin.h, bin.h) >= params.candidateMinHueDistance;
        });
        const double bridge = BridgeScore(bin);
        const bool bias = FamilyBias(bin);
        if (bridge >= 1.12) ++diag.bridgeBiasHits;
        if (bias) ++diag.familyBiasHits;
        if (bin.s <= 0.42) ++diag.lowSatHits;
        const int f = static_cast<int>(FamilyOf(bin.h));
        const bool weak = bin.baseScore < 0.12 && familyBest[f] - bin.baseScore > 0.08;
        const bool keepForStructure = bridge >= 1.12 || bias || bin.s <= 0.42;
        if (tail && !keepForStructure) ++diag.tailCandidatesStructureFalse;
        // Structure alone is enough, except for a weak tail bin, which needs the hue gap.
        if (hueOk || (keepForStructure && !(tail && weak))) {
            PoolFlags flags;
            flags.diversityKeep = hueOk;
            flags.structureKeep = keepForStructure;
            if (builder.Add(index, flags)) {
                if (hueOk) {
                    ++diag.candidatePoolDiversityKept;
                } else {
                    ++diag.keepForStructureKept;
                }
            }
        } else {
            ++diag.candidatePoolHueDistanceRejects;
        }
    }

    // 11. The red entries of the final pool.
    if (diagnostics != nullptr) {
        std::vector<const CandidatePoolEntry*> reds;
        for (const CandidatePoolEntry& entry : pool) {
            if (FamilyOf(entry.bin.h) == HueFamily::Red) reds.push_back(&entry);
        }
        diag.candidatePoolWarmCount = static_cast<int32_t>(reds.size());
        for (const CandidatePoolEntry* entry : reds) {
            diag.candidatePoolWarmBaseKeepCount += entry->baseKeep;
            diag.candidatePoolWarmDiversityKeepCount += entry->diversityKeep;
            diag.candidatePoolWarmStructureKeepCount += entry->structureKeep;
            diag.candidatePoolWarmSeedCount += entry->warmSeed;
            diag.candidatePoolWarmCoverageCount += entry->coverageRepresentative;
        }
        for (size_t i = 0; i < reds.size(); ++i) {
            for (size_t j = i + 1; j < reds.size(); ++j) {
                if (CircularHueDistance(reds[i]->bin.h, reds[j]->bin.h) < 0.045) ++diag.candidatePoolWarmSmallGapPairs;
            }
        }
        diag.candidatePoolInputSize = static_cast<int32_t>(n);
    }
    // pool is a reference into the builder, so without std::move the return would copy it.
    return std::move(pool);
}

}  // namespace hue_recovered
