#pragma once

#include <cstddef>
#include <vector>

namespace orvalia::cam::curves {

// A square linear system whose non-zero entries lie in a band about the diagonal, solved by
// LU decomposition with partial pivoting within the band: interpolation equations of a
// B-spline have a handful of non-zeros per row, so the work grows with the number of rows,
// not its cube.
class BandedSystem {
  public:
    explicit BandedSystem(const std::vector<std::vector<double>>& rows);
    bool Factor();                             // false when the matrix is singular
    void Solve(std::vector<double>& b) const;  // b becomes the solution

  private:
    std::size_t n_ = 0, below_ = 0, above_ = 0, width_ = 0;
    std::vector<double> upper_;  // n_ rows of width_: the band, shifted so the diagonal leads
    std::vector<double> lower_;  // n_ rows of below_: the multipliers
    std::vector<std::size_t> pivot_;
};

}  // namespace orvalia::cam::curves
