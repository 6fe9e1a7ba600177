#include "stelor/detect/region_extraction.h"

#include "stelor/detect/direction_table.h"
#include "stelor/detect/region_centroid.h"

namespace stelor::detect {

namespace {

// Stable partition of candidates[from..count): those for which keep() holds first. Returns the
// number kept.
template <typename Keep> int stable_front(Candidate* candidates, int from, int count, Keep keep) {
    Candidate scratch[max_candidates];
    int k = 0;
    for (int i = from; i < count; ++i)
        if (keep(candidates[i])) scratch[k++] = candidates[i];
    const int kept = k;
    for (int i = from; i < count; ++i)
        if (!keep(candidates[i])) scratch[k++] = candidates[i];
    for (int i = 0; i < k; ++i) candidates[from + i] = scratch[i];
    return kept;
}

float ratio_at(const RegionInput& in, int x, int y) {
    return in.snr[y * in.width + x];
}

} // namespace

void score_candidate(Candidate& c, const RegionInput& in) {
    const int x = static_cast<int>(c.x);
    const int y = static_cast<int>(c.y);
    const float inverse_t = in.threshold > 0.0f ? 1.0f / in.threshold : 0.0f;
    if (x < 0 || x >= in.width || y < 0 || y >= in.height) {
        // Not a pixel of the image: nothing to measure.
        c.score = 0.0f;
        c.direction = 0.0f;
        return;
    }
    if (in.elongation <= 0) {
        c.score = ratio_at(in, x, y) * inverse_t;
        c.direction = 0.0f;
        return;
    }
    const int e = in.elongation > 2 ? 2 : in.elongation;
    const bool interior = x >= 2 && y >= 2 && x < in.width - 2 && y < in.height - 2;
    float best = 0.0f;
    int best_direction = 0;
    for (int d = 0; d < direction_count; ++d) {
        float sum = 0.0f;
        int n = 0;
        if (interior) {
            const float* centre = in.snr + y * in.width + x;
            const DirectionOffset* o = direction_table[d].steps;
            if (e == 1) {
                sum = centre[o[1].dy * in.width + o[1].dx] + centre[0];
                sum += centre[o[3].dy * in.width + o[3].dx];
            } else {
                sum = centre[o[0].dy * in.width + o[0].dx] + centre[o[1].dy * in.width + o[1].dx];
                sum += centre[0];
                sum += centre[o[3].dy * in.width + o[3].dx];
                sum += centre[o[4].dy * in.width + o[4].dx];
            }
            n = 2 * e + 1;
        } else {
            for (int s = 2 - e; s <= 2 + e; ++s) {
                const int px = x + direction_table[d].steps[s].dx;
                const int py = y + direction_table[d].steps[s].dy;
                if (px < 0 || px >= in.width || py < 0 || py >= in.height) continue;
                sum += ratio_at(in, px, py);
                ++n;
            }
        }
        const float score = n > 0 ? sum / static_cast<float>(n) * inverse_t : 0.0f;
        if (d == 0 || score > best) {
            best = score;
            best_direction = d;
        }
    }
    c.score = best;
    c.direction = direction_table[best_direction].angle_deg;
}

RegionResult extract_regions(Candidate* candidates, int moving, int static_count,
                             const RegionInput& input) {
    RegionResult result;
    if (moving < 0) moving = 0;
    if (static_count < 0) static_count = 0;
    int n = moving + static_count;
    if (n > max_candidates) n = max_candidates;
    if (moving > n) moving = n;

    // 1-2: scores, flags, the largest moving score and the rejected count.
    int flagged_moving = 0;
    bool have_peak = false;
    for (int i = 0; i < n; ++i) {
        Candidate& c = candidates[i];
        score_candidate(c, input);
        c.members = c.score > 1.0f ? 1 : 0;
        if (!c.moving) continue;
        if (c.members) ++flagged_moving;
        if (!have_peak || c.score * input.threshold > result.moving_peak) {
            result.moving_peak = c.score * input.threshold;
            result.moving_peak_pixel = c.pixel;
            have_peak = true;
        }
    }
    result.rejected = moving - flagged_moving;
    if (flagged_moving == 0) return result;

    // 4: flagged candidates first, each its own label; neighbours (distance <= 3) join the
    // smaller label.
    auto flagged = [](const Candidate& c) { return c.members != 0; };
    int f = stable_front(candidates, 0, n, flagged);
    // Neighbours are joined through a union-find forest whose roots are always the smallest
    // index of their tree, so every candidate ends with the smallest index of its region as its
    // label, whatever order the pairs are visited in. The pairs are visited in order of rows, and
    // only those at most 3 rows apart.
    float xs[max_candidates], ys[max_candidates];
    int parent[max_candidates], order[max_candidates];
    for (int i = 0; i < f; ++i) {
        xs[i] = candidates[i].x;
        ys[i] = candidates[i].y;
        parent[i] = i;
        int k = i;
        while (k > 0 && ys[order[k - 1]] > ys[i]) {
            order[k] = order[k - 1];
            --k;
        }
        order[k] = i;
    }
    auto root = [&parent](int i) {
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    };
    for (int a = 0; a < f; ++a) {
        const int i = order[a];
        for (int b = a + 1; b < f; ++b) {
            const int j = order[b];
            const float dy = ys[j] - ys[i];
            if (dy * dy > 9.0f) break;
            const float dx = xs[i] - xs[j];
            if (dx * dx + dy * dy > 9.0f) continue;
            const int ri = root(i), rj = root(j);
            if (ri == rj) continue;
            if (ri < rj)
                parent[rj] = ri;
            else
                parent[ri] = rj;
        }
    }
    int labels[max_candidates];
    for (int i = 0; i < f; ++i) labels[i] = root(i);

    // 5: regions without a moving member are dropped; the others are numbered 0..r-1.
    bool has_member[max_candidates] = {};
    bool has_moving[max_candidates] = {};
    for (int k = 0; k < f; ++k) {
        has_member[labels[k]] = true;
        if (candidates[k].moving) has_moving[labels[k]] = true;
    }
    int renumber[max_candidates];
    int r = 0;
    for (int label = 0; label < f; ++label)
        renumber[label] = has_member[label] && has_moving[label] ? r++ : -1;
    for (int k = 0; k < f; ++k) {
        const int to = renumber[labels[k]];
        if (to < 0) {
            candidates[k].label = labels[k];
            candidates[k].members = 0;
        } else {
            candidates[k].label = to;
        }
    }

    // 6: the best member of each region moves to the position of its label. A static member
    // (where the previous frame's light still lies, or a star beside the trail) never displaces
    // a moving head, however bright, so the region's centre is taken where the object is now.
    f = stable_front(candidates, 0, n, flagged);
    for (int i = 0; i < f; ++i) {
        const int label = candidates[i].label;
        if (label == i) continue;
        const Candidate& head = candidates[label];
        const Candidate& current = candidates[i];
        if (head.label != label || head.moving == 0 ||
            (current.moving != 0 && head.score < current.score)) {
            const Candidate moved = candidates[i];
            candidates[i] = candidates[label];
            candidates[label] = moved;
        }
    }
    for (int i = r; i < f; ++i) ++candidates[candidates[i].label].members;
    stable_front(candidates, r, n, [](const Candidate& c) { return c.moving != 0; });

    // 7: the sub-pixel centre of each region.
    for (int k = 0; k < r; ++k)
        region_centroid(input.snr, input.width, input.height, input.threshold, candidates[k].x,
                        candidates[k].y);
    result.regions = r;
    return result;
}

} // namespace stelor::detect
