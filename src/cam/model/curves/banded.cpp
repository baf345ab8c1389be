/*
 * Solves a banded linear system in two stages: Factor reduces the stored rows to an upper triangle
 * with row swaps, and Solve replays those swaps and eliminations on a right-hand side before
 * substituting back. Factor overwrites the band it reads, so it must run once, and return true,
 * before Solve. Solve changes only `b`, so one factorisation serves many right-hand sides.
 */
#include "cam/model/curves/banded.h"

#include <algorithm>
#include <cmath>

namespace orvalia::cam::curves {

BandedSystem::BandedSystem(const std::vector<std::vector<double>>& rows) : n_(rows.size()) {
    for (std::size_t i = 0; i < n_; ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j)
            if (rows[i][j] != 0) {
                if (j < i) below_ = std::max(below_, i - j);
                if (j > i) above_ = std::max(above_, j - i);
            }
    // A swap can bring up a row reaching below_ columns further right, so a tridiagonal matrix (1
    // below, 1 above) needs 3 entries per row.
    width_ = below_ + above_ + 1;
    upper_.assign(n_ * width_, 0.0);
    lower_.assign(n_ * std::max<std::size_t>(below_, 1), 0.0);
    pivot_.assign(n_, 0);
    // Row i holds columns from max(0, i - below) on, so that at elimination step k the
    // column k of every candidate row is its first entry.
    for (std::size_t i = 0; i < n_; ++i) {
        const std::size_t first = i >= below_ ? i - below_ : 0;
        for (std::size_t c = 0; c < width_ && first + c < rows[i].size(); ++c)
            upper_[i * width_ + c] = rows[i][first + c];
    }
}

bool BandedSystem::Factor() {
    for (std::size_t k = 0; k < n_; ++k) {
        const std::size_t last = std::min(k + below_, n_ - 1);  // the last candidate row
        std::size_t best = k;
        for (std::size_t r = k + 1; r <= last; ++r)
            if (std::abs(upper_[r * width_]) > std::abs(upper_[best * width_])) best = r;
        pivot_[k] = best;
        if (upper_[best * width_] == 0 || !std::isfinite(upper_[best * width_])) return false;
        if (best != k)
            std::swap_ranges(upper_.begin() + k * width_, upper_.begin() + (k + 1) * width_,
                             upper_.begin() + best * width_);
        for (std::size_t r = k + 1; r <= last; ++r) {
            const double factor = upper_[r * width_] / upper_[k * width_];
            lower_[k * std::max<std::size_t>(below_, 1) + (r - k - 1)] = factor;
            // Storing one place to the left drops the eliminated column, so the row leads with
            // column k + 1 at the next step.
            for (std::size_t c = 1; c < width_; ++c)
                upper_[r * width_ + c - 1] =
                    upper_[r * width_ + c] - factor * upper_[k * width_ + c];
            // The shift vacates the last place; a stale value there would count as a coefficient.
            upper_[r * width_ + width_ - 1] = 0;
        }
    }
    return true;
}

void BandedSystem::Solve(std::vector<double>& b) const {
    const std::size_t stride = std::max<std::size_t>(below_, 1);
    for (std::size_t k = 0; k < n_; ++k) {
        const std::size_t last = std::min(k + below_, n_ - 1);
        // Later swaps do not move stored multipliers, so each swap must come just before its own
        // step's eliminations.
        if (pivot_[k] != k) std::swap(b[k], b[pivot_[k]]);
        for (std::size_t r = k + 1; r <= last; ++r) b[r] -= lower_[k * stride + (r - k - 1)] * b[k];
    }
    for (std::size_t i = n_; i-- > 0;) {
        double sum = b[i];
        for (std::size_t c = 1; c < width_ && i + c < n_; ++c)
            sum -= upper_[i * width_ + c] * b[i + c];
        b[i] = sum / upper_[i * width_];
    }
}

}  // namespace orvalia::cam::curves
